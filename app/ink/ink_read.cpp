// The two readers of a stroke text: a single-pass reader for the texts the
// writer makes, and the full JSON reader for whatever it declines.
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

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

// The lists of the text being read are gathered here, each then copied once into a list of its size.
struct ListScratch {
  std::vector<QPointF> points;
  std::vector<double> numbers;
};

ListScratch& listScratch() {
  thread_local ListScratch scratch;
  return scratch;
}

// Reads the texts the writer makes without building a document; anything it
// does not expect is a FormatError, and the full reader decides instead.
class StrokeReader {
 public:
  struct FormatError {};

  explicit StrokeReader(QStringView text) : at_(text.utf16()), end_(text.utf16() + text.size()) {}

  // None for a stroke without points.
  std::optional<InkStroke> read() {
    StrokeFields f;
    expect(u'{');
    if (peek() == u'}') {
      ++at_;
    } else {
      while (true) {
        const auto key = stringView();
        if (!key) fail();
        expect(u':');
        field(*key, f);
        const int c = peek();
        ++at_;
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
      std::vector<QPointF>& points = listScratch().points;
      points.clear();
      list([&] { points.push_back(point()); });
      f.pts.emplace(points.begin(), points.end());
    } else if (key == u"pr") {
      if (null()) {
        f.pressures.reset();
      } else {
        std::vector<double>& numbers = listScratch().numbers;
        numbers.clear();
        list([&] { numbers.push_back(number()); });
        f.pressures.emplace(numbers.begin(), numbers.end());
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
  static bool isDigit(char16_t c) { return unsigned(c - u'0') < 10; }

  // The code unit after white space, or -1 at the end.
  int peek() {
    while (at_ < end_ && isSpace(*at_)) ++at_;
    return current();
  }
  int current() const { return at_ < end_ ? *at_ : -1; }

  void expect(char16_t c) {
    if (peek() != c) fail();
    ++at_;
  }

  // Whether the text goes on with the word, which is then stepped over.
  bool takes(QStringView word) {
    if (QStringView(at_, end_).startsWith(word)) {
      at_ += word.size();
      return true;
    }
    return false;
  }

  bool null() { return peek() == u'n' && takes(u"null"); }

  // A text without escapes, or none for null.
  std::optional<QStringView> stringView() {
    if (null()) return std::nullopt;
    expect(u'"');
    const char16_t* start = at_;
    while (true) {
      if (at_ >= end_) fail();
      const char16_t c = *at_;
      if (c == u'\\') fail();
      if (c == u'"') break;
      ++at_;
    }
    const QStringView text(start, at_);
    ++at_;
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

  // Steps over the digits from `from` on, adding them to mantissa.
  const char16_t* digitsInto(const char16_t* from, quint64& mantissa) const {
    quint64 m = mantissa;
    for (; from < end_ && isDigit(*from); ++from) m = m * 10 + quint64(*from - u'0');
    mantissa = m;
    return from;
  }

  // Up to 15 digits are exact as an integer, and so is their power of ten:
  // one division gives the correctly rounded value of the decimal text.
  double number() {
    peek();
    const char16_t* const start = at_;
    const char16_t* c = start;
    const bool negative = c < end_ && *c == u'-';
    if (negative) ++c;
    quint64 mantissa = 0;  // wraps harmlessly past 15 digits, which take the slow road
    const char16_t* const whole = c;
    c = digitsInto(c, mantissa);
    qsizetype digits = c - whole;
    qsizetype fraction = 0;
    if (c < end_ && *c == u'.') {
      const char16_t* const point = ++c;
      c = digitsInto(c, mantissa);
      fraction = c - point;
      digits += fraction;
    }
    at_ = c;
    if (digits == 0) fail();
    const int next = current();
    if (next == u'e' || next == u'E' || digits > kExactDigits) {
      if (next == u'e' || next == u'E') {
        ++at_;
        if (current() == u'+' || current() == u'-') ++at_;
        while (at_ < end_ && isDigit(*at_)) ++at_;
      }
      return converted(QStringView(start, at_));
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
      ++at_;
      return;
    }
    while (true) {
      item();
      const int c = peek();
      ++at_;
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
      ++at_;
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
        const int d = current();
        if (d == -1) fail();
        if (d == u'"') {
          stringView();
          continue;
        }
        ++at_;
        if (d == u'[' || d == u'{') ++depth;
        if ((d == u']' || d == u'}') && --depth == 0) return;
      }
    } else if (!takes(u"true") && !takes(u"false") && !null()) {
      number();
    }
  }

  const char16_t* at_;
  const char16_t* end_;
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
