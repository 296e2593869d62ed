#!/usr/bin/env bash
# Runs the PDF intake's fuzz target for a bounded time on a corpus seeded with small PDFs.
# Usage: run_intake_fuzzer.sh FUZZER SEEDS_PROGRAM CORPUS SECONDS [libFuzzer options...]
set -euo pipefail
fuzzer=$1 seeds=$2 corpus=$3 seconds=$4
shift 4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$corpus"
"$seeds" "$corpus"
exec "$fuzzer" -seed=1 -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -dict="$here/intake.dict" -print_final_stats=1 "$@" "$corpus"
