#!/usr/bin/env bash
# The cost of a build, read from its .ninja_log: seconds by kind (app, native, tests, benchmarks, links,
# other) and the 15 costliest steps. .ninja_log holds each step's wall time, which other work on the
# machine stretches; a build configured with -DQEN_MEASURE_STEPS=ON also logs each compile and link
# step's CPU time (step_cpu.log), and then the figures are CPU seconds.
# Usage: tools/build_cost.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
[ -f "$build/.ninja_log" ] || { echo "no $build/.ninja_log" >&2; exit 1; }
cpu_log=$build/step_cpu.log
[ -f "$cpu_log" ] || cpu_log=/dev/null

steps=$(mktemp)
trap 'rm -f "$steps"' EXIT
awk -v cpu_log="$cpu_log" -v steps="$steps" '
  BEGIN {
    while ((getline line < cpu_log) > 0) {
      n = split(line, f, " ")
      if (n >= 4 && f[1] != "") cpu[f[1]] = f[n - 1] + f[n]
    }
    measured = length(cpu) > 0
  }
  /^#/ { next }
  # The last run of each output; the outputs of one step (same times and command) count once.
  { step[$4] = $1 ":" $2 ":" $5; wall[$4] = ($2 - $1) / 1000 }
  function kind(out) {
    # Static libraries are archived, not linked: cheap, and without a CPU record.
    if (out !~ /\.(o|gch)$/) return (out ~ /(\/|^)[^\/.]+$|\.so(\.[0-9]+)*$/ && out !~ /timestamp$/) ? "links" : "other"
    if (out ~ /^app\//) return "app"
    if (out ~ /^native\//) return "native"
    if (out ~ /^tests\//) return "tests"
    if (out ~ /^bench\//) return "benchmarks"
    return "other"
  }
  END {
    for (out in step) if (!(step[out] in rep) || (out in cpu)) rep[step[out]] = out
    for (k in rep) {
      out = rep[k]
      s = (out in cpu) ? cpu[out] : wall[out]
      if (measured && !(out in cpu) && kind(out) != "other") missing++
      by[kind(out)] += s; count[kind(out)]++; total += s
      print s, out > steps
    }
    unit = measured ? "CPU s" : "wall s"
    printf "%-12s %10s %7s %6s\n", "kind", unit, "steps", "share"
    split("app native tests benchmarks links other", order, " ")
    for (i = 1; i <= 6; i++) {
      k = order[i]
      printf "%-12s %10.1f %7d %5.1f%%\n", k, by[k], count[k], total ? 100 * by[k] / total : 0
    }
    printf "%-12s %10.1f %7d\n", "total", total, length(rep)
    if (measured) print "(other: steps without a CPU record, such as moc, resources and archives, at their wall time)"
    if (missing) printf "(%d compile or link steps had no CPU record: counted at their wall time)\n", missing
  }
' "$build/.ninja_log"
echo
echo "the 15 costliest steps:"
sort -rn "$steps" | head -15 | awk '{ printf "%8.1f  %s\n", $1, $2 }'
