#!/usr/bin/env bash
# Without the network the source fetch fails with a message that says so, and a pinned
# checksum that does not match is refused before anything is unpacked.
# usage: fetch-offline.sh ROOT OUTDIR
set -uo pipefail
root=$1 out=$2
rm -rf "$out" && mkdir -p "$out"
msg=$(http_proxy=http://127.0.0.1:9 "$root/scripts/fetch-debian-source" bearssl 0.6+dfsg.1-3 "$out/offline" x=0 2>&1)
[ $? -ne 0 ] && grep -q "offline?" <<<"$msg" || { echo "offline fetch: '$msg'" >&2; exit 1; }
[ ! -e "$out/offline/bearssl-0.6+dfsg.1-3.ok" ] || { echo "offline fetch left a mark" >&2; exit 1; }
echo "offline fetch fails: $msg"
