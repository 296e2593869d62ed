#pragma once
// The values that cross the message channels between the host program and
// the application code, and their binary form: one tag byte per value
// (0 null, 1 false, 2 true, 3 int, 4 float, 5 string, 6 bytes, 7 list,
// 8 map), integers and floats as 8 little-endian bytes, lengths and counts
// as unsigned LEB128, texts as UTF-8, map keys as texts.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

class MethodValue;
using MethodList = std::vector<MethodValue>;
using MethodMap = std::vector<std::pair<QString, MethodValue>>;  // in the order sent

class MethodValue {
 public:
  MethodValue() = default;
  MethodValue(std::nullptr_t) {}
  MethodValue(bool v) : data_(v) {}
  MethodValue(int v) : data_(qint64(v)) {}
  MethodValue(qint64 v) : data_(v) {}
  MethodValue(double v) : data_(v) {}
  MethodValue(QString v) : data_(std::move(v)) {}
  MethodValue(const char* v) : data_(QString::fromUtf8(v)) {}
  MethodValue(QByteArray v) : data_(std::move(v)) {}
  MethodValue(MethodList v) : data_(std::move(v)) {}
  MethodValue(MethodMap v) : data_(std::move(v)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(data_); }
  const bool* asBool() const { return std::get_if<bool>(&data_); }
  const qint64* asInt() const { return std::get_if<qint64>(&data_); }
  const double* asFloat() const { return std::get_if<double>(&data_); }
  const QString* asString() const { return std::get_if<QString>(&data_); }
  const QByteArray* asBytes() const { return std::get_if<QByteArray>(&data_); }
  const MethodList* asList() const { return std::get_if<MethodList>(&data_); }
  const MethodMap* asMap() const { return std::get_if<MethodMap>(&data_); }

  bool operator==(const MethodValue& other) const { return data_ == other.data_; }

 private:
  std::variant<std::monostate, bool, qint64, double, QString, QByteArray, MethodList, MethodMap> data_;
};

// Short, malformed or too deeply nested input.
class MethodCodecError : public std::runtime_error {
 public:
  explicit MethodCodecError(const char* what) : std::runtime_error(what) {}
};

struct MethodCall {
  QString method;
  MethodValue arguments;
};

// The error reply of a method call, or a call that had no handler.
class MethodCallError : public std::runtime_error {
 public:
  MethodCallError(QString code, QString message, MethodValue details = {})
      : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()),
        code(std::move(code)),
        message(std::move(message)),
        details(std::move(details)) {}
  QString code;
  QString message;
  MethodValue details;
};

namespace method_codec {

constexpr int kMaxDepth = 64;

QByteArray encodeValue(const MethodValue& value);
// Throws MethodCodecError; the whole input must be one value.
MethodValue decodeValue(const QByteArray& bytes);

// A call: the method name as a text, then the arguments.
QByteArray encodeCall(const MethodCall& call);
MethodCall decodeCall(const QByteArray& bytes);

// A reply: 0 and the result, or 1, the error code, message and details.
QByteArray encodeSuccess(const MethodValue& result);
QByteArray encodeError(const MethodCallError& error);
// The result, or MethodCallError for an error reply; an empty reply means
// nobody handles the channel (code "not-implemented").
MethodValue decodeReply(const QByteArray& bytes);

}  // namespace method_codec
