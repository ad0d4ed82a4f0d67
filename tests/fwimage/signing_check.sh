#!/usr/bin/env bash
# signing_check.sh FWIMAGE DEV_KEYS_SCRIPT OUT: what `fwimage section -t signed` writes is
# checked with the openssl tool against the public key file (not the modulus in the block),
# the key hash inspect prints is the SHA-256 of that modulus, and inspect finds a changed byte
# of the data, of the signature and of the modulus, and a wrong HashType, as damage (exit 3).
set -euo pipefail
fwimage=$1 devkeys=$2 out=$3
rm -rf "$out" && mkdir -p "$out" && cd "$out"
"$devkeys" keys >/dev/null
fail() { echo "FAIL: $*" >&2; exit 1; }

"$fwimage" section -t ui --text "signed content." -o ui.sec
"$fwimage" section -t raw -i "$devkeys" -o raw.sec
cat ui.sec raw.sec >stream.bin  # ui.sec is a multiple of 4 bytes
"$fwimage" section -t signed -i stream.bin --key keys/signing.pem -o signed.sec
# Header 24 bytes, HashType 16, modulus 256, signature 256, then the data.
dd if=signed.sec bs=1 skip=296 count=256 of=sig.bin status=none
dd if=signed.sec bs=1 skip=552 of=data.bin status=none
cmp -s data.bin stream.bin || fail "the signed data is not the stream"
openssl dgst -sha256 -verify keys/signing.pub.pem -signature sig.bin data.bin >/dev/null || fail "openssl does not verify"
want=$(openssl rsa -pubin -in keys/signing.pub.pem -modulus -noout | sed 's/Modulus=//' |
  python3 -c 'import sys, hashlib; print(hashlib.sha256(bytes.fromhex(sys.stdin.read().strip())).hexdigest())')

volume() {  # volume SECTION OUT.fv
  "$fwimage" ffs --name 11111111-2222-3333-4444-555555555555 -i "$1" -o "$1.ffs"
  "$fwimage" fv -i "$1.ffs" -o "$2"
}
volume signed.sec good.fv
"$fwimage" inspect good.fv >good.txt || fail "inspect of a good signature: exit $?"
grep -q "key sha256 $want, verifies" good.txt || { cat good.txt; fail "inspect does not show the key hash $want verifying"; }
grep -q 'signed content[.]' good.txt || fail "inspect does not open the signed data"

# Each damage: the byte offset in the section, and what inspect must say.
for case in "600:does not verify" "400:does not verify" "100:does not verify" "30:HashType is not SHA-256"; do
  at=${case%%:*} why=${case#*:}
  cp signed.sec bad.sec
  # Flip the byte's bits rather than write a constant: the modulus and the signature come
  # from a key made anew in each build tree, and a byte that already held the constant would
  # leave the section whole.
  byte=$(od -An -tu1 -j "$at" -N1 signed.sec | tr -d ' ')
  printf "\\$(printf '%03o' $((byte ^ 0xFF)))" | dd of=bad.sec bs=1 seek="$at" conv=notrunc status=none
  volume bad.sec bad.fv
  set +e; "$fwimage" inspect bad.fv >bad.txt; rc=$?; set -e
  [ $rc = 3 ] || { cat bad.txt; fail "byte $at changed: inspect exit $rc, not 3"; }
  grep -q "$why" bad.txt || { cat bad.txt; fail "byte $at changed: no '$why'"; }
done
# Content that needs a section of 16 MiB or more (the extended-size form, which the firmware's
# verifier refuses) is refused when signing, not written to fail at boot.
head -c $((0xFFFFFF - 24 - 528)) /dev/zero >big.bin  # a section of size 0xFFFFFF, the extended mark
if "$fwimage" section -t signed -i big.bin --key keys/signing.pem -o big.sec 2>big.err; then
  fail "signing content too large for a 24-bit section size succeeded"
fi
grep -q "below 16 MiB" big.err || { cat big.err; fail "no reason given for refusing large signed content"; }
head -c $((0xFFFFFF - 24 - 528 - 1)) /dev/zero >big.bin
"$fwimage" section -t signed -i big.bin --key keys/signing.pem -o big.sec || fail "the largest signed section is refused"
[ "$(od -An -tu1 -j3 -N1 big.sec | tr -d ' ')" = 2 ] || fail "the largest signed section is not GUID-defined"
# Any section of exactly 0xFFFFFF bytes takes the extended form: that size is the form's mark.
head -c $((0xFFFFFF - 4)) /dev/zero >big.bin
"$fwimage" section -t raw -i big.bin -o big.sec
[ "$(stat -c %s big.sec)" = $((0xFFFFFF - 4 + 8)) ] || fail "a section of size 0xFFFFFF written in the 24-bit form"
rm -f big.bin big.sec big.err
echo "signing_check: ok"
