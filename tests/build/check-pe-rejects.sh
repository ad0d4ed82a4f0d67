#!/usr/bin/env bash
# The firmware build must refuse an execute-in-place image that carries writable data,
# and accept the same image when it is not meant to run in place.
set -euo pipefail
root=$1 readobj=$2 lld=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/m.cpp" <<'SRC'
int Counter = 1;
const int* volatile Keep = &Counter;
extern "C" int Entry() { return ++Counter; }
SRC
clang++ --target=i686-pc-windows-msvc -ffreestanding -fno-zero-initialized-in-bss -O1 -c "$dir/m.cpp" -o "$dir/m.obj"
link() {
  "$lld" /nologo /nodefaultlib /entry:Entry /driver /align:32 /filealign:32 \
    /subsystem:efi_boot_service_driver /machine:x86 /timestamp:0 /fixed:no /out:"$dir/m.efi" "$dir/m.obj"
}
link
if "$root/cmake/check-pe" "$readobj" "$dir/m.efi" x86 xip 2>"$dir/err"; then
  echo "FAIL: writable data accepted in an execute-in-place image" >&2
  exit 1
fi
grep -q "writable" "$dir/err" || { echo "FAIL: unexpected refusal: $(cat "$dir/err")" >&2; exit 1; }
link
"$root/cmake/check-pe" "$readobj" "$dir/m.efi" x86 || { echo "FAIL: image refused without xip" >&2; exit 1; }
"$root/cmake/check-pe" "$readobj" "$dir/m.efi" x64 2>/dev/null && { echo "FAIL: wrong machine accepted" >&2; exit 1; }
echo "check-pe: 3 passed, 0 failed"
