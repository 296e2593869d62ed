#!/usr/bin/env bash
# Runs each test program listed in LIST once, all its tests in one process in a shuffled order, with one
# seed for every program, printed. A test that passes alone but fails here depends on what another test
# left behind. The exit status is non-zero when any program failed; each is named with the command that
# repeats its order. LIST may also be one test program itself (ctest runs each program so, side by side).
# Usage: tools/shuffled_tests.sh LIST|PROGRAM [SEED]   (or QEN_SHUFFLE_SEED=SEED; without either, seed 1,
# so that a run of the suite is repeatable; QEN_SHUFFLE_SEED=new takes a new one from the clock)
set -uo pipefail
list=$1
seed=${2:-${QEN_SHUFFLE_SEED:-1}}
[ "$seed" = new ] && seed=$(($(date +%s) % 99999 + 1))
per_program=${QEN_SHUFFLE_PROGRAM_SECONDS:-600}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
echo "shuffle seed $seed (repeat with QEN_SHUFFLE_SEED=$seed)"

failed=()
log=$(mktemp)
trap 'rm -f "$log"' EXIT
while IFS= read -r program; do
  [ -n "$program" ] || continue
  # The program runs from its own folder, so a path given relative to here is made whole first.
  program=$(realpath -- "$program")
  args=(--gtest_shuffle "--gtest_random_seed=$seed" --gtest_brief=1)
  start=$SECONDS
  # A program that hangs is stopped and named, so that the others still run.
  if (cd "$(dirname "$program")" && timeout --kill-after=10 "$per_program" "$program" "${args[@]}") >"$log" 2>&1; then
    echo "passed $(basename "$program") ($((SECONDS - start)) s)"
  else
    failed+=("$program ${args[*]}")
    echo "FAILED $(basename "$program") ($((SECONDS - start)) s); the last lines of its output:"
    tail -n 60 "$log"
  fi
done < <(if [ -x "$list" ]; then echo "$list"; else cat "$list"; fi)

if [ ${#failed[@]} -gt 0 ]; then
  echo "programs that failed with their tests shuffled (seed $seed):"
  printf '  %s\n' "${failed[@]}"
  exit 1
fi
echo "every program passed with its tests shuffled (seed $seed)"
