/*
 * Finds the test data folders; only the shared one heeds an environment variable.
 */
#include "support/shared_data.h"

#include <cstdlib>

namespace shared_data {

std::string crdtDir() {
  const char* env = std::getenv("QEN_CRDT_DATA");
  return env ? env : QEN_CRDT_DATA_DEFAULT;
}

std::string crdtTreeDir() { return QEN_CRDT_TREE_DATA; }

}  // namespace shared_data
