#!/usr/bin/env bash
# Runs the update fuzzer for a bounded time, seeded with the Yjs vectors (hex
# lines of vectors/yjs-vectors.txt beside this script) and yrs's B4 update when
# the shared data is present.
set -euo pipefail
fuzzer=$1 data=$2 corpus=$3 seconds=$4
vectors=$(dirname "${BASH_SOURCE[0]}")/vectors/yjs-vectors.txt
mkdir -p "$corpus"
n=0
grep -oE '\b[0-9a-f]{8,}\b' "$vectors" | while read -r hex; do
  n=$((n + 1))
  printf "$(echo "$hex" | sed 's/../\\x&/g')" > "$corpus/vector-$n"
done
[ -f "$data/b4-update.bin" ] && head -c 4096 "$data/b4-update.bin" > "$corpus/b4-update-head"
exec "$fuzzer" -seed=1 -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=1024 "$corpus"
