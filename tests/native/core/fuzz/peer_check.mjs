// Compares what our store made of fuzz inputs with Yjs 13.6.33, the pinned
// reference peer. Reads core_fuzz_peer_check's JSON lines on stdin; for each
// input whose updates we accepted, Yjs must read our export to the same
// content (map keys in any order), as must our engine reading that export, and
// Yjs should not refuse an update that we accepted. Yjs refuses an update whose
// empty delete range lies beyond what it holds; we drop such ranges instead,
// and those are counted apart. Prints one JSON line per disagreement and exits
// 1 when there is any.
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
  // JSON text with every object's keys sorted, so that key order does not count.
  const canonical = text => JSON.stringify(JSON.parse(text), (key, value) =>
    value && typeof value === 'object' && !Array.isArray(value)
      ? Object.fromEntries(Object.keys(value).sort().map(k => [k, value[k]]))
      : value)
  // A shared value as our engine reads it: XML types and sub-documents read as undefined, and
  // half of a surrogate pair (a string item's last unit under a map key, say) as the U+FFFD that
  // Yjs writes for it; UTF-8 cannot hold it.
  const plain = value => {
    if (typeof value === 'string') return value.toWellFormed()
    if (value instanceof Y.Doc || value instanceof Y.XmlFragment || value instanceof Y.XmlText || value instanceof Y.XmlHook) return undefined
    if (value instanceof Y.Map) return Object.fromEntries([...value.entries()].map(([k, v]) => [k, plain(v)]))
    if (value instanceof Y.Array) return value.toArray().map(plain)
    if (value instanceof Y.Text) return value.toString().toWellFormed()
    return value
  }
  const rootsOf = doc => {
    const roots = {}
    // BigInt values go out as their digits, as the engine writes them.
    const digits = (key, value) => typeof value === 'bigint' ? Number(value) : value
    for (const name of mapRoots) roots[name] = JSON.stringify(plain(doc.getMap(name)), digits)
    for (const name of arrayRoots) roots[name] = JSON.stringify(plain(doc.getArray(name)), digits)
    roots.body = JSON.stringify(doc.getText('body').toString().toWellFormed())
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
        const emptyDeleteRange = /writeDsLen/.test(error.stack)
        found.push({
          file: ours.file,
          problem: emptyDeleteRange ? 'Yjs refuses an empty delete range, which we drop' : 'Yjs refuses an update that we accept',
          known: emptyDeleteRange,
          part: i,
          error: String(error)
        })
      }
    })
    if (ours.accepted.includes('1')) {
      if (!ours.reloaded) found.push({ file: ours.file, problem: 'we cannot read our export' })
      for (const [name, value] of Object.entries(ours.reloaded ?? {})) {
        if (canonical(value) !== canonical(ours.roots[name])) found.push({ file: ours.file, problem: 'our export reads otherwise here', root: name, ours: ours.roots[name], reloaded: value })
      }
      try {
        const doc = new Y.Doc()
        Y.applyUpdate(doc, Buffer.from(ours.export, 'hex'))
        const theirs = rootsOf(doc)
        for (const [name, value] of Object.entries(ours.roots)) {
          if (canonical(theirs[name]) !== canonical(value)) found.push({ file: ours.file, problem: 'Yjs reads our export otherwise', root: name, ours: value, yjs: theirs[name] })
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
  let known = 0
  let checked = 0
  for await (const line of createInterface({ input: process.stdin })) {
    if (!line.startsWith('{')) continue
    checked++
    for (const found of await check(line)) {
      if (found.known) known++
      else problems++
      console.log(JSON.stringify(found))
    }
  }
  if (worker) await worker.terminate()
  console.error(`peer check: ${checked} inputs, ${problems} disagreements, ${known} empty delete ranges that Yjs refuses`)
  process.exit(problems ? 1 : 0)
}
