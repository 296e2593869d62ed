#pragma once

// The operations of the native API, declared from the interface definition (qen_api.def): one function
// per row, with the row's name, result and arguments. The operations are defined in this folder, except
// init_app, which is the bridge's own set-up of fault reporting (native/src/wire/init_app.cpp).

#include "qen/api_types.h"

namespace qen::api {

#define QEN_OP(id, name, result, arguments) result name arguments;
#include "qen_api.def"
#undef QEN_OP

}  // namespace qen::api
