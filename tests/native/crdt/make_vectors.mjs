// Prints the Yjs bytes that pending_test.cpp and format_cleanup_test.cpp keep as fixtures.
// Run from the repository root: node tests/native/crdt/make_vectors.mjs
import { pathToFileURL } from 'node:url'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

const here = dirname(fileURLToPath(import.meta.url))
const Y = await import(pathToFileURL(join(here, '../../peer/node_modules/yjs/dist/yjs.mjs')).href)
const hex = b => Buffer.from(b).toString('hex')
const doc = client => { const d = new Y.Doc(); d.clientID = client; return d }
const updatesOf = (d, f) => { const out = []; const h = u => out.push(hex(u)); d.on('update', h); f(); d.off('update', h); return out }

// Format cleanup: client 1 writes "abcd"; client 3 makes "d" bold while client 4 deletes "d".
// The receiver (client 2) gets all three; after the deletion its own cleanup transaction
// drops the bold mark that no longer formats anything.
{
  const a = doc(1)
  a.getText('t').insert(0, 'abcd')
  const base = hex(Y.encodeStateAsUpdate(a))
  const p = doc(3)
  Y.applyUpdate(p, Buffer.from(base, 'hex'))
  const bold = updatesOf(p, () => p.getText('t').format(3, 1, { bold: true }))[0]
  const q = doc(4)
  Y.applyUpdate(q, Buffer.from(base, 'hex'))
  const del = updatesOf(q, () => q.getText('t').delete(3, 1))[0]
  const r = doc(2)
  r.getText('t')
  Y.applyUpdate(r, Buffer.from(base, 'hex'))
  Y.applyUpdate(r, Buffer.from(bold, 'hex'))
  const events = updatesOf(r, () => Y.applyUpdate(r, Buffer.from(del, 'hex')))
  console.log('format base', base)
  console.log('format bold', bold)
  console.log('format delete', del)
  console.log('format receiver events', events.join(' '))
  console.log('format receiver full', hex(Y.encodeStateAsUpdate(r)))
}

// A deleted nested map: its entries become GC structs (gc on) or stay as deleted items.
for (const gc of [true, false]) {
  const a = new Y.Doc({ gc })
  a.clientID = 1
  const m = a.getMap('m')
  a.transact(() => {
    const n = new Y.Map()
    m.set('n', n)
    n.set('a', 1)
    n.set('b', 'x')
    const l = new Y.Array()
    n.set('l', l)
    l.insert(0, [1, 2, 3])
  })
  const del = updatesOf(a, () => m.delete('n'))[0]
  console.log('nested gc=' + gc + ' delete', del, 'full', hex(Y.encodeStateAsUpdate(a)))
}

// Pending: client 5 types "ab", then "cd", then deletes "bc"; the receiver gets them last first.
{
  const a = doc(5)
  const t = a.getText('t')
  const u0 = updatesOf(a, () => t.insert(0, 'ab'))[0]
  const u1 = updatesOf(a, () => t.insert(2, 'cd'))[0]
  const u2 = updatesOf(a, () => t.delete(1, 2))[0]
  const b = doc(1)
  b.getText('t')
  console.log('pending u0', u0)
  console.log('pending u1', u1)
  console.log('pending u2', u2)
  Y.applyUpdate(b, Buffer.from(u2, 'hex'))
  console.log('pending after u2 full', hex(Y.encodeStateAsUpdate(b)))
  Y.applyUpdate(b, Buffer.from(u1, 'hex'))
  console.log('pending after u1 full', hex(Y.encodeStateAsUpdate(b)))
  console.log('pending after u1 diff', hex(Y.encodeStateAsUpdate(b, Y.encodeStateVector(b))))
  Y.applyUpdate(b, Buffer.from(u0, 'hex'))
  console.log('pending after u0 full', hex(Y.encodeStateAsUpdate(b)), 'text', b.getText('t').toString())
}
