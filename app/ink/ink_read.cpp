// The two readers of a stroke text: a single-pass reader for the texts the
// writer makes, and the full JSON reader for whatever it declines.
#include <charconv>
#include <cmath>
#include <limits>

#include "base/stored_json.h"
#include "ink/ink.h"

namespace {

// The exact powers of ten a double holds, for numbers of up to 15 digits.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr int kExactDigits = 15;

// The fields of a stroke text as read, before the reading rules apply.
struct StrokeFields {
  std::optional<QList<QPointF>> pts;
  std::optional<QList<double>> pressures;
  std::optional<QString> color, shape, brush, nib, rec;
  std::optional<double> width, opacity, highlighter, rt;
};

qint64 truncatedMs(double ms) {
  constexpr double kLimit = 9.2e18;  // inside qint64 on both sides
  return qint64(std::clamp(std::trunc(ms), -kLimit, kLimit));
}

InkStroke strokeOf(StrokeFields&& f) {
  InkStroke stroke;
  stroke.pts = std::move(*f.pts);
  stroke.color = ink::colorOf(f.color);
  stroke.width = f.width.value_or(InkStroke::kDefaultWidth);
  stroke.opacity = f.opacity.value_or(1);
  stroke.shape = std::move(f.shape);
  stroke.pressures = std::move(f.pressures);
  stroke.rec = std::move(f.rec);
  if (f.rt) stroke.rt = truncatedMs(*f.rt);
  stroke.brush = std::move(f.brush);
  stroke.highlighter = f.highlighter == 1.0;
  stroke.nib = std::move(f.nib);
  return stroke;
}

// Reads the texts the writer makes without building a document; anything it
// does not expect is a FormatError, and the full reader decides instead.
class StrokeReader {
 public:
  struct FormatError {};

  explicit StrokeReader(QStringView text) : text_(text) {}

  // None for a stroke without points.
  std::optional<InkStroke> read() {
    StrokeFields f;
    expect(u'{');
    if (peek() == u'}') {
      ++pos_;
    } else {
      while (true) {
        const auto key = stringView();
        if (!key) fail();
        expect(u':');
        field(*key, f);
        const int c = peek();
        ++pos_;
        if (c == u'}') break;
        if (c != u',') fail();
      }
    }
    if (peek() != -1 || !f.pts) fail();
    if (f.pts->isEmpty()) return std::nullopt;
    return strokeOf(std::move(f));
  }

 private:
  [[noreturn]] static void fail() { throw FormatError(); }

  void field(QStringView key, StrokeFields& f) {
    if (key == u"p") {
      f.pts.emplace();
      list([&] { f.pts->append(point()); });
    } else if (key == u"pr") {
      if (null()) {
        f.pressures.reset();
      } else {
        f.pressures.emplace();
        list([&] { f.pressures->append(number()); });
      }
    } else if (key == u"c") {
      f.color = string();
    } else if (key == u"s") {
      f.shape = string();
    } else if (key == u"b") {
      f.brush = string();
    } else if (key == u"n") {
      f.nib = string();
    } else if (key == u"rec") {
      f.rec = string();
    } else if (key == u"w") {
      f.width = optionalNumber();
    } else if (key == u"o") {
      f.opacity = optionalNumber();
    } else if (key == u"h") {
      f.highlighter = optionalNumber();
    } else if (key == u"rt") {
      f.rt = optionalNumber();
    } else {
      skip();
    }
  }

  static bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

  // The code unit after white space, or -1 at the end.
  int peek() {
    while (pos_ < text_.size() && isSpace(text_[pos_].unicode())) ++pos_;
    return pos_ < text_.size() ? text_[pos_].unicode() : -1;
  }

  void expect(char16_t c) {
    if (peek() != c) fail();
    ++pos_;
  }

  bool null() {
    if (peek() != u'n' || !text_.sliced(pos_).startsWith(u"null")) return false;
    pos_ += 4;
    return true;
  }

  // A text without escapes, or none for null.
  std::optional<QStringView> stringView() {
    if (null()) return std::nullopt;
    expect(u'"');
    const qsizetype start = pos_;
    while (true) {
      if (pos_ >= text_.size()) fail();
      const char16_t c = text_[pos_].unicode();
      if (c == u'\\') fail();
      if (c == u'"') break;
      ++pos_;
    }
    const QStringView text = text_.sliced(start, pos_ - start);
    ++pos_;
    return text;
  }

  std::optional<QString> string() {
    const auto text = stringView();
    return text ? std::optional<QString>(text->toString()) : std::nullopt;
  }

  std::optional<double> optionalNumber() {
    if (null()) return std::nullopt;
    return number();
  }

  static bool isDigit(int c) { return c >= u'0' && c <= u'9'; }
  int at() const { return pos_ < text_.size() ? text_[pos_].unicode() : -1; }

  // Up to 15 digits are exact as an integer, and so is their power of ten:
  // one division gives the correctly rounded value of the decimal text.
  double number() {
    const qsizetype start = pos_;
    peek();
    const bool negative = at() == u'-';
    if (negative) ++pos_;
    quint64 mantissa = 0;  // wraps harmlessly past 15 digits, which take the slow road
    int digits = 0;
    int fraction = 0;
    for (; isDigit(at()); ++pos_, ++digits) mantissa = mantissa * 10 + quint64(at() - u'0');
    if (at() == u'.') {
      ++pos_;
      for (; isDigit(at()); ++pos_, ++digits, ++fraction) mantissa = mantissa * 10 + quint64(at() - u'0');
    }
    if (digits == 0) fail();
    if (at() == u'e' || at() == u'E' || digits > kExactDigits) {
      if (at() == u'e' || at() == u'E') {
        ++pos_;
        if (at() == u'+' || at() == u'-') ++pos_;
        while (isDigit(at())) ++pos_;
      }
      return converted(text_.sliced(start, pos_ - start).trimmed());
    }
    const double magnitude = fraction == 0 ? double(mantissa) : double(mantissa) / kPowersOfTen[fraction];
    return negative ? -magnitude : magnitude;
  }

