#!/usr/bin/env bash
# Runs a fuzz target of the operations for a bounded time on a corpus seeded
# with the operations' own exports, Yjs-made updates (when the reference
# peer's packages are installed), the Yjs vectors and the hostile inputs of
# the shared data folder.
# Usage: run_fuzzer.sh FUZZER SEEDS_PROGRAM PREFIX DATA_DIR PEER_DIR CORPUS SECONDS [libFuzzer options...]
set -euo pipefail
fuzzer=$1 seeds=$2 prefix=$3 data=$4 peer=$5 corpus=$6 seconds=$7
shift 7
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$corpus"

# PREFIX choice bytes (zeros) before the given files' bytes, joined by the separator.
write_seed() {
  local out=$1
  shift
  head -c "$prefix" /dev/zero > "$out"
  local first=1
  for part in "$@"; do
    [ $first -eq 1 ] || printf '#QEN#' >> "$out"
    cat "$part" >> "$out"
    first=0
  done
}

"$seeds" "$corpus" "$prefix"
if command -v node >/dev/null 2>&1 && [ -d "$peer/node_modules/yjs" ]; then
  node "$here/peer_seeds.mjs" "$peer/node_modules" "$corpus" "$prefix"
fi
if [ -d "$data/hostile" ]; then
  [ -f "$data/hostile/null-item-1.bin" ] && write_seed "$corpus/hostile-null-item" \
    "$data/hostile/null-item-1.bin" "$data/hostile/null-item-2.bin"
fi
if [ -f "$data/yjs-vectors.txt" ]; then
  n=0
  tmp=$(mktemp)
  grep -oE '\b[0-9a-f]{8,}\b' "$data/yjs-vectors.txt" | while read -r hex; do
    n=$((n + 1))
    printf "$(echo "$hex" | sed 's/../\\x&/g')" > "$tmp"
    write_seed "$corpus/vector-$n" "$tmp"
  done
  rm -f "$tmp"
fi
dict=$(mktemp)
trap 'rm -f "$dict"' EXIT
echo '"#QEN#"' > "$dict"
"$fuzzer" -seed=1 -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -dict="$dict" \
  -print_final_stats=1 "$@" "$corpus"
