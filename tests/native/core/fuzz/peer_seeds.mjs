// Writes seed updates made by Yjs for the fuzz targets of the operations:
// documents with the roots the operations read, written by two clients, with
// contents the operations never write themselves (formatted text, embeds,
// nested and XML types, binary values, sub-documents, deletions).
// Usage: node peer_seeds.mjs PEER_MODULES DIR PREFIX
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { pathToFileURL } from 'node:url'

const [modules, dir, prefixText] = process.argv.slice(2)
const Y = await import(pathToFileURL(join(modules, 'yjs/dist/yjs.mjs')).href)
const prefix = Number(prefixText)
const separator = new TextEncoder().encode('#QEN#')

function docOf (client, build) {
  const doc = new Y.Doc()
  doc.clientID = client
  doc.transact(() => build(doc))
  return doc
}

const shapes = {
  note: doc => {
    doc.getMap('meta').set('kind', 'note')
    doc.getMap('meta').set('title', 'Peer note')
    const body = doc.getText('body')
    body.insert(0, 'hello \u{1F600} world')
    body.format(0, 5, { bold: true })
    body.insertEmbed(3, { image: 'x.png' })
    doc.getMap('note_settings').set('font', 'serif')
  },
  sketchpad: doc => {
    doc.getMap('meta').set('kind', 'sketchpad')
    const pages = doc.getArray('pages')
    const page = new Y.Map()
    pages.push([page])
    const strokes = new Y.Array()
    page.set('strokes', strokes)
    strokes.push(['s1', 's2', new Uint8Array([1, 2, 3])])
    page.set('text', 'caption')
    pages.push(['not a page', 42])
    doc.getMap('sketch_settings').set('paper', 'grid')
  },
  tasklist: doc => {
    doc.getMap('meta').set('kind', 'tasklist')
    const tasks = doc.getMap('tasks')
    const task = new Y.Map()
    tasks.set('t1', task)
    task.set('title', 'milk')
    task.set('completed', true)
    tasks.set('t2', { title: 'plain object' })
    doc.getArray('columns').push(['due', 'notes'])
  },
  flashcards: doc => {
    doc.getMap('meta').set('kind', 'flashcards')
    const card = new Y.Map()
    doc.getMap('cards').set('c1', card)
    card.set('front', 'question')
    card.set('back', new Y.Text('answer'))
    doc.getMap('card_settings').set('daily', 20)
  },
  folder: doc => {
    doc.getMap('meta').set('kind', 'folder')
    doc.getArray('children').push(['a', 'b', 'c'])
    const xml = doc.getXmlFragment('xml')
    xml.push([new Y.XmlElement('p'), new Y.XmlText('x')])
    doc.getMap('meta').set('sub', new Y.Doc({ guid: 'sub' }))
  }
}

let kind = 0
for (const [name, build] of Object.entries(shapes)) {
  const a = docOf(11, build)
  const b = new Y.Doc()
  b.clientID = 12
  Y.applyUpdate(b, Y.encodeStateAsUpdate(a))
  const sv = Y.encodeStateVector(a)
  b.transact(() => {
    const body = b.getText('body')
    body.insert(0, 'b')
    body.delete(1, Math.min(3, body.length - 1))
    const pages = b.getArray('pages')
    if (pages.length > 0) pages.delete(0, 1)
    b.getMap('meta').set('title', 'Edited by b')
    b.getMap('tasks').delete('t2')
  })
  a.transact(() => a.getText('body').insert(0, 'a'))
  const parts = [Y.encodeStateAsUpdate(a), Y.encodeStateAsUpdate(b, sv)]
  const choices = [kind, kind * 3 + 1].slice(0, prefix)
  const chunks = [new Uint8Array(choices), parts[0], separator, parts[1]]
  const total = chunks.reduce((n, c) => n + c.length, 0)
  const out = new Uint8Array(total)
  let at = 0
  for (const c of chunks) { out.set(c, at); at += c.length }
  writeFileSync(join(dir, `peer-${name}`), out)
  writeFileSync(join(dir, `peer-${name}-merged`), new Uint8Array([...choices, ...Y.mergeUpdates(parts)]))
  kind++
}
