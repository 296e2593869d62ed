/*
 * Converts between a small inline markup and plain text with style runs, and lists the sizes and
 * fonts the markup can name. Reading goes line by line: heading and list prefixes come first, then
 * the rest is read recursively, each marker adding to a copy of the attributes around it. Writing
 * cuts the runs at line ends, wraps each piece in markers and escapes marker characters in the
 * text. Run offsets count positions in the plain text, line breaks included. The reader and the
 * escaping have to agree on the markers, so a new one needs both.
 */
#include "screens/sketch/sketch_text.h"

#include <QtCore/QRegularExpression>
#include <algorithm>

namespace {

// The inherited attributes of a piece of markup being read.
struct Attrs {
  bool b = false;
  bool i = false;
  bool u = false;
  std::optional<QString> sz;
  std::optional<QString> ff;
  std::optional<QString> col;
  std::optional<QString> hl;

  // Decides whether a piece gets a run at all; an attribute left out here would be lost on pieces
  // that have nothing else.
  bool any() const { return b || i || u || sz || ff || col || hl; }
};

const QRegularExpression& listPrefix() {
  static const QRegularExpression re(QStringLiteral("^([-*] |\\d+\\.\\s)"));
  return re;
}

// One character outside this set turns the whole group back into text: c=ff0000 passes, c=#ff0000
// does not.
const QRegularExpression& tokenList() {
  static const QRegularExpression re(QStringLiteral("^[a-zA-Z0-9=,]+$"));
  return re;
}

// Characters a backslash protects; a backslash before anything else is text.
bool escapable(QChar c) {
  // The number sign and the space are here for the writer, which protects a heading's first # and
  // the space after an italic opener at a line's start.
  return c == u'\\' || c == u'*' || c == u'_' || c == u'{' || c == u'}' || c == u'#' || c == u' ';
}

bool escapeAt(QStringView piece, qsizetype at) {
  return piece[at] == u'\\' && at + 1 < piece.size() && escapable(piece[at + 1]);
}

// The first occurrence of token at or after from that is not escaped; -1.
qsizetype findUnescaped(QStringView piece, QStringView token, qsizetype from) {
  // Escapes are stepped over as pairs: looking for a star in a\*b* passes the one at 2 and finds
  // the one at 4.
  for (qsizetype at = from; at + token.size() <= piece.size();) {
    if (escapeAt(piece, at)) {
      at += 2;
      continue;
    }
    if (piece.sliced(at).startsWith(token)) return at;
    ++at;
  }
  return -1;
}

// Where plain text ends: the next marker or escape at or after from.
qsizetype nextMarker(QStringView piece, qsizetype from) {
  for (qsizetype at = from; at < piece.size(); ++at) {
    const QStringView rest = piece.sliced(at);
    if (rest.startsWith(u'*') || rest.startsWith(u"__") || rest.startsWith(u"{{") || escapeAt(piece, at))
      return at;
  }
  return piece.size();
}

// Good for one read, as the result builds up in out_ and is moved out at the end.
class Reader {
 public:
  SketchText read(QStringView markup) {
    const QList<QStringView> lines = markup.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
      // Added directly, so no run covers a line break, yet the offsets after it count it.
      if (n > 0) out_.text += u'\n';
      readLine(lines[n]);
    }
    return std::move(out_);
  }

 private:
  void readLine(QStringView line) {
    Attrs state;
    // A heading becomes bold plus a size. The writer does not turn this back into number signs; it
    // writes the size token and the bold marker.
    if (line.startsWith(u"## ")) {
      line = line.sliced(3);
      state.sz = QStringLiteral("l");
    } else if (line.startsWith(u"### ")) {
      line = line.sliced(4);
      state.sz = QStringLiteral("m");
    }
    state.b = state.sz.has_value();
    // Taken before the inline markers, or the star of a bullet could open italics. The prefix gets
    // a run of its own: "## 1. Plan" gives runs 0 to 3 and 3 to 7.
    const auto prefix = listPrefix().match(line);
    if (prefix.hasMatch()) {
      Attrs heading;
      heading.b = state.b;
      heading.sz = state.sz;
      append(prefix.capturedView(0), heading);
      line = line.sliced(prefix.capturedLength(0));
    }
    readInline(line, state);
  }

