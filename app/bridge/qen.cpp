/*
 * Expands wrapper_ops.inc into forwarding functions, each passing its arguments on to the client
 * that NativeLib holds.
 */
#include "bridge/qen.h"

#include "bridge/native_lib_api.h"

namespace qen {

#define QEN_CLIENT_OP(id, name, Upper, lower, Result, params, names) \
  Result lower params { return NativeLib::instance().api().qen##Upper names; }
#include "bridge/wrapper_ops.inc"
#undef QEN_CLIENT_OP

}  // namespace qen
