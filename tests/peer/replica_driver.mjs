// Yjs replicas driven over JSON lines: one request per stdin line, one reply per stdout line,
// in order. Every reply is an object; a failed request gives {"error": "..."} and the process
// keeps serving. The process ends when stdin closes.
//
// Requests ("replica" names a replica created before):
//   {"cmd":"create","replica":"a","client":1,"gc":true,"roots":{"m":"map","l":"array","t":"text"}}
//       -> {"ok":true}            roots are optional; they fix the type each root is read as
//   {"cmd":"transact","replica":"a","ops":[op…]}
//       -> {"update":"<hex>"|null} the transaction's own v1 update (null when it changed nothing);
//          a failing op ends the transaction, and the ops before it stay applied
//   {"cmd":"state_vector","replica":"a"}             -> {"sv":"<hex>"}
//   {"cmd":"encode","replica":"a","sv":"<hex>"}      -> {"update":"<hex>"}   sv optional: full state
//   {"cmd":"apply","replica":"a","update":"<hex>"}   -> {"ok":true}
//   {"cmd":"json","replica":"a","typed":true}        -> {"json":{root: view…}}   typed optional
//   {"cmd":"snapshot","replica":"a","sv":"<hex>"}
//       -> {"sv":…,"update":…,"diff":…,"json":…,"pending":bool,"client":n}   all of the above at
//          once: "update" the full state, "diff" relative to sv (only when sv is given), and
//          "pending" whether structs or deletions wait for missing updates
//   {"cmd":"client","replica":"a"}                   -> {"client":n}   Yjs renews it on a clash
//   {"cmd":"destroy","replica":"a"}                  -> {"ok":true}
//
// Ops address a type by "root" and an optional "path" of map keys and array indexes below it;
// the op's kind fixes the root's type when it is new. Text positions and lengths count Unicode
// code points (Yjs counts UTF-16 units; the C++ engine counts UTF-8 bytes).
//   {"op":"map_set","root":"m","path":[…],"key":"k","value":v}      a plain value
//   {"op":"map_set","root":"m","key":"k","type":"map"|"array"|"text"} a new nested type
//   {"op":"map_delete","root":"m","key":"k"}
//   {"op":"array_insert","root":"l","index":i,"values":[v…]}  or  "type":"map"|"array"|"text"
//   {"op":"array_delete","root":"l","index":i,"length":n}
//   {"op":"text_insert","root":"t","index":i,"text":"…"}
//   {"op":"text_delete","root":"t","index":i,"length":n}
//   {"op":"text_format","root":"t","index":i,"length":n,"attributes":{"bold":true|null,…}}
//   Each text op with "utf16":true counts UTF-16 units instead, as a JS editor does; such an
//   op can split a surrogate pair (Yjs then keeps U+FFFD in place of each half).
//
// Plain values are JSON, plus tagged forms for what JSON lacks, in both directions:
// {"$bytes":"<hex>"} Uint8Array, {"$bigint":"-5"} BigInt, {"$undefined":true},
// {"$number":"NaN"|"Infinity"|"-Infinity"|"-0"}. The JSON view shows a map as an object, an
// array as an array and a text as its string; the typed view marks each shared type instead, as
// {"$map":{…}}, {"$array":[…]} or {"$text":"…"}, so that a caller can tell it from a plain value.
import * as Y from 'yjs'
import { createInterface } from 'node:readline'

// Yjs reports a client-id clash with console.log; stdout carries the protocol only.
console.log = console.error

const replicas = new Map()

const typeConstructors = { map: Y.Map, array: Y.Array, text: Y.Text }

function fromHex (hex) {
  if (typeof hex !== 'string' || !/^([0-9a-fA-F]{2})*$/.test(hex)) throw new Error('not a hex string')
  return new Uint8Array(Buffer.from(hex, 'hex'))
}

function toHex (bytes) {
  return Buffer.from(bytes).toString('hex')
}

const taggedNumbers = { NaN, Infinity, '-Infinity': -Infinity, '-0': -0 }

function decodeValue (v) {
  if (Array.isArray(v)) return v.map(decodeValue)
  if (v === null || typeof v !== 'object') return v
  const keys = Object.keys(v)
  if (keys.length === 1) {
    if (keys[0] === '$bytes') return fromHex(v.$bytes)
    if (keys[0] === '$bigint') return BigInt(v.$bigint)
    if (keys[0] === '$undefined') return undefined
    if (keys[0] === '$number') {
      if (!(v.$number in taggedNumbers)) throw new Error('unknown $number ' + v.$number)
      return taggedNumbers[v.$number]
    }
  }
  const out = {}
  for (const k of keys) out[k] = decodeValue(v[k])
  return out
}

