// Loro side of the B4 benchmarks, a second reference beside Yjs: the same trace, the same
// measurements under the same names as yjs_bench.mjs, one JSON line each (median of 5 after a
// warm-up). Run: node bench/crdt/loro_bench.mjs (it restarts itself with --expose-gc).
//
// B4, the automerge-paper editing trace, into LoroText "text" of a document with peer id 1:
//   b4_apply          one commit per patch: delete, then insert
//   b4_apply_capture  the same, with each commit's local update kept (subscribeLocalUpdates)
//   b4_encode         the final document as a snapshot
//   b4_decode_read    a fresh document imports that snapshot and reads its text
//   b4_memory         memory in use after the decode, in bytes: the rise of Loro's live WASM heap
//                     allocations across the decode (globalMemoryStats().allocatedHeapBytes, gc
//                     before and after), where Loro keeps the whole document. The JS side holds
//                     only the LoroDoc's handle: the JS heap's rise is the collector's noise, tens of
//                     KB either way from run to run, and is left out. So is the growth of the
//                     WebAssembly.Memory itself (wasmLinearMemoryBytes), which only grows, in 64 KB
//                     pages, and rises on a later decode or on none as the allocator's free room
//                     goes: it does not tell what the document takes.
//   b4_snapshot_size  the snapshot's size, in bytes (Loro's own format, not a Yjs v1 update)
import { fileURLToPath, pathToFileURL } from 'node:url'
import { dirname, join } from 'node:path'
import { loadTrace, print, restartWithGc, sizeIt, timeIt } from './bench_common.mjs'

const here = dirname(fileURLToPath(import.meta.url))

restartWithGc(import.meta.url)

// Loro is installed beside Yjs, in the reference peer's packages.
const { LoroDoc, globalMemoryStats } = await import(pathToFileURL(join(here, '../../tests/peer/node_modules/loro-crdt/nodejs/index.js')).href)

function newDoc () {
  const doc = new LoroDoc()
  doc.setPeerId(1)
  return doc
}

// The trace is ASCII, so its code point positions are Loro's UTF-16 ones.
function replayB4 (patches, capture) {
  const doc = newDoc()
  const text = doc.getText('text')
  const updates = []
  if (capture) doc.subscribeLocalUpdates(u => updates.push(u))
  for (const [pos, del, ins] of patches) {
    if (del > 0) text.delete(pos, del)
    if (ins !== '') text.insert(pos, ins)
    doc.commit()
  }
  return doc
}

// Live WASM heap allocations after a collection, so that documents dropped before are freed.
function wasmHeapAfterGc () {
  globalThis.gc()
  globalThis.gc()
  return globalMemoryStats().allocatedHeapBytes
}

// In its own frame, so that no stack slot keeps the previous run's document alive.
function memoryOfLoading (snapshot, length) {
  const before = wasmHeapAfterGc()
  const fresh = new LoroDoc()
  fresh.import(snapshot)
  fresh.getText('text').toString()
  const after = wasmHeapAfterGc()
  if (fresh.getText('text').length !== length) throw new Error('B4 import lost text')
  fresh.free()
  return after - before
}

function benchB4 () {
  const { patches, endContent } = loadTrace()
  const free = doc => doc.free()
  timeIt('b4_apply', () => patches, p => replayB4(p, false), free)
  timeIt('b4_apply_capture', () => patches, p => replayB4(p, true), free)

  const doc = replayB4(patches, false)
  if (doc.getText('text').toString() !== endContent) throw new Error('B4 replay does not give endContent')
  let snapshot
  timeIt('b4_encode', () => doc, d => { snapshot = d.export({ mode: 'snapshot' }) })

  timeIt('b4_decode_read', () => snapshot, s => {
    const fresh = new LoroDoc()
    fresh.import(s)
    if (fresh.getText('text').toString().length !== endContent.length) throw new Error('B4 import lost text')
    return fresh
  }, free)

  sizeIt('b4_memory', () => memoryOfLoading(snapshot, endContent.length))
  print({ bench: 'b4_snapshot_size', bytes: snapshot.length })
  doc.free()
}

benchB4()
