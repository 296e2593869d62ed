#!/usr/bin/env bash
# Prints the golden vectors again from the pinned yjs and compares them with the ones kept in the tree.
# The B4 line needs the editing trace of the shared data folder: without it the check is skipped (77),
# and fails where CI is set.
set -euo pipefail
node=$1 data=$2
here=$(dirname "${BASH_SOURCE[0]}")
if [ ! -f "$data/automerge-paper.json.gz" ]; then
  echo "the B4 trace is not in $data (set QEN_CRDT_DATA_DIR)"
  [ -n "${CI:-}" ] && exit 1
  exit 77
fi
"$node" "$here/make_golden_vectors.mjs" "$data" | diff - "$here/vectors/yjs-vectors.txt"
