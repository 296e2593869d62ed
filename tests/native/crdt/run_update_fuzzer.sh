#!/usr/bin/env bash
# Runs the update fuzzer for a bounded time, seeded with the Yjs vectors (hex
# lines of yjs-vectors.txt) and yrs's B4 update when the shared data is present.
set -euo pipefail
fuzzer=$1 data=$2 corpus=$3 seconds=$4
mkdir -p "$corpus"
if [ -f "$data/yjs-vectors.txt" ]; then
  n=0
  grep -oE '\b[0-9a-f]{8,}\b' "$data/yjs-vectors.txt" | while read -r hex; do
    n=$((n + 1))
    printf "$(echo "$hex" | sed 's/../\\x&/g')" > "$corpus/vector-$n"
  done
fi
[ -f "$data/b4-update.bin" ] && head -c 4096 "$data/b4-update.bin" > "$corpus/b4-update-head"
exec "$fuzzer" -seed=1 -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=1024 "$corpus"
