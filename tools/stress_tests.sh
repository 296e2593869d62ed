#!/usr/bin/env bash
# Runs the ui tests three times while every core is kept busy, and names each test that failed at least
# once; the exit status is non-zero when any did. A test that passes alone but fails here waits for
# something by time or by turns instead of by a hand-off.
# Usage: tools/stress_tests.sh [BUILD_DIR] [extra ctest arguments]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
rounds=3

# The load: one busy loop per core, at a lower priority than the tests, ended when the script ends.
load=()
stop_load() { [ ${#load[@]} -eq 0 ] || kill "${load[@]}" 2>/dev/null; }
trap stop_load EXIT
for _ in $(seq "$(nproc)"); do
  nice -n 5 bash -c 'while :; do :; done' &
  load+=($!)
done

failed=$(mktemp)
trap 'stop_load; rm -f "$failed"' EXIT
cd "$build" || exit 2
export QT_QPA_PLATFORM=offscreen
for round in $(seq "$rounds"); do
  echo "round $round of $rounds"
  rm -f Testing/Temporary/LastTestsFailed.log
  ctest -L '^ui$' -j "$(nproc)" --timeout 600 --output-on-failure "$@" > "Testing/stress_round_$round.log" 2>&1
  tail -n 3 "Testing/stress_round_$round.log"
  [ -f Testing/Temporary/LastTestsFailed.log ] && cut -d: -f2- Testing/Temporary/LastTestsFailed.log >> "$failed"
done

if [ -s "$failed" ]; then
  echo "tests that failed at least once (times failed, name; logs in $build/Testing/stress_round_*.log):"
  sort "$failed" | uniq -c | sort -rn
  exit 1
fi
echo "no test failed in $rounds rounds"