  static double converted(QStringView literal) {
    char latin[64];
    if (literal.size() > qsizetype(sizeof latin)) fail();
    for (qsizetype i = 0; i < literal.size(); ++i) latin[i] = char(literal[i].unicode());
    double value = 0;
    const auto result = std::from_chars(latin, latin + literal.size(), value);
    if (result.ec != std::errc() || result.ptr != latin + literal.size()) fail();
    return value;
  }

  template <typename Item>
  void list(Item item) {
    expect(u'[');
    if (peek() == u']') {
      ++pos_;
      return;
    }
    while (true) {
      item();
      const int c = peek();
      ++pos_;
      if (c == u']') return;
      if (c != u',') fail();
    }
  }

  QPointF point() {
    expect(u'[');
    const double x = number();
    expect(u',');
    const double y = number();
    while (peek() == u',') {
      ++pos_;
      skip();
    }
    expect(u']');
    return {x, y};
  }

  // One value of a key that is not read. Nested values are only balanced,
  // not checked: brackets and braces count alike, and texts are stepped over.
  void skip() {
    const int c = peek();
    if (c == u'"') {
      stringView();
    } else if (c == u'[' || c == u'{') {
      int depth = 0;
      while (true) {
        const int d = at();
        if (d == -1) fail();
        if (d == u'"') {
          stringView();
          continue;
        }
        ++pos_;
        if (d == u'[' || d == u'{') ++depth;
        if ((d == u']' || d == u'}') && --depth == 0) return;
      }
    } else if (text_.sliced(pos_).startsWith(u"true")) {
      pos_ += 4;
    } else if (text_.sliced(pos_).startsWith(u"false")) {
      pos_ += 5;
    } else if (!null()) {
      number();
    }
  }

  QStringView text_;
  qsizetype pos_ = 0;
};

// The value of a key that must be absent, null or of one kind; false when it
// is of another kind.
template <typename T, typename Get>
bool readOptional(const stored_json::Value* value, std::optional<T>& out, Get get) {
  if (!value || value->isNull()) return true;
  const auto* typed = get(*value);
  if (!typed) return false;
  out = *typed;
  return true;
}

bool readText(const stored_json::Object& members, QStringView key, std::optional<QString>& out) {
  return readOptional(stored_json::memberOf(members, key), out, [](const auto& v) { return v.asString(); });
}

bool readNumber(const stored_json::Object& members, QStringView key, std::optional<double>& out) {
  return readOptional(stored_json::memberOf(members, key), out, [](const auto& v) { return v.asNumber(); });
}

std::optional<InkStroke> readFull(QStringView text) {
  const auto document = stored_json::parse(text);
  const stored_json::Object* members = document ? document->asObject() : nullptr;
  if (!members) return std::nullopt;
  StrokeFields f;
  const stored_json::Value* points = stored_json::memberOf(*members, u"p");
  const stored_json::Array* pointList = points ? points->asArray() : nullptr;
  if (!pointList) return std::nullopt;
  f.pts.emplace();
  f.pts->reserve(qsizetype(pointList->size()));
  for (const stored_json::Value& point : *pointList) {
    const stored_json::Array* xy = point.asArray();
    if (!xy || xy->size() < 2 || !(*xy)[0].asNumber() || !(*xy)[1].asNumber()) return std::nullopt;
    f.pts->append({*(*xy)[0].asNumber(), *(*xy)[1].asNumber()});
  }
  if (f.pts->isEmpty()) return std::nullopt;
  if (const stored_json::Value* pr = stored_json::memberOf(*members, u"pr"); pr && !pr->isNull()) {
    const stored_json::Array* items = pr->asArray();
    if (!items) return std::nullopt;
    f.pressures.emplace();
    for (const stored_json::Value& item : *items) {
      if (!item.asNumber()) return std::nullopt;
      f.pressures->append(*item.asNumber());
    }
  }
  if (!readText(*members, u"c", f.color) || !readText(*members, u"s", f.shape) ||
      !readText(*members, u"rec", f.rec) || !readText(*members, u"b", f.brush) ||
      !readText(*members, u"n", f.nib) || !readNumber(*members, u"w", f.width) ||
      !readNumber(*members, u"o", f.opacity) || !readNumber(*members, u"rt", f.rt))
    return std::nullopt;
  // Only the number 1 marks a highlighter; any other value is no error.
  if (const stored_json::Value* h = stored_json::memberOf(*members, u"h"); h && h->asNumber())
    f.highlighter = *h->asNumber();
  return strokeOf(std::move(f));
}

}  // namespace

namespace ink_readers {

std::optional<std::optional<InkStroke>> fast(QStringView text) {
  try {
    return StrokeReader(text).read();
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<InkStroke> full(QStringView text) {
  try {
    return readFull(text);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace ink_readers

std::optional<InkStroke> InkStroke::tryParse(QStringView text) {
  if (auto stroke = ink_readers::fast(text)) return std::move(*stroke);
  return ink_readers::full(text);
}
