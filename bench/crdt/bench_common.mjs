// What the node sides of the CRDT benchmarks (yjs_bench.mjs, loro_bench.mjs) share: the restart
// with --expose-gc, the runs and their medians, the output lines and the B4 trace.
import { readFileSync } from 'node:fs'
import { gunzipSync } from 'node:zlib'
import { spawnSync } from 'node:child_process'
import { fileURLToPath } from 'node:url'
import { dirname, join } from 'node:path'

const here = dirname(fileURLToPath(import.meta.url))

export const RUNS = 5
export const TRACE = process.env.QEN_B4_TRACE ?? join(here, '../../../shared/data/crdt/automerge-paper.json.gz')

// Memory is measured between collections: without gc exposed, runs the script again with it and
// exits with its status.
export function restartWithGc (scriptUrl) {
  if (typeof globalThis.gc === 'function') return
  const child = spawnSync(process.execPath, ['--expose-gc', fileURLToPath(scriptUrl), ...process.argv.slice(2)],
    { stdio: 'inherit' })
  process.exit(child.status ?? 1)
}

export function median (values) {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)]
}

export function print (line) {
  process.stdout.write(JSON.stringify(line) + '\n')
}

// Runs `prepare` then times `run(prepared)`, once to warm up and RUNS times measured; `done` gets
// each run's result outside the timing.
export function timeIt (name, prepare, run, done = () => {}) {
  const times = []
  for (let i = 0; i <= RUNS; i++) {
    const input = prepare()
    const start = performance.now()
    const result = run(input)
    const ms = performance.now() - start
    done(result)
    if (i > 0) times.push(ms)
  }
  print({ bench: name, median_ms: Number(median(times).toFixed(3)), runs: RUNS })
}

// Prints the median of `measure()`, a size in bytes, over RUNS runs after a warm-up.
export function sizeIt (name, measure) {
  const sizes = []
  for (let i = 0; i <= RUNS; i++) {
    const bytes = measure()
    if (i > 0) sizes.push(bytes)
  }
  print({ bench: name, bytes: median(sizes), runs: RUNS })
}

// The trace's patches, [position, deleted, inserted] each, and the text they end with.
export function loadTrace () {
  const trace = JSON.parse(gunzipSync(readFileSync(TRACE)).toString('utf8'))
  const patches = []
  for (const txn of trace.txns) for (const patch of txn.patches) patches.push(patch)
  return { patches, endContent: trace.endContent }
}
