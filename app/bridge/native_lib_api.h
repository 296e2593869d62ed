#pragma once
// NativeLibApi: one method per operation that the application calls, each
// encoding its arguments, running the call path with the operation's
// function id and decoding its result. The methods are expanded from the
// interface definition (bridge/client_ops.inc is generated from it).
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>
#include <tuple>

#include "bridge/native_lib.h"

class NativeLibApi {
 public:
  virtual ~NativeLibApi() = default;

#define QEN_CLIENT_OP(id, name, Upper, lower, Result, params, names) virtual Result qen##Upper params = 0;
#include "bridge/client_ops.inc"
#undef QEN_CLIENT_OP
};

// Binds the client to the opened library.
class NativeLibApiImplPlatform {
 public:
  explicit NativeLibApiImplPlatform(std::shared_ptr<NativeBinding> binding) : binding_(std::move(binding)) {}

 protected:
  NativeBinding& binding() const { return *binding_; }

 private:
  std::shared_ptr<NativeBinding> binding_;
};

class NativeLibApiImpl : public NativeLibApi, private NativeLibApiImplPlatform {
 public:
  explicit NativeLibApiImpl(std::shared_ptr<NativeBinding> binding);

#define QEN_CLIENT_OP(id, name, Upper, lower, Result, params, names) Result qen##Upper params override;
#include "bridge/client_ops.inc"
#undef QEN_CLIENT_OP

  // Argument encoders (little-endian; lengths as u32).
  static void sse_encode_String(const QString& text, ArgBuffer& out);
  static void sse_encode_list_prim_u_8_strict(const QByteArray& bytes, ArgBuffer& out);
  static void sse_encode_bool(bool value, ArgBuffer& out);
  static void sse_encode_u_32(qint64 value, ArgBuffer& out);
  static void sse_encode_f_64(double value, ArgBuffer& out);
  static void sse_encode_list_prim_u_8_loose(const QByteArray& bytes, ArgBuffer& out);
  static void sse_encode_list_prim_u_32_loose(const QList<qint64>& values, ArgBuffer& out);
  static void sse_encode_list_String(const QStringList& texts, ArgBuffer& out);

  // Result decoders; each copies what it returns out of the buffer.
  static void sse_decode_unit(ResultReader& in);
  static qint32 sse_decode_i_32(ResultReader& in);
  static bool sse_decode_bool(ResultReader& in);
  static qint64 sse_decode_u_32(ResultReader& in);
  static double sse_decode_f_64(ResultReader& in);
  static QByteArray sse_decode_list_prim_u_8_strict(ResultReader& in);
  static QString sse_decode_String(ResultReader& in);
  static std::optional<QString> sse_decode_opt_String(ResultReader& in);
  static std::optional<QByteArray> sse_decode_opt_list_prim_u_8_strict(ResultReader& in);
  static QStringList sse_decode_list_String(ResultReader& in);

 private:
  template <typename Result, typename... Args>
  Result call(int32_t funcId, const std::tuple<Args...>& args);
};
