// The exported C entry points of qenlib.

#include "qen_content_hash.h"
#include "qenlib.h"
#include "wire/operations.h"

extern "C" {

int32_t bridge_content_hash(void) { return qen::kContentHash; }

}  // extern "C"
