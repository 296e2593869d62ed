// Yjs side of the CRDT benchmarks; the C++ engine's benchmark prints the same names, and
// bench/crdt/compare sets the two side by side. Run: node bench/crdt/yjs_bench.mjs
// (it restarts itself with --expose-gc for the memory measurement).
//
// Each measurement is the median of 5 runs after one warm-up run, printed as one JSON line:
// {"bench":name,"median_ms":…,"runs":5}, or {"bench":name,"bytes":…} for sizes.
//
// B4, the automerge-paper editing trace (259,778 transactions of one patch each, positions
// in code points, ASCII only), into Y.Text "text" of a document with client id 1:
//   b4_apply          one transaction per patch: delete, then insert
//   b4_apply_capture  the same, with each transaction's v1 update encoded and kept
//   b4_encode         the final document as a full v1 update
//   b4_decode_read    a fresh document applies that update and reads its text
//   b4_memory         heap in use after the decode (gc before and after), in bytes
//   b4_v1_size        the full v1 update's size, in bytes (checked against the golden digest)
//   b4_mutant_import  a fresh document applies hostile/slow-import.bin, a mutant of yrs's B4 update
//                     whose structs make the merge rules walk long runs of neighbours (seconds here)
//
// B1–B3 follow dmonad/crdt-benchmarks at N = 6000, each with its own freshly seeded input (see
// Input below) so that the C++ side can build the same edits. Every edit is its own transaction
// and its v1 update is captured, as a sync provider would. Client ids are fixed: 1 in B1,
// 1 and 2 in B2, i + 1 for the i-th replica in B3. Only the edits (and in B2 and B3 the
// exchange of updates) are timed.
//   b1_1   append N single characters to a Y.Text, one at a time
//   b1_2   insert one string of N characters at once
//   b1_3   prepend N single characters (each at index 0)
//   b1_4   insert N single characters at random positions
//   b1_5   insert N words (2–10 characters) at random positions
//   b1_6   insert a string of N characters, then delete it
//   b1_7   N random edits: at a random position, insert a word (2–10 characters) when the
//          position is the end or on a coin flip, else delete 1–min(9, chars after it)
//   b1_8   append N numbers to a Y.Array, one at a time
//   b1_9   insert an array of N numbers at once
//   b1_10  prepend N numbers (each at index 0)
//   b1_11  insert N numbers at random positions (position drawn before number)
//   B2: two replicas start from the same 100-character text (written by replica 1 and
//   delivered to replica 2 before timing). Each applies its own edits in one transaction,
//   without seeing the other's; then each applies the other's update. The initial text is
//   drawn first, then replica 1's input, then replica 2's, from one generator.
//   b2_1   each inserts a string of N characters at index 0
//   b2_2   each inserts N single characters at random positions
//   b2_3   each inserts N words (3–9 characters) at random positions
//   b2_4   each makes N steps: insert a word (3–9) at a random position, then at that same
//          position insert another word (2–10) when it is the end or on a coin flip, else
//          delete 1–min(9, chars after it)
//   B3: R = floor(sqrt(N)) * 20 = 1540 replicas each make one edit in its own transaction;
//   the time is a fresh replica applying all R updates, one apply each, in replica order.
//   b3_1   each sets map key "v" to its index i (a number)
//   b3_2   each sets "v" to the object {name: String(i), address: "here"}
//   b3_3   each sets "v" to String(i) repeated R times
//   b3_4   each inserts String(i) at index 0 of a Y.Array
//
// Input: a 32-bit xorshift generator (x ^= x << 13; x ^= x >>> 17; x ^= x << 5, all on uint32),
// seeded with 0x9e3779b9 at the start of every benchmark. int(lo, hi) = lo + next() % (hi - lo + 1)
// (inclusive); a word of min–max characters has int(min, max) letters, each 'a' + int(0, 25);
// a number is int(0, 0x7fffffff); a coin flip is next() % 2 === 1; a random position in a
// string of length L is int(0, L). Draws happen in the order the descriptions above read.
import { readFileSync } from 'node:fs'
import { createHash } from 'node:crypto'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { dirname, join } from 'node:path'
import { loadTrace, print, restartWithGc, sizeIt, timeIt } from './bench_common.mjs'

const here = dirname(fileURLToPath(import.meta.url))

restartWithGc(import.meta.url)

// Yjs is installed once, for the reference peer.
const Y = await import(pathToFileURL(join(here, '../../tests/peer/node_modules/yjs/dist/yjs.mjs')).href)

const N = 6000
const B3_REPLICAS = Math.floor(Math.sqrt(N)) * 20
const MUTANT = process.env.QEN_B4_MUTANT ?? join(here, '../../../shared/data/crdt/hostile/slow-import.bin')
const B4_SHA256 = '5b1ee44ce61e094b8afd4eeca73a8f5a7541f29bacde8710806fc6117c8c1265'