function encodeValue (v) {
  if (v === undefined) return { $undefined: true }
  // Half of a surrogate pair (a string item's unit read alone) goes out as the U+FFFD that Yjs
  // writes for it, so that the line stays JSON that a reader can parse.
  if (typeof v === 'string') return v.toWellFormed()
  if (typeof v === 'bigint') return { $bigint: v.toString() }
  if (typeof v === 'number') {
    if (Number.isNaN(v)) return { $number: 'NaN' }
    if (v === Infinity) return { $number: 'Infinity' }
    if (v === -Infinity) return { $number: '-Infinity' }
    if (Object.is(v, -0)) return { $number: '-0' }
    return v
  }
  if (v instanceof Uint8Array) return { $bytes: toHex(v) }
  if (Array.isArray(v)) return v.map(encodeValue)
  if (v !== null && typeof v === 'object') {
    const out = {}
    for (const k of Object.keys(v)) out[k] = encodeValue(v[k])
    return out
  }
  return v
}

// The view of a type built from its children, so that plain values keep their tagged forms.
function viewOf (value, typed) {
  if (value instanceof Y.Text) return typed ? { $text: value.toString() } : value.toString()
  if (value instanceof Y.Map) {
    const out = {}
    for (const [k, child] of value.entries()) out[k] = viewOf(child, typed)
    return typed ? { $map: out } : out
  }
  if (value instanceof Y.Array) {
    const out = value.toArray().map(child => viewOf(child, typed))
    return typed ? { $array: out } : out
  }
  if (value instanceof Y.AbstractType) return value.toJSON()
  return encodeValue(value)
}

function rootsView (r, typed) {
  const json = {}
  for (const [name, kind] of r.roots) json[name] = viewOf(rootOf(r, name, kind), typed)
  return json
}

function replicaNamed (name) {
  const r = replicas.get(name)
  if (!r) throw new Error('no replica ' + JSON.stringify(name))
  return r
}

function rootOf (r, name, kind) {
  if (typeof name !== 'string') throw new Error('root must be a string')
  const known = r.roots.get(name)
  if (known && known !== kind) throw new Error(`root ${name} is a ${known}, not a ${kind}`)
  r.roots.set(name, kind)
  return r.doc.get(name, typeConstructors[kind])
}

function childOf (type, step) {
  let child
  if (type instanceof Y.Map && typeof step === 'string') child = type.get(step)
  else if (type instanceof Y.Array && Number.isInteger(step) && step >= 0 && step < type.length) child = type.get(step)
  if (!(child instanceof Y.AbstractType)) throw new Error('path step ' + JSON.stringify(step) + ' is not a nested type')
  return child
}

// The type an op edits: its root, then each path step in turn; the last must be `kind`.
function targetOf (r, op, kind) {
  const path = op.path ?? []
  if (!Array.isArray(path)) throw new Error('path must be an array')
  if (path.length === 0) return rootOf(r, op.root, kind)
  const rootKind = r.roots.get(op.root)
  if (!rootKind) throw new Error('root ' + JSON.stringify(op.root) + ' has no type yet')
  let type = rootOf(r, op.root, rootKind)
  for (const step of path) type = childOf(type, step)
  if (!(type instanceof typeConstructors[kind])) throw new Error('path does not lead to a ' + kind)
  return type
}

function newType (name) {
  const Ctor = typeConstructors[name]
  if (!Ctor) throw new Error('unknown type ' + JSON.stringify(name))
  return new Ctor()
}

function checkCount (n, what) {
  if (!Number.isInteger(n) || n < 0) throw new Error(what + ' must be a non-negative integer')
}

// UTF-16 index of code point `cp` in `s`; `cp` may equal the number of code points.
function utf16Index (s, cp, what) {
  checkCount(cp, what)
  let units = 0
  let seen = 0
  for (const ch of s) {
    if (seen === cp) return units
    units += ch.length
    seen++
  }
  if (seen === cp) return units
  throw new Error(`${what} ${cp} beyond the text's ${seen} code points`)
}

function checkRange (index, length, size) {
  checkCount(index, 'index')
  checkCount(length, 'length')
  if (index + length > size) throw new Error(`range ${index}+${length} beyond length ${size}`)
}

