// Prints the golden vectors the engine's tests compare against (vectors/yjs-vectors.txt), from the
// pinned yjs of tests/peer. Run from the repository root, with the B4 trace's folder as argument:
//   node tests/native/crdt/make_golden_vectors.mjs ../shared/data/crdt > tests/native/crdt/vectors/yjs-vectors.txt
import { createHash } from 'node:crypto'
import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { gunzipSync } from 'node:zlib'

const here = dirname(fileURLToPath(import.meta.url))
const modules = join(here, '../../peer/node_modules')
const load = path => import(pathToFileURL(join(modules, path)).href)
const Y = await load('yjs/dist/yjs.mjs')
const encoding = await load('lib0/encoding.js')
const yjsVersion = JSON.parse(readFileSync(join(modules, 'yjs/package.json'), 'utf8')).version

const hex = b => Buffer.from(b).toString('hex')
const sha256 = b => createHash('sha256').update(b).digest('hex')
const newDoc = client => { const d = new Y.Doc(); d.clientID = client; return d }
const idText = id => (id ? `${id.client}:${id.clock}` : null)
const parentText = p => (p === null ? null : typeof p === 'string' ? JSON.stringify(p) : idText(p))

console.log('yjs version:', yjsVersion)

// Vector 1: maps, nested arrays, anys, binary and a non-BMP string, one transaction.
const doc1 = newDoc(1)
doc1.transact(() => {
  const m = doc1.getMap('m')
  m.set('s', 'hello')
  m.set('n', 42)
  const arr = new Y.Array()
  m.set('arr', arr)
  arr.insert(0, [1, 'two', true, null, 3.5])
  doc1.getArray('a').insert(0, [1, 2.5, 'x', { k: 'v' }, [1, 2], new Uint8Array([1, 2, 3])])
  doc1.getText('t').insert(0, 'a😀b中c')
})
const v1 = Y.encodeStateAsUpdate(doc1)
const sv1 = Y.encodeStateVector(doc1)
const t1 = doc1.getText('t').toString()
console.log('--- vector 1: single transaction, clientID 1')
console.log(`update v1 (${v1.length} bytes):`)
console.log(hex(v1))
console.log(`state vector v1 (${sv1.length} bytes):`)
console.log(hex(sv1))
console.log('t.toString():', JSON.stringify(t1), 't.length (UTF-16 units):', t1.length,
  'UTF-8 bytes:', Buffer.byteLength(t1))
console.log('doc JSON:', JSON.stringify(doc1.toJSON()))
console.log('decoded structs:')
const decoded = Y.decodeUpdate(v1)
for (const s of decoded.structs) {
  console.log(`  ${s.constructor.name} id=${idText(s.id)} len=${s.length}`, 'origin=', idText(s.origin),
    'rightOrigin=', idText(s.rightOrigin), 'parent=', parentText(s.parent), 'parentSub=', s.parentSub,
    'content=', s.content.constructor.name, `ref=${s.content.getRef()}`)
}
console.log('delete set clients:', decoded.ds.clients.size)

// Vector 2: client 2 deletes the emoji, formats "a" bold, deletes m.n and a[0].
const doc2 = newDoc(2)
Y.applyUpdate(doc2, v1)
doc2.transact(() => {
  const t = doc2.getText('t')
  t.delete(1, 2)
  t.format(0, 1, { bold: true })
  doc2.getMap('m').delete('n')
  doc2.getArray('a').delete(0, 1)
})
const diff = Y.encodeStateAsUpdate(doc2, sv1)
const full2 = Y.encodeStateAsUpdate(doc2)
const merged = Y.mergeUpdates([v1, diff])
console.log('--- vector 2: clientID 2 deletes emoji, formats "a" bold, deletes m.n and a[0]')
console.log(`diff vs state vector of vector 1 (${diff.length} bytes):`)
console.log(hex(diff))
console.log(`full update of doc2 (${full2.length} bytes):`)
console.log(hex(full2))
console.log(`mergeUpdates([v1, diff]) (${merged.length} bytes), equals full update bytes:`,
  hex(merged) === hex(full2))
console.log(hex(merged))
console.log('state vector of doc2:', hex(Y.encodeStateVector(doc2)), ` (sv before edits: ${hex(sv1)})`)
console.log('doc2 t delta:', JSON.stringify(doc2.getText('t').toDelta()), 'doc2 JSON:', JSON.stringify(doc2.toJSON()))
Y.applyUpdate(doc1, diff)
console.log('doc1 after diff converges:', JSON.stringify(doc1.toJSON()) === JSON.stringify(doc2.toJSON()),
  'state vectors equal:', hex(Y.encodeStateVector(doc1)) === hex(Y.encodeStateVector(doc2)))