function makeRandom () {
  let x = 0x9e3779b9
  const next = () => {
    x ^= x << 13; x >>>= 0
    x ^= x >>> 17
    x ^= x << 5; x >>>= 0
    return x
  }
  const int = (lo, hi) => lo + next() % (hi - lo + 1)
  const word = (min, max) => {
    const n = int(min, max)
    let s = ''
    for (let i = 0; i < n; i++) s += String.fromCharCode(97 + int(0, 25))
    return s
  }
  return { int, word, number: () => int(0, 0x7fffffff), coin: () => next() % 2 === 1 }
}

function newDoc (client) {
  const doc = new Y.Doc()
  doc.clientID = client
  return doc
}

function capturing (doc) {
  const updates = []
  doc.on('update', u => updates.push(u))
  return updates
}

// B4

function replayB4 (patches, capture) {
  const doc = newDoc(1)
  const text = doc.getText('text')
  let updateBytes = 0
  if (capture) doc.on('update', u => { updateBytes += u.length })
  for (const [pos, del, ins] of patches) {
    doc.transact(() => {
      if (del > 0) text.delete(pos, del)
      if (ins !== '') text.insert(pos, ins)
    })
  }
  return { doc, updateBytes }
}

function heapAfterGc () {
  globalThis.gc()
  globalThis.gc()
  return process.memoryUsage().heapUsed
}

// In its own frame, so that no stack slot keeps the previous run's document alive.
function heapOfLoading (update, length) {
  const before = heapAfterGc()
  const fresh = new Y.Doc()
  Y.applyUpdate(fresh, update)
  fresh.getText('text').toString()
  const used = heapAfterGc() - before
  if (fresh.getText('text').length !== length) throw new Error('B4 decode lost text')
  return used
}

function benchB4 () {
  const { patches, endContent } = loadTrace()
  timeIt('b4_apply', () => patches, p => replayB4(p, false))
  timeIt('b4_apply_capture', () => patches, p => replayB4(p, true))

  const { doc } = replayB4(patches, false)
  if (doc.getText('text').toString() !== endContent) throw new Error('B4 replay does not give endContent')
  let update
  timeIt('b4_encode', () => doc, d => { update = Y.encodeStateAsUpdate(d) })
  const digest = createHash('sha256').update(update).digest('hex')
  if (digest !== B4_SHA256) throw new Error('B4 full update has sha256 ' + digest)

  timeIt('b4_decode_read', () => update, u => {
    const fresh = new Y.Doc()
    Y.applyUpdate(fresh, u)
    if (fresh.getText('text').toString().length !== endContent.length) throw new Error('B4 decode lost text')
  })

  sizeIt('b4_memory', () => heapOfLoading(update, endContent.length))
  print({ bench: 'b4_v1_size', bytes: update.length })

  const mutant = new Uint8Array(readFileSync(MUTANT))
  timeIt('b4_mutant_import', () => mutant, u => Y.applyUpdate(new Y.Doc(), u))
}

// B1

function benchB1Text (name, makeInput, apply, expected) {
  let last
  timeIt(name, () => makeInput(makeRandom()), input => {
    const doc = newDoc(1)
    capturing(doc)
    apply(doc.getText('text'), input)
    last = doc
  })
  if (expected && last.getText('text').toString() !== expected(makeInput(makeRandom()))) {
    throw new Error(name + ' gave the wrong text')
  }
}

function benchB1Array (name, makeInput, apply) {
  timeIt(name, () => makeInput(makeRandom()), input => {
    const doc = newDoc(1)
    capturing(doc)
    apply(doc.getArray('array'), input)
  })
}

function randomInserts (rnd, minWord, maxWord) {
  let length = 0
  const ops = []
  for (let i = 0; i < N; i++) {
    const index = rnd.int(0, length)
    const insert = rnd.word(minWord, maxWord)
    length += insert.length
    ops.push({ index, insert })
  }
  return ops
}

function randomEdits (rnd) {
  let length = 0
  const ops = []
  for (let i = 0; i < N; i++) {
    const index = rnd.int(0, length)
    if (index === length || rnd.coin()) {
      const insert = rnd.word(2, 10)
      length += insert.length
      ops.push({ index, insert })
    } else {
      const count = rnd.int(1, Math.min(9, length - index))
      length -= count
      ops.push({ index, count })
    }
  }
  return ops
}

function applyTextOps (text, ops) {
  for (const op of ops) {
    if (op.insert !== undefined) text.insert(op.index, op.insert)
    else text.delete(op.index, op.count)
  }
}

function numbers (rnd) {
  return Array.from({ length: N }, () => rnd.number())
}

function randomNumberInserts (rnd) {
  const ops = []
  for (let i = 0; i < N; i++) {
    const index = rnd.int(0, i)
    ops.push({ index, n: rnd.number() })
  }
  return ops
}

