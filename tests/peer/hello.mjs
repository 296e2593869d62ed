// Proves the peer runs: one Yjs edit, its state vector printed in hex.
import * as Y from 'yjs'

const doc = new Y.Doc()
doc.clientID = 1
doc.getText('text').insert(0, 'hi')
console.log('yjs state vector ' + Buffer.from(Y.encodeStateVector(doc)).toString('hex'))
