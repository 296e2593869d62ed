/*
 * Turns the C++ arguments of each operation into the little-endian bytes the library takes, and
 * its result bytes back into Qt values. The operation methods expanded from client_ops.inc give
 * call() their function id and a tuple of their parameters. call() then runs NativeBinding::call
 * with two callbacks: one appends the arguments through the encodeArgument overloads, the other
 * picks a decoder by the result type. The bytes carry no type tags or padding, so the order and
 * widths written here must agree with what the library reads. Nothing is kept between calls.
 */
#include "bridge/native_lib_api.h"

#include <QtCore/QHash>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "base/utf8.h"
#include "bridge/bridge_errors.h"
#include "bridge/result_texts.h"

namespace {

// Shifts rather than copying memory, so the host's byte order does not matter: 0x01020304 in 4
// bytes goes out as 04 03 02 01. The count must not exceed the 8 bytes of raw.
void writeLittleEndian(ArgBuffer& out, quint64 value, int bytes) {
  uint8_t raw[8];
  for (int i = 0; i < bytes; ++i) raw[i] = uint8_t(value >> (8 * i));
  out.write(raw, bytes);
}

// The cast to quint64 comes before the shift, since shifting a promoted int by 32 or more bits
// would be undefined.
quint64 readLittleEndian(ResultReader& in, int bytes) {
  const uint8_t* raw = in.take(bytes);
  quint64 value = 0;
  for (int i = 0; i < bytes; ++i) value |= quint64(raw[i]) << (8 * i);
  return value;
}

// The bound is the signed maximum, 2147483647, although four bytes could carry more: the decoders
// here read lengths as signed and refuse negative ones.
void encodeLength(qsizetype length, ArgBuffer& out) {
  if (length > std::numeric_limits<qint32>::max())
    throw std::length_error("argument longer than a 32-bit length can carry");
  writeLittleEndian(out, quint64(length), 4);
}

// The encoder of each argument type.
void encodeArgument(const QString& value, ArgBuffer& out) { NativeLibApiImpl::sse_encode_String(value, out); }
// Operation parameters need exactly the types of these overloads. A plain int fits bool, qint64
// and double equally well and does not compile, while a const char* would pick bool over QString.
void encodeArgument(bool value, ArgBuffer& out) { NativeLibApiImpl::sse_encode_bool(value, out); }
void encodeArgument(qint64 value, ArgBuffer& out) { NativeLibApiImpl::sse_encode_u_32(value, out); }
void encodeArgument(double value, ArgBuffer& out) { NativeLibApiImpl::sse_encode_f_64(value, out); }
void encodeArgument(const QByteArray& value, ArgBuffer& out) {
  NativeLibApiImpl::sse_encode_list_prim_u_8_loose(value, out);
}
void encodeArgument(const QList<qint64>& value, ArgBuffer& out) {
  NativeLibApiImpl::sse_encode_list_prim_u_32_loose(value, out);
}
void encodeArgument(const QStringList& value, ArgBuffer& out) {
  NativeLibApiImpl::sse_encode_list_String(value, out);
}

// The decoder of each result type.
template <typename Result>
Result decodeResult(ResultReader& in) {
  // Chosen at compile time from the exact result type, so qint64 stands for an unsigned 32-bit
  // value on the wire. The sizeof in the last branch depends on Result, which makes the assertion
  // fire only for a type with no branch.
  if constexpr (std::is_void_v<Result>)
    NativeLibApiImpl::sse_decode_unit(in);
  else if constexpr (std::is_same_v<Result, QString>)
    return NativeLibApiImpl::sse_decode_String(in);
  else if constexpr (std::is_same_v<Result, std::optional<QString>>)
    return NativeLibApiImpl::sse_decode_opt_String(in);
  else if constexpr (std::is_same_v<Result, bool>)
    return NativeLibApiImpl::sse_decode_bool(in);
  else if constexpr (std::is_same_v<Result, qint64>)
    return NativeLibApiImpl::sse_decode_u_32(in);
  else if constexpr (std::is_same_v<Result, double>)
    return NativeLibApiImpl::sse_decode_f_64(in);
  else if constexpr (std::is_same_v<Result, QByteArray>)
    return NativeLibApiImpl::sse_decode_list_prim_u_8_strict(in);
  else if constexpr (std::is_same_v<Result, std::optional<QByteArray>>)
    return NativeLibApiImpl::sse_decode_opt_list_prim_u_8_strict(in);
  else if constexpr (std::is_same_v<Result, QStringList>)
    return NativeLibApiImpl::sse_decode_list_String(in);
  else
    static_assert(!sizeof(Result), "no decoder for this result type");
}

// The bytes of the next text, read in place: a list of many texts makes no copy of each.
QByteArrayView textBytes(ResultReader& in) {
  // The view returned points into the result buffer, which is freed once decoding ends, so it must
  // become a QString before then.
  const qint32 length = NativeLibApiImpl::sse_decode_i_32(in);
  if (length < 0) throw NativeDecodeError(QStringLiteral("negative byte count %1").arg(length));
  return QByteArrayView(in.take(length), length);
}

}  // namespace

NativeLibApiImpl::NativeLibApiImpl(std::shared_ptr<NativeBinding> binding)
    : NativeLibApiImplPlatform(std::move(binding)) {}

