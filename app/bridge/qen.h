#pragma once
// The qen:: wrappers, what the rest of the application calls: one per
// operation (init_app excepted), each failing with NativeStateError until
// NativeLib::init has succeeded and otherwise forwarding to the client.
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

namespace qen {

#define QEN_CLIENT_OP(id, name, Upper, lower, Result, params, names) Result lower params;
#include "bridge/wrapper_ops.inc"
#undef QEN_CLIENT_OP

}  // namespace qen