  // Every branch moves at forward, which is what ends the loop. An escape is tested first, so a
  // protected character cannot open a marker.
  void readInline(QStringView piece, const Attrs& state) {
    qsizetype at = 0;
    while (at < piece.size()) {
      const QStringView rest = piece.sliced(at);
      if (escapeAt(piece, at)) {
        append(piece.sliced(at + 1, 1), state);
        at += 2;
        continue;
      }
      if (rest.startsWith(u"{{")) {
        // The bar found may lie beyond this group; the token test then rejects it, as braces and
        // spaces do not match. The group ends at the first unescaped closing braces, so groups do
        // not nest, and the writer puts all tokens of a run into one.
        const qsizetype bar = piece.indexOf(u'|', at + 2);
        const qsizetype close = bar < 0 ? -1 : findUnescaped(piece, u"}}", bar + 1);
        const QStringView tokens = bar < 0 ? QStringView() : piece.sliced(at + 2, bar - at - 2);
        if (close >= 0 && tokenList().match(tokens).hasMatch()) {
          readInline(piece.sliced(bar + 1, close - bar - 1), withTokens(state, tokens));
          at = close + 2;
          continue;
        }
      }
      // The longest marker goes first: with two stars tried before three, ***x*** would close at
      // index 4, giving a bold *x and a stray star.
      if (pair(
              piece, at, u"***", [](Attrs& a) { a.b = a.i = true; }, state))
        continue;
      if (pair(
              piece, at, u"**", [](Attrs& a) { a.b = true; }, state))
        continue;
      if (pair(
              piece, at, u"__", [](Attrs& a) { a.u = true; }, state))
        continue;
      if (pair(
              piece, at, u"*", [](Attrs& a) { a.i = true; }, state))
        continue;
      qsizetype end = nextMarker(piece, at);
      // nextMarker stops at once on such a marker, so one character is taken as text; without this
      // step the loop would not end. In "2 * 3" the star is added this way.
      if (end == at) end = at + 1;  // a marker that opened nothing
      append(piece.sliced(at, end - at), state);
      at = end;
    }
  }

  // A marker at `at` closed later in the piece: the text between is read
  // with the marker's attribute on.
  template <typename Set>
  bool pair(QStringView piece, qsizetype& at, QStringView marker, Set set, const Attrs& state) {
    // at moves only on success, so after a failure the next marker is tried at the same place.
    if (!piece.sliced(at).startsWith(marker)) return false;
    const qsizetype close = findUnescaped(piece, marker, at + marker.size());
    if (close < 0) return false;
    Attrs inner = state;
    set(inner);
    readInline(piece.sliced(at + marker.size(), close - at - marker.size()), inner);
    at = close + marker.size();
    return true;
  }

  static Attrs withTokens(const Attrs& state, QStringView tokens) {
    // A later token of the same kind wins, so m,l gives l. Unknown tokens are skipped and leave
    // the inherited value. Sizes are tested before fonts, so a font key must not equal one.
    Attrs next = state;
    for (const QStringView token : tokens.split(u',')) {
      if (token == u"m" || token == u"l" || token == u"xs")
        next.sz = token.toString();
      else if (token.startsWith(u"c="))
        next.col = token.sliced(2).toString();
      else if (token.startsWith(u"h="))
        next.hl = token.sliced(2).toString();
      else if (sketch_text::fontOf(token))
        next.ff = token.toString();
    }
    return next;
  }

  // A run covers start up to, but not including, the new end. Neighbouring pieces are not merged,
  // even with equal attributes.
  void append(QStringView text, const Attrs& state) {
    if (text.isEmpty()) return;
    const int start = int(out_.text.size());
    out_.text += text;
    if (state.any())
      out_.runs.emplace_back(start, int(out_.text.size()), state.b, state.i, state.u, state.col, state.hl,
                             state.sz, state.ff);
  }

  SketchText out_;
};

// The text with its marker characters protected; "#" only where it would
// start a heading.
QString escaped(QStringView text, bool lineStart) {
  QString out;
  out.reserve(text.size());
  for (qsizetype k = 0; k < text.size(); ++k) {
    const QChar c = text[k];
    const bool heading =
        lineStart && k == 0 && c == u'#' && (text.startsWith(u"## ") || text.startsWith(u"### "));
    // A lone underscore or brace is escaped too, although the reader looks for pairs, because it
    // could form a pair with a marker written next to it.
    if (c == u'\\' || c == u'*' || c == u'_' || c == u'{' || c == u'}' || heading) out += u'\\';
    out += c;
  }
  return out;
}

