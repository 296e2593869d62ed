#pragma once

// The CRDT engine: the Yjs data model with the Yjs v1 update and state-vector
// encodings, byte for byte.
#include "crdt/any.h"
#include "crdt/doc.h"
#include "crdt/error.h"
