// Compares what our store made of fuzz inputs with Yjs 13.6.33, the pinned
// reference peer. Reads core_fuzz_peer_check's JSON lines on stdin; for each
// input whose updates we accepted, Yjs must read our export to the same
// content, and should not refuse an update that we accepted. Prints one JSON
// line per disagreement and exits 1 when there is any.
// Usage: core_fuzz_peer_check PREFIX FILE... | node peer_check.mjs PEER_MODULES
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { pathToFileURL } from 'node:url'
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads'
import { createInterface } from 'node:readline'

const mapRoots = ['meta', 'note_settings', 'tasks', 'tasklist_settings', 'sketch_settings', 'cards', 'card_settings']
const arrayRoots = ['pages', 'columns', 'children']
const separator = Buffer.from('#QEN#')

function split (bytes) {
  const parts = []
  let at = 0
  for (let next; (next = bytes.indexOf(separator, at)) !== -1; at = next + separator.length) parts.push(bytes.subarray(at, next))
  parts.push(bytes.subarray(at))
  return parts
}

if (!isMainThread) {
  const Y = await import(pathToFileURL(join(workerData, 'yjs/dist/yjs.mjs')).href)
  const rootsOf = doc => {
    const roots = {}
    for (const name of mapRoots) roots[name] = JSON.stringify(doc.getMap(name).toJSON())
    for (const name of arrayRoots) roots[name] = JSON.stringify(doc.getArray(name).toJSON())
    roots.body = JSON.stringify(doc.getText('body').toString())
    return roots
  }
  parentPort.on('message', line => {
    const found = []
    const ours = JSON.parse(line)
    const input = readFileSync(ours.file).subarray(ours.prefix)
    split(input).forEach((part, i) => {
      if (ours.accepted[i] !== '1') return
      try {
        Y.applyUpdate(new Y.Doc(), part)
      } catch (error) {
        found.push({ file: ours.file, problem: 'Yjs refuses an update that we accept', part: i, error: String(error) })
      }
    })
    if (ours.accepted.includes('1')) {
      try {
        const doc = new Y.Doc()
        Y.applyUpdate(doc, Buffer.from(ours.export, 'hex'))
        const theirs = rootsOf(doc)
        for (const [name, value] of Object.entries(ours.roots)) {
          if (theirs[name] !== value) found.push({ file: ours.file, problem: 'Yjs reads our export otherwise', root: name, ours: value, yjs: theirs[name] })
        }
      } catch (error) {
        found.push({ file: ours.file, problem: 'Yjs cannot read our export', error: String(error) })
      }
    }
    parentPort.postMessage(found)
  })
} else {
  const modules = process.argv[2]
  let worker = null
  const check = line => new Promise(resolve => {
    if (!worker) worker = new Worker(new URL(import.meta.url), { workerData: modules })
    const timer = setTimeout(() => {
      worker.terminate()
      worker = null
      resolve([{ file: JSON.parse(line).file, problem: 'Yjs did not finish within 20 s' }])
    }, 20000)
    worker.once('message', found => { clearTimeout(timer); resolve(found) })
    worker.postMessage(line)
  })
  let problems = 0
  let checked = 0
  for await (const line of createInterface({ input: process.stdin })) {
    if (!line.startsWith('{')) continue
    checked++
    for (const found of await check(line)) {
      problems++
      console.log(JSON.stringify(found))
    }
  }
  if (worker) await worker.terminate()
  console.error(`peer check: ${checked} inputs, ${problems} disagreements`)
  process.exit(problems ? 1 : 0)
}