// lineStart is the line's offset in the whole text; the runs use whole-text offsets and are
// shifted by it. A run over several lines is written with its own markers on each.
QString markedLine(QStringView line, int lineStart, const std::vector<StyleSpan>& runs) {
  std::vector<const StyleSpan*> over;
  const int lineEnd = lineStart + int(line.size());
  for (const StyleSpan& run : runs)
    if (run.s < lineEnd && run.e > lineStart && !run.isPlain()) over.push_back(&run);
  if (over.empty()) return escaped(line, true);
  // Runs with the same start keep the caller's order, which decides who wins an overlap below.
  std::stable_sort(over.begin(), over.end(),
                   [](const StyleSpan* a, const StyleSpan* b) { return a->s < b->s; });

  QString out;
  int cursor = 0;
  const int length = int(line.size());
  for (const StyleSpan* run : over) {
    // The lower bound is the end of what is already written, so the earlier run keeps an overlap:
    // 0 to 5 and 3 to 8 come out as 0 to 5 and 5 to 8. A run with nothing left is skipped.
    const int from = std::clamp(run->s - lineStart, cursor, length);
    const int to = std::clamp(run->e - lineStart, 0, length);
    if (from >= to) continue;
    out += escaped(line.sliced(cursor, from - cursor), cursor == 0);
    // The values are written as they are, so they have to consist of characters that tokenList
    // accepts.
    QStringList tokens;
    if (run->sz) tokens << *run->sz;
    if (run->ff) tokens << *run->ff;
    if (run->col) tokens << QStringLiteral("c=") + *run->col;
    if (run->hl) tokens << QStringLiteral("h=") + *run->hl;
    QString opener, closer;
    if (!tokens.isEmpty()) {
      opener = QStringLiteral("{{") + tokens.join(u',') + u'|';
      closer = QStringLiteral("}}");
    }
    // Each closer goes in front of the earlier ones, so the markers close in reverse order: all
    // three styles give **__*x*__**. Bold and italic alone make three stars, which the reader
    // takes as one marker.
    if (run->b) opener += u"**", closer.prepend(u"**");
    if (run->u) opener += u"__", closer.prepend(u"__");
    if (run->i) opener += u'*', closer.prepend(u'*');
    out += opener + escaped(line.sliced(from, to - from), from == 0) + closer;
    cursor = to;
  }
  out += escaped(line.sliced(cursor), cursor == 0);
  // An italic opener before a space would read as a bullet.
  if (out.startsWith(u"* ")) out.insert(1, u'\\');
  return out;
}

}  // namespace

