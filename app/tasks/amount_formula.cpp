#include "tasks/amount_formula.h"

#include <QtCore/QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "base/ascii.h"

namespace amount_formula {

namespace {

// Parentheses and signs nest by recursion; a pasted text of thousands of them
// must not exhaust the stack.
constexpr int kMaxDepth = 200;

// from_chars leaves a value beyond the range of a double unset. The power of
// ten of its first significant digit tells an overflow (at least 1e309) from
// an underflow (below 1e-307). latin is a plain decimal number.
double outOfRange(std::string_view latin) {
  const size_t mark = std::min(latin.find_first_of("eE"), latin.size());
  long long power = 0;
  for (const char c : latin.substr(std::min(mark + 1, latin.size()))) {
    if (c >= '0' && c <= '9') power = std::min(power * 10 + (c - '0'), 1LL << 40);
  }
  if (latin.find('-', mark) != std::string_view::npos) power = -power;
  const std::string_view mantissa = latin.substr(0, mark);
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  // Never npos: a zero mantissa is never out of range.
  const size_t first = mantissa.find_first_of("123456789");
  power += first < point ? qsizetype(point - first - 1) : -qsizetype(first - point);
  const double value = power >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return latin.front() == '-' ? -value : value;
}

// Whether text is a plain decimal number by the grammar of readDecimal.
bool isDecimal(QStringView text) {
  qsizetype i = 0;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
  qsizetype digits = 0;
  while (i < text.size() && ascii::isDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == u'.') {
    ++i;
    while (i < text.size() && ascii::isDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    const qsizetype start = i;
    while (i < text.size() && ascii::isDigit(text[i])) ++i;
    if (i == start) return false;
  }
  return i == text.size();
}

// Reads a formula: signs bind tightest, then * and /, then + and -.
class Parser {
 public:
  explicit Parser(QStringView text) : text_(text) {}

  std::optional<double> expr() {
    std::optional<double> value = term();
    while (value) {
      const std::optional<QChar> c = _peek();
      if (c != u'+' && c != u'-') break;
      ++pos_;
      const std::optional<double> right = term();
      if (!right) return std::nullopt;
      value = *c == u'+' ? *value + *right : *value - *right;
    }
    return value;
  }

  std::optional<double> term() {
    std::optional<double> value = factor();
    while (value) {
      const std::optional<QChar> c = _peek();
      if (c != u'*' && c != u'/') break;
      ++pos_;
      const std::optional<double> right = factor();
      if (!right) return std::nullopt;
      if (*c == u'/' && *right == 0) return std::nullopt;
      value = *c == u'*' ? *value * *right : *value / *right;
    }
    return value;
  }

  std::optional<double> factor() {
    if (++depth_ > kMaxDepth) return std::nullopt;
    const std::optional<double> value = unnested();
    --depth_;
    return value;
  }

  std::optional<QChar> _peek() const {
    if (pos_ >= text_.size()) return std::nullopt;
    return text_[pos_];
  }

  bool atEnd() const { return pos_ >= text_.size(); }

 private:
  std::optional<double> unnested() {
    const std::optional<QChar> c = _peek();
    if (c == u'+' || c == u'-') {
      ++pos_;
      const std::optional<double> value = factor();
      if (!value) return std::nullopt;
      return *c == u'-' ? -*value : *value;
    }
    if (c == u'(') {
      ++pos_;
      const std::optional<double> value = expr();
      if (!value) return std::nullopt;
      if (_peek() == u')') {
        ++pos_;
        return value;
      }
      // A parenthesis still open at the end of the text is accepted.
      return atEnd() ? value : std::nullopt;
    }
    const qsizetype start = pos_;
    while (pos_ < text_.size() && (ascii::isDigit(text_[pos_]) || text_[pos_] == u'.')) ++pos_;
    if (pos_ == start) return std::nullopt;
    return readDecimal(text_.sliced(start, pos_ - start));
  }

  QStringView text_;
  qsizetype pos_ = 0;
  int depth_ = 0;
};

}  // namespace

std::optional<double> readDecimal(QStringView text) {
  if (!isDecimal(text)) return std::nullopt;
  // A decimal is ASCII: a short one is read from a buffer on the stack, as totals read thousands of cells.
  char small[64];
  QByteArray bytes;
  std::string_view latin;
  if (text.size() <= qsizetype(sizeof small)) {
    for (qsizetype i = 0; i < text.size(); ++i) small[i] = char(text[i].unicode());
    latin = std::string_view(small, size_t(text.size()));
  } else {
    bytes = text.toLatin1();
    latin = std::string_view(bytes.constData(), size_t(bytes.size()));
  }
  // from_chars takes no leading "+".
  const size_t skip = latin.front() == '+' ? 1 : 0;
  double value = 0;
  const auto result = std::from_chars(latin.data() + skip, latin.data() + latin.size(), value);
  if (result.ec == std::errc::result_out_of_range) return outOfRange(latin);
  return value;
}

QString _normalise(QStringView text) {
  QStringView trimmed = text.trimmed();
  if (trimmed.startsWith(u'=')) trimmed = trimmed.sliced(1);
  QString out;
  out.reserve(trimmed.size());
  for (const QChar c : trimmed) {
    switch (c.unicode()) {
      case u',':
      case u' ':
        continue;
      case u'\u2212':  // minus sign
      case u'\u2013':  // en dash
        out += u'-';
        continue;
      case u'x':
      case u'X':
      case u'\u00d7':  // multiplication sign
        out += u'*';
        continue;
      case u'\u00f7':  // division sign
        out += u'/';
        continue;
      default:
        out += c;
    }
  }
  return out;
}

std::optional<double> evalAmount(QStringView text) {
  // Most cells need nothing of _normalise but the trim and the "=": they are read in place.
  QStringView plain = text.trimmed();
  if (plain.startsWith(u'=')) plain = plain.sliced(1);
  const bool asTyped = std::none_of(plain.begin(), plain.end(), [](QChar c) {
    return c == u',' || c == u' ' || c == u'\u2212' || c == u'\u2013' || c == u'x' || c == u'X' ||
           c == u'\u00d7' || c == u'\u00f7';
  });
  const QString normalised = asTyped ? QString() : _normalise(text);
  const QStringView normal = asTyped ? plain : QStringView(normalised);
  if (normal.isEmpty() || normal == u"-" || normal == u".") return std::nullopt;
  std::optional<double> value = readDecimal(normal);
  if (!value) {
    Parser parser(normal);
    value = parser.expr();
    if (!parser.atEnd()) return std::nullopt;
  }
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

QString sanitizeFormula(QStringView text) {
  static const QString kAllowed = QStringLiteral("., +-\u2212\u2013*xX\u00d7/\u00f7()=");
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (ascii::isDigit(c) || kAllowed.contains(c)) out += c;
  }
  return out;
}

}  // namespace amount_formula
