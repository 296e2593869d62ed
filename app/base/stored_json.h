#pragma once
// The one writer of stored JSON (members in the order they are written, the
// number forms of stored values) and a lenient reader that keeps the order of
// object members and never throws.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace stored_json {

// ---- writing ----

class Value;

// The JSON string literal of text, quotes included. Escapes as JSON.stringify
// does: quote, backslash, control characters and unpaired surrogates.
QString quote(QStringView text);

// Shortest text that reads back as the same double; exponent form below 1e-6
// and from 1e21 ("1e-7", "1e+21"). NaN and the infinities, which JSON cannot
// hold, are written as null.
QString number(double value);
// The same with ".0" on whole numbers in the plain range (339 gives "339.0").
QString numberPointZero(double value);
// As numberPointZero, but a negative zero keeps its sign ("-0.0").
QString signedNumberPointZero(double value);
// The value of its fixed-point text with the given number of decimals (0 to
// 9): the exact binary value rounded, halves away from zero, read back.
double roundTo(double value, int decimals);
// "#" and six lower-case hex digits of a 0xRRGGBB value (alpha ignored).
QString colorHex(quint32 rgb);

// Builds one compact JSON text (no whitespace). Objects keep their members
// in the order they are written; the caller writes a key before each member.
class Writer {
 public:
  Writer& beginObject();
  Writer& endObject();
  Writer& beginArray();
  Writer& endArray();
  Writer& key(QStringView name);
  Writer& string(QStringView text);
  Writer& integer(qint64 value);
  Writer& number(double value);
  Writer& numberPointZero(double value);
  Writer& signedNumberPointZero(double value);
  Writer& boolean(bool value);
  Writer& null();
  // An already encoded JSON value, written as it is.
  Writer& raw(QStringView json);
  // A value read by parse, written back with its members in their order.
  Writer& value(const Value& value);

  const QString& text() const { return out_; }

 private:
  void beforeValue();

  QString out_;
  std::vector<bool> first_;  // per open container: no member written yet
  bool afterKey_ = false;
};

// The JSON text of one value read by parse, its members in their order.
QString jsonText(const Value& value);

// ---- reading ----

class Value;
using Member = std::pair<QString, Value>;
using Array = std::vector<Value>;
using Object = std::vector<Member>;  // in the order of the text

class Value {
 public:
  Value() = default;
  explicit Value(bool v) : data_(v) {}
  explicit Value(double v) : data_(v) {}
  explicit Value(QString v) : data_(std::move(v)) {}
  explicit Value(Array v) : data_(std::move(v)) {}
  explicit Value(Object v) : data_(std::move(v)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(data_); }
  const bool* asBool() const { return std::get_if<bool>(&data_); }
  const double* asNumber() const { return std::get_if<double>(&data_); }
  const QString* asString() const { return std::get_if<QString>(&data_); }
  const Array* asArray() const { return std::get_if<Array>(&data_); }
  const Object* asObject() const { return std::get_if<Object>(&data_); }

  // The value of the member named name, when this is an object; of the last
  // one when the name repeats, as JSON.parse reads it.
  const Value* member(QStringView name) const;

 private:
  std::variant<std::monostate, bool, double, QString, Array, Object> data_;
};

// The value of the member named name in an object's members; of the last
// one when the name repeats. nullptr when absent.
const Value* memberOf(const Object& members, QStringView name);
// Replaces the value of every member named name, or appends the member.
void setMember(Object& members, const QString& name, Value value);

// Parses one JSON text (surrounding whitespace allowed); none when it is not
// valid JSON or nests deeper than the limit.
std::optional<Value> parse(QStringView text);

// Reads the members of one stored object: an absent or null member reads as
// none; one of another type reads as none and marks the read as failed.
class MemberReader {
 public:
  explicit MemberReader(const Object& members) : members_(members) {}

  std::optional<QString> text(QStringView name);
  std::optional<double> number(QStringView name);
  // A number cut toward zero and held inside qint64: another device may store any number.
  std::optional<qint64> integer(QStringView name);
  // True only for the value true; anything else is false and not a failure.
  bool isTrue(QStringView name) const;
  bool has(QStringView name) const { return present(name) != nullptr; }
  bool failed() const { return failed_; }

 private:
  const Value* present(QStringView name) const;

  const Object& members_;
  bool failed_ = false;
};

// Lenient reads: the fallback when the value is absent or of another kind.
QString stringOr(const Value* value, const QString& fallback = {});
double numberOr(const Value* value, double fallback);
bool boolOr(const Value* value, bool fallback);
// The texts of an array, its other items skipped; empty when it is absent or no array.
QStringList stringItems(const Value* value);
// The text of the member named name; empty when it is absent or not a text.
QString memberText(const Value& object, QStringView name);
// A value where text is expected: a text as it is, any other value as its JSON text; empty when it is
// absent or null.
QString textForm(const Value* value);

}  // namespace stored_json