namespace sketch_text {

// A new size key also has to be added to withTokens, which names the ones it accepts itself.
const QList<SketchTextSize>& sketchTextSizes() {
  static const QList<SketchTextSize> sizes{
      {QStringLiteral("xs"), QStringLiteral("Small"), 0.5},
      {QStringLiteral("s"), QStringLiteral("Normal"), 0.62},
      {QStringLiteral("m"), QStringLiteral("Large"), 0.74},
      {QStringLiteral("l"), QStringLiteral("Extra large"), 0.92},
  };
  return sizes;
}

// The first string of an entry is the key kept in the markup; if it changes, fontOf no longer
// finds it and text that names it loses its font.
const QList<SketchFont>& sketchFonts() {
  const auto files = [](const char* family, bool bold) {
    QStringList list{QStringLiteral("assets/fonts/%1-Regular.ttf").arg(QLatin1String(family))};
    if (bold) list << QStringLiteral("assets/fonts/%1-Bold.ttf").arg(QLatin1String(family));
    return list;
  };
  static const QList<SketchFont> fonts{
      {QStringLiteral("sans"),
       QStringLiteral("Inter"),
       QStringLiteral("Inter"),
       QStringLiteral("Sans serif"),
       1.0,
       {}},
      {QStringLiteral("montserrat"), QStringLiteral("Montserrat"), QStringLiteral("Montserrat"),
       QStringLiteral("Sans serif"), 0.96, files("Montserrat", true)},
      {QStringLiteral("nunito"), QStringLiteral("Nunito"), QStringLiteral("Nunito"),
       QStringLiteral("Sans serif"), 1.0, files("Nunito", true)},
      {QStringLiteral("atkinson"), QStringLiteral("AtkinsonHyperlegible"),
       QStringLiteral("Atkinson Hyperlegible"), QStringLiteral("Sans serif"), 1.0,
       files("AtkinsonHyperlegible", true)},
      {QStringLiteral("serif"),
       QStringLiteral("Lora"),
       QStringLiteral("Lora"),
       QStringLiteral("Serif"),
       1.0,
       {}},
      {QStringLiteral("merriweather"), QStringLiteral("Merriweather"), QStringLiteral("Merriweather"),
       QStringLiteral("Serif"), 0.94, files("Merriweather", true)},
      {QStringLiteral("playfair"), QStringLiteral("PlayfairDisplay"), QStringLiteral("Playfair Display"),
       QStringLiteral("Serif"), 1.04, files("PlayfairDisplay", true)},
      {QStringLiteral("garamond"), QStringLiteral("EBGaramond"), QStringLiteral("EB Garamond"),
       QStringLiteral("Serif"), 1.14, files("EBGaramond", true)},
      {QStringLiteral("mono"),
       QStringLiteral("JetBrainsMono"),
       QStringLiteral("JetBrains Mono"),
       QStringLiteral("Monospace"),
       1.0,
       {}},
      {QStringLiteral("hand"),
       QStringLiteral("Caveat"),
       QStringLiteral("Caveat"),
       QStringLiteral("Handwriting"),
       1.2,
       {}},
      {QStringLiteral("patrick"), QStringLiteral("PatrickHand"), QStringLiteral("Patrick Hand"),
       QStringLiteral("Handwriting"), 1.1, files("PatrickHand", false)},
      {QStringLiteral("kalam"), QStringLiteral("Kalam"), QStringLiteral("Kalam"),
       QStringLiteral("Handwriting"), 1.04, files("Kalam", true)},
      {QStringLiteral("dancing"), QStringLiteral("DancingScript"), QStringLiteral("Dancing Script"),
       QStringLiteral("Handwriting"), 1.16, files("DancingScript", true)},
      {QStringLiteral("bebas"), QStringLiteral("BebasNeue"), QStringLiteral("Bebas Neue"),
       QStringLiteral("Display"), 1.12, files("BebasNeue", false)},
      {QStringLiteral("pacifico"), QStringLiteral("Pacifico"), QStringLiteral("Pacifico"),
       QStringLiteral("Display"), 0.92, files("Pacifico", false)},
  };
  return fonts;
}

// Points into a static list, so the result stays valid; null for an unknown key.
const SketchFont* fontOf(QStringView key) {
  for (const SketchFont& font : sketchFonts())
    if (font.key == key) return &font;
  return nullptr;
}

SketchText parseSketchText(QStringView markup) { return Reader().read(markup); }

QString serializeSketchText(QStringView text, const std::vector<StyleSpan>& runs) {
  QStringList lines;
  // The 1 stands for the line break: in "ab\ncd" the second line starts at 3, and a bold run from
  // 1 to 4 gives a**b** and **c**d.
  int start = 0;
  for (const QStringView line : text.split(u'\n')) {
    lines << (runs.empty() || line.isEmpty() ? escaped(line, true) : markedLine(line, start, runs));
    start += int(line.size()) + 1;
  }
  return lines.join(u'\n');
}

QString linedPlainText(QStringView markup) {
  QString text = parseSketchText(markup).text;
  for (qsizetype at = 0;;) {
    const QStringView line = QStringView(text).sliced(at);
    // One character replaces another, so the length and the offsets still to be visited stay the
    // same.
    if (line.startsWith(u"- ") || line.startsWith(u"* ")) text[at] = QChar(0x2022);
    // After a final line break at equals the text's size, where the next round sees an empty view
    // and stops.
    const qsizetype next = text.indexOf(u'\n', at);
    if (next < 0) break;
    at = next + 1;
  }
  return text;
}

}  // namespace sketch_text