const opHandlers = {
  map_set (r, op) {
    const map = targetOf(r, op, 'map')
    if (typeof op.key !== 'string') throw new Error('key must be a string')
    map.set(op.key, op.type !== undefined ? newType(op.type) : decodeValue(op.value))
  },
  map_delete (r, op) {
    const map = targetOf(r, op, 'map')
    if (typeof op.key !== 'string') throw new Error('key must be a string')
    map.delete(op.key)
  },
  array_insert (r, op) {
    const array = targetOf(r, op, 'array')
    checkRange(op.index, 0, array.length)
    if (op.type !== undefined) array.insert(op.index, [newType(op.type)])
    else if (Array.isArray(op.values)) array.insert(op.index, op.values.map(decodeValue))
    else throw new Error('array_insert needs values or type')
  },
  array_delete (r, op) {
    const array = targetOf(r, op, 'array')
    checkRange(op.index, op.length, array.length)
    array.delete(op.index, op.length)
  },
  text_insert (r, op) {
    const text = targetOf(r, op, 'text')
    if (typeof op.text !== 'string') throw new Error('text must be a string')
    if (op.utf16 === true) {
      checkRange(op.index, 0, text.length)
      text.insert(op.index, op.text)
    } else {
      text.insert(utf16Index(text.toString(), op.index, 'index'), op.text)
    }
  },
  text_format (r, op) {
    const text = targetOf(r, op, 'text')
    if (op.attributes === null || typeof op.attributes !== 'object') throw new Error('attributes must be an object')
    const attributes = decodeValue(op.attributes)
    if (op.utf16 === true) {
      checkRange(op.index, op.length, text.length)
      text.format(op.index, op.length, attributes)
      return
    }
    const s = text.toString()
    checkCount(op.length, 'length')
    const from = utf16Index(s, op.index, 'index')
    const to = utf16Index(s, op.index + op.length, 'end')
    text.format(from, to - from, attributes)
  },
  text_delete (r, op) {
    const text = targetOf(r, op, 'text')
    if (op.utf16 === true) {
      checkRange(op.index, op.length, text.length)
      text.delete(op.index, op.length)
      return
    }
    const s = text.toString()
    checkCount(op.length, 'length')
    const from = utf16Index(s, op.index, 'index')
    const to = utf16Index(s, op.index + op.length, 'end')
    text.delete(from, to - from)
  }
}

function runOps (r, ops) {
  if (!Array.isArray(ops)) throw new Error('ops must be an array')
  let update = null
  const capture = u => { update = toHex(u) }
  r.doc.on('update', capture)
  try {
    r.doc.transact(() => {
      ops.forEach((op, i) => {
        const handler = opHandlers[op?.op]
        try {
          if (!handler) throw new Error('unknown op ' + JSON.stringify(op?.op))
          handler(r, op)
        } catch (e) {
          throw new Error(`op ${i}: ${e.message}`)
        }
      })
    })
  } finally {
    r.doc.off('update', capture)
  }
  return { update }
}

const commands = {
  create (req) {
    if (typeof req.replica !== 'string') throw new Error('replica must be a string')
    if (replicas.has(req.replica)) throw new Error('replica ' + JSON.stringify(req.replica) + ' exists')
    if (!Number.isSafeInteger(req.client) || req.client < 0) throw new Error('client must be a non-negative integer')
    const doc = new Y.Doc({ gc: req.gc ?? true })
    doc.clientID = req.client
    const r = { doc, roots: new Map() }
    for (const [name, kind] of Object.entries(req.roots ?? {})) {
      if (!typeConstructors[kind]) throw new Error('unknown type ' + JSON.stringify(kind))
      rootOf(r, name, kind)
    }
    replicas.set(req.replica, r)
    return { ok: true }
  },
  transact (req) {
    return runOps(replicaNamed(req.replica), req.ops)
  },
  state_vector (req) {
    return { sv: toHex(Y.encodeStateVector(replicaNamed(req.replica).doc)) }
  },
  encode (req) {
    const doc = replicaNamed(req.replica).doc
    const sv = req.sv === undefined ? undefined : fromHex(req.sv)
    return { update: toHex(Y.encodeStateAsUpdate(doc, sv)) }
  },
  apply (req) {
    Y.applyUpdate(replicaNamed(req.replica).doc, fromHex(req.update))
    return { ok: true }
  },
  json (req) {
    return { json: rootsView(replicaNamed(req.replica), req.typed === true) }
  },
  snapshot (req) {
    const r = replicaNamed(req.replica)
    const out = {
      sv: toHex(Y.encodeStateVector(r.doc)),
      update: toHex(Y.encodeStateAsUpdate(r.doc)),
      json: rootsView(r, false),
      pending: r.doc.store.pendingStructs !== null || r.doc.store.pendingDs !== null,
      client: r.doc.clientID
    }
    if (req.sv !== undefined) out.diff = toHex(Y.encodeStateAsUpdate(r.doc, fromHex(req.sv)))
    return out
  },
  client (req) {
    return { client: replicaNamed(req.replica).doc.clientID }
  },
  destroy (req) {
    replicaNamed(req.replica).doc.destroy()
    replicas.delete(req.replica)
    return { ok: true }
  }
}

function answer (line) {
  let req
  try {
    req = JSON.parse(line)
  } catch (e) {
    return { error: 'not JSON: ' + e.message }
  }
  const command = commands[req?.cmd]
  if (!command) return { error: 'unknown cmd ' + JSON.stringify(req?.cmd) }
  try {
    return command(req)
  } catch (e) {
    return { error: String(e?.message ?? e) }
  }
}

const lines = createInterface({ input: process.stdin, crlfDelay: Infinity })
lines.on('line', line => {
  if (line.trim() === '') return
  process.stdout.write(JSON.stringify(answer(line)) + '\n')
})
