/*
 * Turns JSON text into a tree of values and back. Parser walks the text with one cursor, and the
 * first error ends the whole parse with no value. Writer appends to one string and places the
 * commas itself, which works only if begin and end calls pair up and each key is followed by one
 * value. Objects keep their members in text order, duplicates included, and lookups take the last
 * one. The "Or" helpers treat a wrong type as missing, while MemberReader also records it as a
 * failure.
 */
#include "base/stored_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace stored_json {

namespace {

// The outermost value is at depth 0. One at depth 512 still parses and one at 513 fails the parse,
// which bounds the recursion.
constexpr int kMaxDepth = 512;

// Indexed by the number of decimals, so roundTo takes 0 to 9. Each entry is exact as a double,
// which its rounding relies on.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

void appendHex4(QString& out, char16_t unit) {
  static const char digits[] = "0123456789abcdef";
  out += QLatin1String("\\u");
  for (int shift = 12; shift >= 0; shift -= 4) out += QLatin1Char(digits[(unit >> shift) & 0xF]);
}

// The JavaScript Number-to-String form of a finite, non-zero magnitude.
QString formatMagnitude(double magnitude) {
  char buf[64];
  // Without a precision, to_chars gives the fewest digits that read back as the same double:
  // 1234.5 becomes 1.2345e+03.
  const auto result = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  const std::string_view sci(buf, result.ptr - buf);
  const auto ePos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, ePos))
    if (c != '.') digits += c;
  int exponent = 0;
  const auto expText = sci.substr(ePos + 1);
  // from_chars accepts a minus but no plus, so a plus is stepped over.
  std::from_chars(expText.data() + (expText[0] == '+' ? 1 : 0), expText.data() + expText.size(), exponent);
  const int k = int(digits.size());
  // n is where the decimal point falls, counted from the start of the digits. For 1234.5 the
  // digits are 12345, k is 5 and n is 4, which gives 1234.5 again.
  const int n = exponent + 1;
  std::string out;
  if (k <= n && n <= 21) {
    out = digits + std::string(n - k, '0');
  } else if (0 < n && n <= 21) {
    out = digits.substr(0, n) + "." + digits.substr(n);
  } else if (-6 < n && n <= 0) {
    // 1.5e-5 has n = -4 and becomes 0.000015. From n = -6 down the exponent form takes over, so
    // 1e-7 stays 1e-7.
    out = "0." + std::string(-n, '0') + digits;
  } else {
    out = digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += (n - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(n - 1));
  }
  return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

// Roughly the decimal exponent of a valid JSON number literal: positive for
// large magnitudes, zero or below for small ones.
long decimalMagnitude(const QByteArray& literal) {
  long magnitude = 0;
  qsizetype i = literal.startsWith('-') ? 1 : 0;
  bool leading = true;
  for (; i < literal.size() && literal[i] != '.' && literal[i] != 'e' && literal[i] != 'E'; ++i) {
    if (leading && literal[i] == '0') continue;
    leading = false;
    ++magnitude;
  }
  // Zeros after the point count down only while no other digit has been seen: 0.001 gives -2, and
  // 12.001 stays at 2.
  if (i < literal.size() && literal[i] == '.') {
    for (++i; i < literal.size() && literal[i] != 'e' && literal[i] != 'E'; ++i) {
      if (!leading) continue;
      if (literal[i] != '0')
        leading = false;
      else
        --magnitude;
    }
  }
  if (i < literal.size()) {
    const long exponent = std::strtol(literal.constData() + i + 1, nullptr, 10);
    // The clamp keeps the sum from overflowing when the literal has an absurdly long exponent.
    magnitude += std::clamp(exponent, -1'000'000'000L, 1'000'000'000L);
  }
  return magnitude;
}

// Each parse method starts with the cursor on the first character of its item and, on success,
// leaves it just behind the last. After a failure the cursor is not put back, so the failure must
// be passed up.
class Parser {
 public:
  explicit Parser(QStringView text) : text_(text) {}