template <typename Result, typename... Args>
Result NativeLibApiImpl::call(int32_t funcId, const std::tuple<Args...>& args) {
  // The tuple holds references to the operation's parameters; they stay valid because the call is
  // synchronous. The comma fold encodes from left to right, which keeps the parameters in their
  // declared order.
  return binding().call(
      funcId,
      [&args](ArgBuffer& out) {
        std::apply([&out](const auto&... arg) { (encodeArgument(arg, out), ...); }, args);
      },
      [](ResultReader& in) { return decodeResult<Result>(in); });
}

#define QEN_CLIENT_OP(id, name, Upper, lower, Result, params, names) \
  Result NativeLibApiImpl::qen##Upper params { return call<Result>(id, std::forward_as_tuple names); }
#include "bridge/client_ops.inc"
#undef QEN_CLIENT_OP

// The length sent counts UTF-8 bytes, not QString units: "é" goes out as length 2 followed by C3
// A9.
void NativeLibApiImpl::sse_encode_String(const QString& text, ArgBuffer& out) {
  sse_encode_list_prim_u_8_strict(utf8::encode(text), out);
}

void NativeLibApiImpl::sse_encode_list_prim_u_8_strict(const QByteArray& bytes, ArgBuffer& out) {
  encodeLength(bytes.size(), out);
  out.write(bytes.constData(), bytes.size());
}

void NativeLibApiImpl::sse_encode_bool(bool value, ArgBuffer& out) {
  const uint8_t byte = value ? 1 : 0;
  out.write(&byte, 1);
}

// Values belong in 0 to 4294967295; the mask keeps the low 32 bits, so 4294967296 would go out as
// 0.
void NativeLibApiImpl::sse_encode_u_32(qint64 value, ArgBuffer& out) {
  writeLittleEndian(out, quint64(value) & 0xFFFFFFFFu, 4);
}

// Copies the bit pattern, so NaN payloads and negative zero are kept.
void NativeLibApiImpl::sse_encode_f_64(double value, ArgBuffer& out) {
  quint64 bits;
  std::memcpy(&bits, &value, sizeof bits);
  writeLittleEndian(out, bits, 8);
}

void NativeLibApiImpl::sse_encode_list_prim_u_8_loose(const QByteArray& bytes, ArgBuffer& out) {
  sse_encode_list_prim_u_8_strict(bytes, out);
}

// The prefix counts elements, not bytes: two values take 4 + 2 * 4 = 12 bytes.
void NativeLibApiImpl::sse_encode_list_prim_u_32_loose(const QList<qint64>& values, ArgBuffer& out) {
  encodeLength(values.size(), out);
  for (const qint64 value : values) sse_encode_u_32(value, out);
}

// Each text carries its own length after the list count: "a" and "bc" take 4 + 5 + 6 = 15 bytes.
void NativeLibApiImpl::sse_encode_list_String(const QStringList& texts, ArgBuffer& out) {
  encodeLength(texts.size(), out);
  for (const QString& text : texts) sse_encode_String(text, out);
}

void NativeLibApiImpl::sse_decode_unit(ResultReader&) {}

// Going through quint32 turns FF FF FF FF into -1, which is how the length checks come to see a
// negative count.
qint32 NativeLibApiImpl::sse_decode_i_32(ResultReader& in) {
  return qint32(quint32(readLittleEndian(in, 4)));
}

bool NativeLibApiImpl::sse_decode_bool(ResultReader& in) { return in.byte() != 0; }

qint64 NativeLibApiImpl::sse_decode_u_32(ResultReader& in) { return qint64(readLittleEndian(in, 4)); }

double NativeLibApiImpl::sse_decode_f_64(ResultReader& in) {
  const quint64 bits = readLittleEndian(in, 8);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Makes a deep copy, because the buffer does not outlive the call.
QByteArray NativeLibApiImpl::sse_decode_list_prim_u_8_strict(ResultReader& in) {
  const qint32 length = sse_decode_i_32(in);
  if (length < 0) throw NativeDecodeError(QStringLiteral("negative byte count %1").arg(length));
  const uint8_t* bytes = in.take(length);
  return QByteArray(reinterpret_cast<const char*>(bytes), length);
}

QString NativeLibApiImpl::sse_decode_String(ResultReader& in) { return resultText(textBytes(in)); }

// A zero flag byte ends the value with no length after it. An absent text (00) thus differs from
// an empty one (01 00 00 00 00).
std::optional<QString> NativeLibApiImpl::sse_decode_opt_String(ResultReader& in) {
  if (!sse_decode_bool(in)) return std::nullopt;
  return sse_decode_String(in);
}

std::optional<QByteArray> NativeLibApiImpl::sse_decode_opt_list_prim_u_8_strict(ResultReader& in) {
  if (!sse_decode_bool(in)) return std::nullopt;
  return sse_decode_list_prim_u_8_strict(in);
}

QStringList NativeLibApiImpl::sse_decode_list_String(ResultReader& in) {
  const qint32 count = sse_decode_i_32(in);
  if (count < 0) throw NativeDecodeError(QStringLiteral("negative list count %1").arg(count));
  QStringList texts;
  // Every text takes at least its 4-byte length: a count the bytes cannot hold reserves no more.
  texts.reserve(std::min<qsizetype>(count, in.remaining() / 4));
  // Field names, flags and short values repeat from row to row: each is decoded once and shared.
  RecentTexts recent;
  // The slots of recent hold views into the result buffer, so it lives only as long as this
  // decoding. A count larger than the data fails at the first read past the end.
  for (qint32 i = 0; i < count; ++i) texts.push_back(recent.text(textBytes(in)));
  return texts;
}