// Vector 3: the second update of client 5 arrives first.
const writer = newDoc(5)
const updates = []
writer.on('update', u => updates.push(u))
writer.getText('t').insert(0, 'ab')
writer.getText('t').insert(2, 'cd')
const reader = new Y.Doc()
const readerText = reader.getText('t')
Y.applyUpdate(reader, updates[1])
console.log('--- vector 3: out-of-order delivery')
console.log(`after 2nd update only: text=${JSON.stringify(readerText.toString())}`,
  `pendingStructs=${reader.store.pendingStructs !== null}`,
  `missing=${JSON.stringify([...reader.store.pendingStructs.missing])}`)
Y.applyUpdate(reader, updates[0])
console.log(`after 1st update: text=${JSON.stringify(readerText.toString())}`,
  `pendingStructs=${reader.store.pendingStructs !== null}`)
console.log('update[0] hex:', hex(updates[0]), ' update[1] hex:', hex(updates[1]))
console.log()

// Surrogate pairs: a delete that splits one, and an insert inside one.
const unitsOf = s => JSON.stringify([...s].flatMap(c => [...Array(c.length).keys()].map(i => c.charCodeAt(i).toString(16))))
const split = newDoc(7)
split.getText('t').insert(0, 'x😀y')
const before = Y.encodeStateAsUpdate(split)
split.getText('t').delete(1, 1)
const afterText = split.getText('t').toString()
console.log(`after delete(1,1): ${JSON.stringify(afterText)} length=${afterText.length} codeUnits=${unitsOf(afterText)}`)
console.log('before hex:', hex(before))
const after = Y.encodeStateAsUpdate(split)
console.log('after  hex:', hex(after))
const peer = new Y.Doc()
Y.applyUpdate(peer, after)
const peerText = peer.getText('t').toString()
console.log(`peer sees: ${JSON.stringify(peerText)} length=${peerText.length}`)
const inside = newDoc(8)
inside.getText('t').insert(0, '😀')
inside.getText('t').insert(1, 'A')
const insideText = inside.getText('t').toString()
console.log(`insert inside pair: ${JSON.stringify(insideText)} length=${insideText.length}`,
  `hex=${hex(Y.encodeStateAsUpdate(inside))}`)

// lib0's any and varUint encodings.
const encoded = write => { const e = encoding.createEncoder(); write(e); return hex(encoding.toUint8Array(e)) }
const anyRows = [
  ['0', 0], ['-0', -0], ['1', 1], ['-1', -1], ['63', 63], ['64', 64], ['-64', -64],
  ['2^31-1', 2 ** 31 - 1], ['-(2^31-1)', -(2 ** 31 - 1)], ['2^31', 2 ** 31], ['-2^31', -(2 ** 31)],
  ['2^32', 2 ** 32], ['2^53-1', 2 ** 53 - 1], ['3.5', 3.5], ['0.1', 0.1], ['NaN', NaN],
  ['Infinity', Infinity], ['1n (BigInt)', 1n], ['true', true], ['null', null], ['undefined', undefined],
  ['"é😀"', 'é😀'], ['[1,"a"]', [1, 'a']], ['{b:1,a:2}', { b: 1, a: 2 }],
  ['Uint8Array[1,2]', new Uint8Array([1, 2])]
]
for (const [label, value] of anyRows) console.log(label.padEnd(19) + encoded(e => encoding.writeAny(e, value)))
for (const v of [0, 127, 128, 16383, 16384, 4294967296, 9007199254740991]) {
  console.log(`varUint ${v}`.padEnd(26) + encoded(e => encoding.writeVarUint(e, v)))
}

// The B4 golden: the editing trace replayed with client id 1, one transaction per patch.
const trace = JSON.parse(gunzipSync(readFileSync(join(process.argv[2], 'automerge-paper.json.gz'))))
const b4 = newDoc(1)
const b4Text = b4.getText('text')
for (const txn of trace.txns) {
  b4.transact(() => {
    for (const [pos, del, ins] of txn.patches) {
      if (del > 0) b4Text.delete(pos, del)
      if (ins) b4Text.insert(pos, ins)
    }
  })
}
const b4Update = Y.encodeStateAsUpdate(b4)
console.log(JSON.stringify({
  v1Bytes: b4Update.length,
  v1Sha256: sha256(b4Update),
  v2Bytes: Y.encodeStateAsUpdateV2(b4).length,
  sv: hex(Y.encodeStateVector(b4)),
  textSha256: sha256(b4Text.toString())
}))