  std::optional<Value> document() {
    auto value = parseValue(0);
    skipSpace();
    // Anything but white space behind the value refuses the whole text.
    if (!value || pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  std::optional<Value> parseValue(int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    skipSpace();
    if (pos_ >= text_.size()) return std::nullopt;
    const char16_t c = text_[pos_].unicode();
    if (c == '{') return parseObject(depth);
    if (c == '[') return parseArray(depth);
    if (c == '"') {
      auto text = parseString();
      if (!text) return std::nullopt;
      return Value(std::move(*text));
    }
    if (consumeWord(u"true")) return Value(true);
    if (consumeWord(u"false")) return Value(false);
    if (consumeWord(u"null")) return Value();
    // Every other character ends up here, so a stray one, such as a closing bracket after a comma,
    // fails for want of a digit.
    return parseNumber();
  }

  std::optional<Value> parseObject(int depth) {
    ++pos_;
    Object members;
    skipSpace();
    // An empty object is accepted only here, before the first member. After a comma a name must
    // follow, so {"a":1,} is refused.
    if (consume('}')) return Value(std::move(members));
    while (true) {
      skipSpace();
      if (pos_ >= text_.size() || text_[pos_] != u'"') return std::nullopt;
      auto name = parseString();
      if (!name) return std::nullopt;
      skipSpace();
      if (!consume(':')) return std::nullopt;
      auto value = parseValue(depth + 1);
      if (!value) return std::nullopt;
      // A repeated name is kept as a further member; memberOf settles which one counts.
      members.emplace_back(std::move(*name), std::move(*value));
      skipSpace();
      if (consume('}')) return Value(std::move(members));
      if (!consume(',')) return std::nullopt;
    }
  }

  std::optional<Value> parseArray(int depth) {
    ++pos_;
    Array items;
    skipSpace();
    if (consume(']')) return Value(std::move(items));
    while (true) {
      auto value = parseValue(depth + 1);
      if (!value) return std::nullopt;
      items.push_back(std::move(*value));
      skipSpace();
      if (consume(']')) return Value(std::move(items));
      if (!consume(',')) return std::nullopt;
    }
  }

  std::optional<QString> parseString() {
    ++pos_;
    QString out;
    while (pos_ < text_.size()) {
      const char16_t c = text_[pos_++].unicode();
      if (c == '"') return out;
      // Control characters must be escaped within a string, so a raw line break or tab is an
      // error.
      if (c < 0x20) return std::nullopt;
      if (c != '\\') {
        out += QChar(c);
        continue;
      }
      if (pos_ >= text_.size()) return std::nullopt;
      const char16_t e = text_[pos_++].unicode();
      switch (e) {
        case '"':
          out += u'"';
          break;
        case '\\':
          out += u'\\';
          break;
        case '/':
          out += u'/';
          break;
        case 'b':
          out += u'\b';
          break;
        case 'f':
          out += u'\f';
          break;
        case 'n':
          out += u'\n';
          break;
        case 'r':
          out += u'\r';
          break;
        case 't':
          out += u'\t';
          break;
        case 'u': {
          const auto unit = parseHex4();
          if (!unit) return std::nullopt;
          // Each escape adds one UTF-16 unit. Two in a row can form a surrogate pair, and an
          // unpaired one is kept, to be escaped again by appendQuoted.
          out += QChar(*unit);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::optional<char16_t> parseHex4() {
    if (pos_ + 4 > text_.size()) return std::nullopt;
    char16_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char16_t c = text_[pos_++].unicode();
      int v;
      if (c >= '0' && c <= '9')
        v = c - '0';
      else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
      else
        return std::nullopt;
      // For 00e9 the unit goes 0, 0, 14, then 14 * 16 + 9 = 233.
      unit = char16_t(unit * 16 + v);
    }
    return unit;
  }

  std::optional<Value> parseNumber() {
    const qsizetype start = pos_;
    consume('-');
    // Nothing more is read after a leading zero, so in 01 the 1 is left over and the caller
    // refuses it.
    if (consume('0')) {
    } else if (!digits()) {
      return std::nullopt;
    }
    if (consume('.') && !digits()) return std::nullopt;
    if (consume('e') || consume('E')) {
      if (!consume('+')) consume('-');
      if (!digits()) return std::nullopt;
    }
    const QByteArray latin = text_.sliced(start, pos_ - start).toLatin1();
    double value = 0;
    const auto result = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    // Literals beyond the range of a double read as JSON.parse reads
    // them: the infinities when too large, zero when too small.
    if (result.ec == std::errc::result_out_of_range) {
      // 1e400 has magnitude 401 and reads as infinity; 1e-400 has -399 and reads as zero. The sign
      // is put back afterwards, so a tiny negative literal becomes negative zero.
      value = decimalMagnitude(latin) > 0 ? HUGE_VAL : 0.0;
      if (latin.startsWith('-')) value = -value;
    } else if (result.ec != std::errc()) {
      return std::nullopt;
    }
    return Value(value);
  }

  bool digits() {
    const qsizetype start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= u'0' && text_[pos_] <= u'9') ++pos_;
    return pos_ > start;
  }

  bool consume(char c) {
    if (pos_ < text_.size() && text_[pos_] == QLatin1Char(c)) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool consumeWord(QStringView word) {
    // Only the start is compared: truex yields true here, and the x left over fails the caller.
    if (!text_.sliced(pos_).startsWith(word)) return false;
    pos_ += word.size();
    return true;
  }

  void skipSpace() {
    while (pos_ < text_.size()) {
      const char16_t c = text_[pos_].unicode();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  QStringView text_;
  qsizetype pos_ = 0;
};

}  // namespace

namespace {

// Whether a character must be escaped or looked at with its neighbour.
bool needsCare(char16_t c) { return c < 0x20 || c == u'"' || c == u'\\' || QChar::isSurrogate(c); }

// Below 2^53 a whole number is exact, and its shortest form is its digits.
bool isExactWhole(double value) {
  // NaN and the infinities fail the first comparison, so a value that passes can be cast to
  // qint64.
  return std::fabs(value) < 9007199254740992.0 && value == std::trunc(value);
}

// Appends the digits of value without a temporary string.
void appendInteger(QString& out, qint64 value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out += QLatin1StringView(digits, end - digits);
}

// Appends the JSON string literal of text to out.
void appendQuoted(QString& out, QStringView text) {
  // Most texts need no escape: one append of the whole text.
  if (std::none_of(text.begin(), text.end(), [](QChar c) { return needsCare(c.unicode()); })) {
    out += u'"';
    out += text;
    out += u'"';
    return;
  }
  out += u'"';
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    // The cases with a short escape continue with the next character of the text; the rest break
    // out to the checks below.
    switch (c) {
      case '"':
        out += QLatin1String("\\\"");
        continue;
      case '\\':
        out += QLatin1String("\\\\");
        continue;
      case '\b':
        out += QLatin1String("\\b");
        continue;
      case '\f':
        out += QLatin1String("\\f");
        continue;
      case '\n':
        out += QLatin1String("\\n");
        continue;
      case '\r':
        out += QLatin1String("\\r");
        continue;
      case '\t':
        out += QLatin1String("\\t");
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      appendHex4(out, c);
    } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += QChar(c);
      // The low half is taken along with the high one; otherwise the next round would see it as
      // unpaired and escape it.
      out += text[++i];
    } else if (QChar::isSurrogate(c)) {
      appendHex4(out, c);  // unpaired: UTF-8 could not carry it
    } else {
      out += QChar(c);
    }
  }
  out += u'"';
}

}  // namespace

QString quote(QStringView text) {
  QString out;
  out.reserve(text.size() + 2);
  appendQuoted(out, text);
  return out;
}

QString number(double value) {
  // JSON has no form for NaN or the infinities, so a literal such as 1e400, read as infinity, is
  // written back as null.
  if (!std::isfinite(value)) return QStringLiteral("null");
  // Negative zero loses its sign here; signedNumberPointZero is the form that keeps it.
  if (value == 0) return QStringLiteral("0");
  if (isExactWhole(value)) return QString::number(qint64(value));
  const QString magnitude = formatMagnitude(std::fabs(value));
  return value < 0 ? u'-' + magnitude : magnitude;
}

QString numberPointZero(double value) {
  QString text = number(value);
  // 3 becomes 3.0, while 1e+21 stays as it is. The finite check keeps null from becoming null.0.
  if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e')) text += QLatin1String(".0");
  return text;
}

QString signedNumberPointZero(double value) {
  if (value == 0 && std::signbit(value)) return QStringLiteral("-0.0");
  return numberPointZero(value);
}

// Rounds to the given decimals, with exact halves going away from zero. The quick path handles
// values clearly off a half; the others are decided by their exact decimal digits.
double roundTo(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  const double scale = kPowersOfTen[decimals];
  const double scaled = value * scale;
  // The product is off by at most half a unit in its last place, so unless
  // it lies that close to a half its nearest whole number is the exact one,
  // and dividing two exact doubles gives the correctly rounded decimal.
  if (std::fabs(scaled) < 4503599627370496.0) {
    const double floor = std::floor(scaled);
    // How far the scaled value lies from the half between its two whole neighbours. For 1.005 at
    // two decimals the product is so close to 100.5 that the quick path is left, and the exact
    // digits, slightly below 1.005, give 1.
    const double distance = std::fabs(scaled - floor - 0.5);
    if (distance > 4 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(scaled))) {
      const double whole = scaled - floor < 0.5 ? floor : floor + 1;
      // Keeps the sign when the result is zero: -0.04 at one decimal gives negative zero.
      return std::copysign(whole / scale, value);
    }
  }
  // Near a half: the exact decimal digits decide. A value lies exactly on a
  // half only when value * 2^(decimals + 1) is an odd whole number; the
  // fixed-point text breaks such ties to even, so step it off the tie first.
  const double doubled = std::ldexp(value, decimals + 1);
  double exact = value;
  // 0.125 at two decimals doubles to 0.125 * 8 = 1, an odd whole number and so a tie. One step
  // away from zero makes the text 0.13, where ties to even would give 0.12.
  if (std::fabs(doubled) < 9007199254740992.0 && doubled == std::trunc(doubled) &&
      std::fmod(doubled, 2.0) != 0)
    exact = std::nextafter(value, value < 0 ? -HUGE_VAL : HUGE_VAL);
  // Room for the 309 whole digits of the largest double, a sign, a point and nine decimals.
  char text[400];
  const auto end = std::to_chars(text, text + sizeof text, exact, std::chars_format::fixed, decimals).ptr;
  double rounded = value;
  std::from_chars(text, end, rounded);
  return rounded;
}

QString colorHex(quint32 rgb) {
  // The mask drops the top eight bits, which would make the text longer than six digits:
  // 0xff00ab12 becomes #00ab12.
  return u'#' + QStringLiteral("%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

Writer& Writer::beginObject() {
  beforeValue();
  out_ += u'{';
  // One entry per open container, true until something is written into it. The matching end call
  // removes it, so an end without a begin would pop an empty stack.
  first_.push_back(true);
  return *this;
}

Writer& Writer::endObject() {
  out_ += u'}';
  first_.pop_back();
  return *this;
}

Writer& Writer::beginArray() {
  beforeValue();
  out_ += u'[';
  first_.push_back(true);
  return *this;
}

Writer& Writer::endArray() {
  out_ += u']';
  first_.pop_back();
  return *this;
}

Writer& Writer::key(QStringView name) {
  // The comma goes before the key; afterKey_ then tells the value that follows not to add one.
  beforeValue();
  appendQuoted(out_, name);
  out_ += u':';
  afterKey_ = true;
  return *this;
}

Writer& Writer::string(QStringView text) {
  beforeValue();
  appendQuoted(out_, text);
  return *this;
}

Writer& Writer::integer(qint64 value) {
  beforeValue();
  appendInteger(out_, value);
  return *this;
}

Writer& Writer::number(double value) {
  beforeValue();
  if (value != 0 && isExactWhole(value)) {
    appendInteger(out_, qint64(value));
  } else {
    out_ += stored_json::number(value);
  }
  return *this;
}

Writer& Writer::numberPointZero(double value) {
  beforeValue();
  out_ += stored_json::numberPointZero(value);
  return *this;
}

Writer& Writer::signedNumberPointZero(double value) {
  beforeValue();
  out_ += stored_json::signedNumberPointZero(value);
  return *this;
}

Writer& Writer::boolean(bool value) {
  beforeValue();
  out_ += value ? QLatin1String("true") : QLatin1String("false");
  return *this;
}

Writer& Writer::null() {
  beforeValue();
  out_ += QLatin1String("null");
  return *this;
}

// Adds the text unchecked and unescaped. It must be exactly one complete JSON value, because the
// comma handling counts it as one.
Writer& Writer::raw(QStringView json) {
  beforeValue();
  out_ += json;
  return *this;
}

QString jsonText(const Value& value) {
  Writer writer;
  writer.value(value);
  return writer.text();
}

Writer& Writer::value(const Value& value) {
  if (const bool* flag = value.asBool()) return boolean(*flag);
  // The local names hide the methods of the same name, hence the calls through this.
  if (const double* number = value.asNumber()) return this->number(*number);
  if (const QString* text = value.asString()) return string(*text);
  if (const Array* items = value.asArray()) {
    beginArray();
    for (const Value& item : *items) this->value(item);
    return endArray();
  }
  if (const Object* members = value.asObject()) {
    beginObject();
    for (const auto& [name, member] : *members) key(name).value(member);
    return endObject();
  }
  return null();
}

// Runs before every key and value. In {"a":1,"b":2} the key a finds the entry true and clears it,
// 1 only resets afterKey_, and b finds the entry false and adds the comma.
void Writer::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // Outside any container there is no comma, so a second top-level value would run into the first.
  if (first_.empty()) return;
  if (!first_.back()) out_ += u',';
  first_.back() = false;
}

const Value* Value::member(QStringView name) const {
  const Object* members = asObject();
  return members ? memberOf(*members, name) : nullptr;
}

const Value* memberOf(const Object& members, QStringView name) {
  // Searched from the back, so the last of several equal names wins, as in JSON.parse. The pointer
  // leads into members and is good only while they stay unchanged.
  for (auto it = members.rbegin(); it != members.rend(); ++it)
    if (it->first == name) return &it->second;
  return nullptr;
}

void setMember(Object& members, const QString& name, Value value) {
  bool found = false;
  for (auto& member : members) {
    if (member.first != name) continue;
    // Every duplicate gets the value, so it is copied rather than moved, and an existing member
    // keeps its place.
    member.second = value;
    found = true;
  }
  if (!found) members.emplace_back(name, std::move(value));
}

std::optional<Value> parse(QStringView text) { return Parser(text).document(); }

QString stringOr(const Value* value, const QString& fallback) {
  const QString* text = value ? value->asString() : nullptr;
  return text ? *text : fallback;
}

QStringList stringItems(const Value* value) {
  QStringList out;
  if (!value || !value->asArray()) return out;
  for (const Value& item : *value->asArray()) {
    // Other types are skipped, so positions can shift: ["a",1,"b"] gives a and b.
    if (const QString* text = item.asString()) out.push_back(*text);
  }
  return out;
}

double numberOr(const Value* value, double fallback) {
  const double* number = value ? value->asNumber() : nullptr;
  return number ? *number : fallback;
}

bool boolOr(const Value* value, bool fallback) {
  const bool* flag = value ? value->asBool() : nullptr;
  return flag ? *flag : fallback;
}

QString memberText(const Value& object, QStringView name) { return stringOr(object.member(name)); }

QString textForm(const Value* value) {
  // A missing value and null both give an empty text. A string comes back without quotes, anything
  // else as JSON.
  if (!value || value->isNull()) return {};
  if (const QString* text = value->asString()) return *text;
  return jsonText(*value);
}

std::optional<QString> MemberReader::text(QStringView name) {
  const Value* value = present(name);
  if (!value) return std::nullopt;
  if (const QString* text = value->asString()) return *text;
  // An absent or null member is no failure, but a wrong type is. The readers here never clear the
  // flag, so one mismatch in a run of reads stays recorded.
  failed_ = true;
  return std::nullopt;
}

std::optional<double> MemberReader::number(QStringView name) {
  const Value* value = present(name);
  if (!value) return std::nullopt;
  if (const double* number = value->asNumber()) return *number;
  failed_ = true;
  return std::nullopt;
}

std::optional<qint64> MemberReader::integer(QStringView name) {
  const std::optional<double> value = number(name);
  if (!value) return std::nullopt;
  // Drops the fraction towards zero, so -3.9 gives -3. The limits lie just inside the range of
  // qint64, so even an infinity can be cast.
  return qint64(std::clamp(std::trunc(*value), -9.2e18, 9.2e18));
}

// Unlike the readers above, a wrong type is simply false here and does not count as a failure.
bool MemberReader::isTrue(QStringView name) const {
  const Value* value = memberOf(members_, name);
  return value && value->asBool() && *value->asBool();
}

const Value* MemberReader::present(QStringView name) const {
  const Value* value = memberOf(members_, name);
  return value && !value->isNull() ? value : nullptr;
}

}  // namespace stored_json
