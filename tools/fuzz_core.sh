#!/usr/bin/env bash
# The long fuzz run of the native core, started by hand: each fuzz target of
# the operations (import, edit, merge) and the engine's update fuzzer runs for
# MINUTES in parallel, keeping its corpus between runs; then every input of the
# operations' corpora that we accept is compared with the Yjs reference peer.
# What it finds (crashes, leaks, timeouts, out-of-memory inputs, disagreements
# with Yjs) is saved under the findings folder, which it prints at the end.
# Usage: tools/fuzz_core.sh [MINUTES]   (default 15; QEN_BUILD_DIR names the build folder)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QEN_BUILD_DIR:-$root/build}
minutes=${1:-15}
seconds=$((minutes * 60))
data=${QEN_CRDT_DATA:-$(grep -E '^QEN_CRDT_DATA_DIR:' "$build/CMakeCache.txt" | cut -d= -f2-)}
peer=$root/tests/peer
fuzz=$build/tests/native/core/fuzz
out=$build/fuzz-long
findings=$out/findings-$(date +%Y%m%d-%H%M%S)
mkdir -p "$findings"

nice cmake --build "$build" -j4 --target core_import_fuzzer core_edit_fuzzer core_merge_fuzzer \
  core_fuzz_seeds core_fuzz_peer_check crdt_update_fuzzer || exit 1

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
declare -A prefix=([import]=0 [edit]=2 [merge]=1)
pids=()
for target in import edit merge; do
  mkdir -p "$findings/$target"
  "$root/tests/native/core/fuzz/run_fuzzer.sh" "$fuzz/${target}_fuzzer" "$build/core_fuzz_seeds" \
    "${prefix[$target]}" "$data" "$peer" "$out/corpus-$target" "$seconds" \
    -artifact_prefix="$findings/$target/" > "$findings/$target/log.txt" 2>&1 &
  pids+=($!)
done
mkdir -p "$findings/update" "$out/corpus-update"
"$root/tests/native/crdt/run_update_fuzzer.sh" "$build/tests/native/crdt/update_fuzzer" "$data" \
  "$out/corpus-update" "$seconds" > "$findings/update/log.txt" 2>&1 &
pids+=($!)
for pid in "${pids[@]}"; do wait "$pid"; done

for target in import edit merge; do
  find "$out/corpus-$target" -type f -print0 |
    xargs -0 -n 200 "$build/core_fuzz_peer_check" "${prefix[$target]}"
done | node "$root/tests/native/core/fuzz/peer_check.mjs" "$peer/node_modules" > "$findings/peer-disagreements.jsonl"

echo "ran $minutes minutes per target; findings in $findings:"
for target in import edit merge update; do
  echo "  $target: $(grep -E '^(stat::number_of_executed_units|Done [0-9]+ runs)' "$findings/$target/log.txt" | tail -1)"
done
ls -1 "$findings"/*/ | grep -E '^(crash|leak|timeout|oom|slow-unit)-' || echo "  no crash, leak, timeout or out-of-memory input"
echo "  $(grep -vc '"known":true' "$findings/peer-disagreements.jsonl") disagreements with Yjs," \
  "$(grep -c '"known":true' "$findings/peer-disagreements.jsonl") empty delete ranges that Yjs refuses and we drop" \
  "(peer-disagreements.jsonl)"
