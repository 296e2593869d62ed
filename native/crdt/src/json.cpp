/*
 * Turns JSON text into Any values and back, and formats numbers as JavaScript prints them.
 * JsonParser is a recursive descent parser whose methods share one position in the text; a failure
 * in any of them passes up as an empty optional, so no partial value is returned. Objects are
 * gathered through EntriesBuilder, which settles duplicate keys. Writing recurses over the kinds
 * of Any and follows JSON.stringify for values JSON cannot express.
 */
#include "json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "lib0_encoding.h"

namespace crdt {

namespace {

// Bounds the parser's recursion. The outermost value has depth 0, so a number inside 256 arrays
// still parses and one inside 257 fails.
constexpr int maxJsonDepth = 256;

// A JSON number too large or too small for a double, as JavaScript reads it:
// +-Infinity when its first significant digit stands at or above 10^0 after the
// exponent is applied, else +-0. Read from the digits, whatever the locale.
double beyondDoubles(std::string_view number) {
  // Relies on parseNumber having checked the syntax: the text is not empty, and an exponent mark
  // is followed by at least one digit.
  const bool negative = number.front() == '-';
  int64_t magnitude = 0;  // power of ten of the first significant digit
  bool found = false, inFraction = false;
  int64_t integerDigits = 0, fractionZeros = 0;
  size_t i = negative ? 1 : 0;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    const char c = number[i];
    if (c == '.') {
      inFraction = true;
    } else if (!found && c != '0') {
      found = true;
      // For 0.005 two zeros precede the 5, giving -3. In the integer part the power starts at 0
      // and grows with each further digit, so 123 ends at 2.
      magnitude = inFraction ? -(fractionZeros + 1) : 0;
    } else if (!found && inFraction) {
      ++fractionZeros;
    } else if (found && !inFraction) {
      ++integerDigits;
    }
  }
  magnitude += integerDigits;
  int64_t exponent = 0;
  if (i < number.size()) {
    ++i;
    const bool negativeExponent = number[i] == '-';
    if (number[i] == '+' || number[i] == '-') ++i;
    // Past a billion the sign alone decides.
    for (; i < number.size(); ++i)
      exponent = std::min<int64_t>(exponent * 10 + (number[i] - '0'), 1'000'000'000);
    if (negativeExponent) exponent = -exponent;
  }
  const double infinity = std::numeric_limits<double>::infinity();
  // 1e400 has magnitude 0 and exponent 400, so it gives infinity; 1e-400 gives zero. A number made
  // only of zeros has no significant digit and stays zero whatever its exponent.
  if (found && magnitude + exponent >= 0) return negative ? -infinity : infinity;
  return negative ? -0.0 : 0.0;
}

class JsonParser {
 public:
  explicit JsonParser(std::string_view s) : s_(s) {}