function benchB1 () {
  const chars = rnd => rnd.word(N, N)
  benchB1Text('b1_1', chars, (t, s) => { for (let i = 0; i < s.length; i++) t.insert(i, s[i]) }, s => s)
  benchB1Text('b1_2', chars, (t, s) => t.insert(0, s), s => s)
  benchB1Text('b1_3', chars, (t, s) => { for (let i = s.length - 1; i >= 0; i--) t.insert(0, s[i]) }, s => s)
  benchB1Text('b1_4', rnd => randomInserts(rnd, 1, 1), applyTextOps)
  benchB1Text('b1_5', rnd => randomInserts(rnd, 2, 10), applyTextOps)
  benchB1Text('b1_6', chars, (t, s) => { t.insert(0, s); t.delete(0, s.length) }, () => '')
  benchB1Text('b1_7', randomEdits, applyTextOps)
  benchB1Array('b1_8', numbers, (a, ns) => { for (let i = 0; i < ns.length; i++) a.insert(i, [ns[i]]) })
  benchB1Array('b1_9', numbers, (a, ns) => a.insert(0, ns))
  benchB1Array('b1_10', numbers, (a, ns) => { for (const n of ns) a.insert(0, [n]) })
  benchB1Array('b1_11', randomNumberInserts, (a, ops) => { for (const op of ops) a.insert(op.index, [op.n]) })
}

// B2

const B2_INITIAL = 100

function b2Steps (rnd, kind) {
  let length = B2_INITIAL
  const ops = []
  for (let i = 0; i < N; i++) {
    const index = rnd.int(0, length)
    const insert = kind === 'chars' ? rnd.word(1, 1) : rnd.word(3, 9)
    length += insert.length
    ops.push({ index, insert })
    if (kind !== 'mixed') continue
    if (index === length || rnd.coin()) {
      const second = rnd.word(2, 10)
      length += second.length
      ops.push({ index, insert: second })
    } else {
      const count = rnd.int(1, Math.min(9, length - index))
      length -= count
      ops.push({ index, count })
    }
  }
  return ops
}

function benchB2 (name, makeInputs) {
  let pair
  timeIt(name, () => {
    const rnd = makeRandom()
    const initial = rnd.word(B2_INITIAL, B2_INITIAL)
    const [ops1, ops2] = makeInputs(rnd)
    const doc1 = newDoc(1)
    const doc2 = newDoc(2)
    doc1.getText('text').insert(0, initial)
    Y.applyUpdate(doc2, Y.encodeStateAsUpdate(doc1))
    return { doc1, doc2, ops1, ops2 }
  }, ({ doc1, doc2, ops1, ops2 }) => {
    const updates1 = capturing(doc1)
    const updates2 = capturing(doc2)
    doc1.transact(() => applyTextOps(doc1.getText('text'), ops1))
    doc2.transact(() => applyTextOps(doc2.getText('text'), ops2))
    for (const u of updates1.splice(0)) Y.applyUpdate(doc2, u)
    for (const u of updates2.splice(0)) Y.applyUpdate(doc1, u)
    pair = [doc1, doc2]
  })
  if (pair[0].getText('text').toString() !== pair[1].getText('text').toString()) throw new Error(name + ' diverged')
}

function benchB2All () {
  const both = kind => rnd => [b2Steps(rnd, kind), b2Steps(rnd, kind)]
  benchB2('b2_1', rnd => [[{ index: 0, insert: rnd.word(N, N) }], [{ index: 0, insert: rnd.word(N, N) }]])
  benchB2('b2_2', both('chars'))
  benchB2('b2_3', both('words'))
  benchB2('b2_4', both('mixed'))
}

// B3

function benchB3 (name, edit) {
  let last
  timeIt(name, () => {
    const updates = []
    for (let i = 0; i < B3_REPLICAS; i++) {
      const doc = newDoc(i + 1)
      doc.on('update', u => updates.push(u))
      edit(doc, i)
    }
    return updates
  }, updates => {
    const doc = newDoc(B3_REPLICAS + 1)
    for (const u of updates) Y.applyUpdate(doc, u)
    last = doc
  })
  return last
}

function benchB3All () {
  benchB3('b3_1', (doc, i) => doc.getMap('map').set('v', i))
  benchB3('b3_2', (doc, i) => doc.getMap('map').set('v', { name: String(i), address: 'here' }))
  benchB3('b3_3', (doc, i) => doc.getMap('map').set('v', String(i).repeat(B3_REPLICAS)))
  const doc = benchB3('b3_4', (doc, i) => doc.getArray('array').insert(0, [String(i)]))
  if (doc.getArray('array').length !== B3_REPLICAS) throw new Error('b3_4 lost inserts')
}

const only = process.argv[2]
if (!only || only === 'b4') benchB4()
if (!only || only === 'b1') benchB1()
if (!only || only === 'b2') benchB2All()
if (!only || only === 'b3') benchB3All()
