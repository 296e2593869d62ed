#pragma once

#include <string>

namespace shared_data {

// The folder of the shared CRDT test data (vectors, traces): $QEN_CRDT_DATA, or the one the build was
// configured with. Kept out of the tests' own sources, so that their objects do not name the checkout's
// folder and another checkout reuses them from the compiler cache.
std::string crdtDir();

// The CRDT data kept in the tree (the golden vectors and their script, our own hostile fixtures).
std::string crdtTreeDir();

}  // namespace shared_data