  std::optional<Any> parseDocument() {
    auto v = parseValue(0);
    skipSpace();
    // Anything but whitespace after the value makes the whole document invalid.
    if (!v || pos_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  void skipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }
  // Matches a prefix only. For "truex" the x is left over and rejected by whoever reads on.
  bool consume(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  std::optional<Any> parseValue(int depth) {
    if (depth > maxJsonDepth) return std::nullopt;
    skipSpace();
    if (pos_ >= s_.size()) return std::nullopt;
    char c = s_[pos_];
    if (c == '{') return parseObject(depth);
    if (c == '[') return parseArray(depth);
    if (c == '"') {
      auto s = parseString();
      if (!s) return std::nullopt;
      return Any(std::move(*s));
    }
    if (consume("true")) return Any(true);
    if (consume("false")) return Any(false);
    if (consume("null")) return Any(nullptr);
    // Accepted only as the whole document, not inside an array or object.
    if (depth == 0 && consume("undefined")) return Any();
    return parseNumber();
  }

  // The syntax is checked by hand first, since from_chars would also take words such as inf and
  // nan. Texts like "-", "1." and "1e" fail for want of a digit.
  std::optional<Any> parseNumber() {
    size_t start = pos_;
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    size_t digits = pos_;
    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    if (pos_ == digits) return std::nullopt;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      size_t frac = pos_;
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      if (pos_ == frac) return std::nullopt;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      size_t exp = pos_;
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      if (pos_ == exp) return std::nullopt;
    }
    double v = 0;
    auto [ptr, ec] = std::from_chars(s_.data() + start, s_.data() + pos_, v);
    // from_chars leaves v unchanged when the number is out of range, so the result has to be
    // worked out from the text.
    if (ec == std::errc::result_out_of_range) {
      v = beyondDoubles(s_.substr(start, pos_ - start));
    } else if (ec != std::errc() || ptr != s_.data() + pos_) {
      return std::nullopt;
    }
    return Any(v);
  }

  // Writes one to four bytes; U+20AC, for example, becomes E2 82 AC. The caller has already
  // replaced surrogates.
  static void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::optional<uint32_t> parseHex4() {
    if (pos_ + 4 > s_.size()) return std::nullopt;
    uint32_t v = 0;
    auto [ptr, ec] = std::from_chars(s_.data() + pos_, s_.data() + pos_ + 4, v, 16);
    // from_chars stops at the first character that is not a hex digit, so the end pointer shows
    // whether all four were read. The position moves only on success.
    if (ec != std::errc() || ptr != s_.data() + pos_ + 4) return std::nullopt;
    pos_ += 4;
    return v;
  }

  // Fails on a missing closing quote, a raw control character or an unknown escape. Other bytes
  // are copied unchanged, without checking that they are valid UTF-8.
  std::optional<std::string> parseString() {
    ++pos_;  // opening quote
    std::string out;
    while (pos_ < s_.size()) {
      char c = s_[pos_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= s_.size()) return std::nullopt;
      char e = s_[pos_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          auto hi = parseHex4();
          if (!hi) return std::nullopt;
          uint32_t cp = *hi;
          if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(pos_, 2) == "\\u") {
            size_t save = pos_;
            pos_ += 2;
            auto lo = parseHex4();
            if (lo && *lo >= 0xDC00 && *lo <= 0xDFFF) {
              // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
              cp = 0x10000 + ((cp - 0xD800) << 10) + (*lo - 0xDC00);
            } else {
              pos_ = save;
            }
          }
          // A lone surrogate becomes U+FFFD, as TextEncoder writes it.
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
          appendUtf8(out, cp);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::optional<Any> parseArray(int depth) {
    ++pos_;
    Any::Array items;
    skipSpace();
    // The empty array is handled only here. After a comma a value must follow, so "[1,]" fails.
    if (consume("]")) return Any(std::move(items));
    while (true) {
      auto v = parseValue(depth + 1);
      if (!v) return std::nullopt;
      items.push_back(std::move(*v));
      skipSpace();
      if (consume(",")) continue;
      if (consume("]")) return Any(std::move(items));
      return std::nullopt;
    }
  }

  std::optional<Any> parseObject(int depth) {
    ++pos_;
    EntriesBuilder entries;
    skipSpace();
    if (consume("}")) return Any(entries.take());
    while (true) {
      skipSpace();
      // Also rejects a comma before the closing brace, as a key has to come next.
      if (pos_ >= s_.size() || s_[pos_] != '"') return std::nullopt;
      auto key = parseString();
      if (!key) return std::nullopt;
      skipSpace();
      if (!consume(":")) return std::nullopt;
      auto v = parseValue(depth + 1);
      if (!v) return std::nullopt;
      entries.set(std::move(*key), std::move(*v));
      skipSpace();
      if (consume(",")) continue;
      if (consume("}")) return Any(entries.take());
      return std::nullopt;
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
};

void appendQuoted(std::string& out, const std::string& s) {
  out += '"';
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // The cast matters where char is signed: bytes of multi-byte UTF-8 would be negative and
        // be escaped as control characters. With it they are copied as they are.
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void appendJson(std::string& out, const Any& v) {
  switch (v.kind()) {
    case Any::Kind::undefined:
    // Reached for undefined at the top level and in arrays, where dropping it would shift later
    // items. Maps skip such entries instead.
    case Any::Kind::null:
      out += "null";
      break;
    case Any::Kind::boolean:
      out += v.asBool() ? "true" : "false";
      break;
    case Any::Kind::number:
      // JSON has no NaN or infinities, so they become null.
      out += std::isfinite(v.asNumber()) ? formatNumber(v.asNumber()) : "null";
      break;
    case Any::Kind::bigint:
      // Written as bare digits, so parseJson reads it back as a number and not as a bigint.
      out += std::to_string(v.asBigInt());
      break;
    case Any::Kind::string:
      appendQuoted(out, v.asString());
      break;
    // Written as JSON.stringify writes a Uint8Array, as an object keyed by index: the bytes 7 and
    // 9 become {"0":7,"1":9}.
    case Any::Kind::bytes: {
      out += '{';
      const auto& b = v.asBytes();
      for (size_t i = 0; i < b.size(); ++i) {
        if (i) out += ',';
        out += '"' + std::to_string(i) + "\":" + std::to_string(b[i]);
      }
      out += '}';
      break;
    }
    case Any::Kind::array: {
      out += '[';
      bool first = true;
      for (const Any& item : v.asArray()) {
        if (!first) out += ',';
        first = false;
        appendJson(out, item);
      }
      out += ']';
      break;
    }
    case Any::Kind::map: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.asMap()) {
        // Skipped before the comma is considered, so an undefined first entry leaves no stray
        // comma.
        if (item.isUndefined()) continue;
        if (!first) out += ',';
        first = false;
        appendQuoted(out, key);
        out += ':';
        appendJson(out, item);
      }
      out += '}';
      break;
    }
  }
}

}  // namespace

// A repeated key keeps its first position but takes the last value, as in JavaScript: a:1, b:2,
// a:3 gives a:3, b:2.
void EntriesBuilder::set(std::string key, Any value) {
  // places_ gets its own copy of the key, so the key can still be moved into entries_ below.
  auto [place, fresh] = places_.try_emplace(key, entries_.size());
  if (fresh) {
    entries_.emplace_back(std::move(key), std::move(value));
  } else {
    entries_[place->second].second = std::move(value);
  }
}

std::optional<Any> parseJson(std::string_view text) { return JsonParser(text).parseDocument(); }

std::string formatNumber(double v) {
  // Also catches negative zero, which JavaScript prints without a sign.
  if (v == 0) return "0";
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  // Without a precision to_chars gives the fewest digits that read back as the same double.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, end);
  // sci is "[-]d[.ddd]e[+-]xx": split into digits and a decimal exponent.
  bool negative = sci[0] == '-';
  size_t ePos = sci.find('e');
  std::string mantissa = sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0));
  int exponent = std::stoi(sci.substr(ePos + 1));
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  int k = static_cast<int>(digits.size());
  // With k digits and the point after n of them, 1500 has digits 15, k = 2 and n = 4, and takes
  // two zeros of padding; 12.5 has k = 3 and n = 2, and is cut after 12.
  int n = exponent + 1;  // position of the decimal point
  std::string out = negative ? "-" : "";
  // Up to 21 integer digits are written out, so 1e20 appears in full while 1e21 has n = 22 and
  // becomes 1e+21.
  if (k <= n && n <= 21) {
    out += digits + std::string(n - k, '0');
  } else if (0 < n && n <= 21) {
    // 0.00001 has n = -4 and gets four zeros after the point. 1e-7 has n = -6 and falls through to
    // the exponent form.
    out += digits.substr(0, n) + "." + digits.substr(n);
  } else if (-6 < n && n <= 0) {
    out += "0." + std::string(-n, '0') + digits;
  } else {
    out += digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += (n - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(n - 1));
  }
  return out;
}

std::string toJson(const Any& value) {
  std::string out;
  appendJson(out, value);
  return out;
}

// A linear search. A value that is not a map and a key that is absent both give null, whereas a
// key holding undefined gives a pointer to that value.
const Any* Any::find(std::string_view key) const {
  if (kind() != Kind::map) return nullptr;
  for (const auto& [k, v] : asMap())
    if (k == key) return &v;
  return nullptr;
}

}  // namespace crdt
