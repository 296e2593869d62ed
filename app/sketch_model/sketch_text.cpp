/*
 * Reads the small markup of sketch text boxes into plain text with style runs, writes such runs
 * back as markup, and lays the text out on ruled lines. Markup goes through the reader to text and
 * runs, then through buildSpans() to Qt formats, which a small cache keeps for measuring and
 * painting; both break lines the same way, so the measured height fits what is painted. Fonts load
 * on demand through a replaceable asset reader, one shared load per font. The cache, the loads and
 * the reader are function-local statics without locks, so they belong to one thread, and
 * resetForTests() puts them back.
 */
#include "sketch_model/sketch_text.h"

#include <QtGui/QPainter>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <algorithm>
#include <list>

#include "base/service_resets.h"
#include "base/shared_task.h"

namespace {

// The inherited attributes of a piece of markup being read.
struct Attrs {
  // runFormat() turns b, i and u into bold, italic and underline, sz and ff into the size and font
  // looked up in the tables, col into the text colour and hl into the highlight behind it.
  bool b = false;
  bool i = false;
  bool u = false;
  std::optional<QString> sz;
  std::optional<QString> ff;
  std::optional<QString> col;
  std::optional<QString> hl;

  // Decides whether a stretch gets a run at all; text with nothing set is stored without one.
  bool any() const { return b || i || u || sz || ff || col || hl; }
};

const QRegularExpression& listPrefix() {
  // Matches "- ", "* " and numbers such as "12. " at the start of a line; the blank after the mark
  // is part of the match.
  static const QRegularExpression re(QStringLiteral("^([-*] |\\d+\\.\\s)"));
  return re;
}

const QRegularExpression& tokenList() {
  // Only letters, digits, "=" and "," may stand before the bar, so a colour token has to be
  // written without "#"; otherwise the "{{" is read as plain text.
  static const QRegularExpression re(QStringLiteral("^[a-zA-Z0-9=,]+$"));
  return re;
}

// The first occurrence of token at or after from; -1.
qsizetype findFrom(QStringView piece, QStringView token, qsizetype from) {
  return from > piece.size() ? -1 : piece.indexOf(token, from);
}

// Where plain text ends: the next marker at or after from.
qsizetype nextMarker(QStringView piece, qsizetype from) {
  // A lone "_" or "{" does not stop the scan, only the doubled forms do, while a single "*" is
  // already a marker.
  for (qsizetype at = from; at < piece.size(); ++at) {
    const QStringView rest = piece.sliced(at);
    if (rest.startsWith(u'*') || rest.startsWith(u"__") || rest.startsWith(u"{{")) return at;
  }
  return piece.size();
}

// Holds one result that read() moves out at the end, so a Reader serves for one markup. Lines are
// read one by one, which means no marker pairs across a line break and no run contains one. Run
// positions count in the whole plain text, not in the line.
class Reader {
 public:
  SketchText read(QStringView markup) {
    const QList<QStringView> lines = markup.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
      if (n > 0) out_.text += u'\n';
      readLine(lines[n]);
    }
    return std::move(out_);
  }

 private:
  void readLine(QStringView line) {
    Attrs state;
    // The heading mark is dropped from the text and lives on as bold plus a size. "### " cannot
    // match the first test, because its third character is "#" and not a space.
    if (line.startsWith(u"## ")) {
      line = line.sliced(3);
      state.sz = QStringLiteral("l");
    } else if (line.startsWith(u"### ")) {
      line = line.sliced(4);
      state.sz = QStringLiteral("m");
    }
    state.b = state.sz.has_value();
    const auto prefix = listPrefix().match(line);
    if (prefix.hasMatch()) {
      // The list mark is appended before inline reading starts. Otherwise the first star of "* a
      // *b*" would pair with the star before "b" and both would vanish from the text.
      Attrs heading;
      heading.b = state.b;
      heading.sz = state.sz;
      append(prefix.capturedView(0), heading);
      line = line.sliced(prefix.capturedLength(0));
    }
    readInline(line, state);
  }

  // Walks the piece from left to right and calls itself for the text between two markers. Each
  // turn moves "at" forward by at least one character and each nested piece is shorter than its
  // parent, so the reading ends on unbalanced input too.
  void readInline(QStringView piece, const Attrs& state) {
    qsizetype at = 0;
    while (at < piece.size()) {
      const QStringView rest = piece.sliced(at);
      if (rest.startsWith(u"{{")) {
        // The first bar ends the token list and the first "}}" after it ends the run, so attribute
        // runs do not nest. If either is missing or the tokens do not qualify, the braces fall
        // through and come out as text.
        const qsizetype bar = piece.indexOf(u'|', at + 2);
        const qsizetype close = bar < 0 ? -1 : findFrom(piece, u"}}", bar + 1);
        const QStringView tokens = bar < 0 ? QStringView() : piece.sliced(at + 2, bar - at - 2);
        if (close >= 0 && tokenList().match(tokens).hasMatch()) {
          readInline(piece.sliced(bar + 1, close - bar - 1), withTokens(state, tokens));
          at = close + 2;
          continue;
        }
      }
      // The longest marker is tried first. With "**" ahead of it, "***a***" would be read as a
      // bold "*a" followed by a stray "*".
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
      // Without this step the loop would stay on the same spot for ever. In "2 * 3" the star finds
      // no partner and is appended as a single character.
      if (end == at) end = at + 1;  // a marker that opened nothing
      append(piece.sliced(at, end - at), state);
      at = end;
    }
  }

  // A marker at `at` closed later in the piece: the text between is read
  // with the marker's attribute on.
  template <typename Set>
  bool pair(QStringView piece, qsizetype& at, QStringView marker, Set set, const Attrs& state) {
    if (!piece.sliced(at).startsWith(marker)) return false;
    // The nearest later marker closes the pair. "at" is changed only on success, since the caller
    // tries the next marker at the same place after a failure.
    const qsizetype close = findFrom(piece, marker, at + marker.size());
    if (close < 0) return false;
    Attrs inner = state;
    set(inner);
    readInline(piece.sliced(at + marker.size(), close - at - marker.size()), inner);
    at = close + marker.size();
    return true;
  }

  static Attrs withTokens(const Attrs& state, QStringView tokens) {
    Attrs next = state;
    // "l,c=ff0000,mono" sets size, colour and font; of two tokens of one kind the later wins.
    // Unknown tokens are ignored, "s" among them, and LineWriter relies on that for runs that
    // change nothing.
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

  void append(QStringView text, const Attrs& state) {
    if (text.isEmpty()) return;
    // Start and end are the text's length before and after appending, so the run covers [start,
    // end). Nested markers do not yield nested runs: each stretch gets one run with the full set
    // of inherited attributes.
    const int start = int(out_.text.size());
    out_.text += text;
    if (state.any())
      out_.runs.emplace_back(start, int(out_.text.size()), state.b, state.i, state.u, state.col, state.hl,
                             state.sz, state.ff);
  }

  SketchText out_;
};

// The text of one run (or of none) written so that it reads back as it
// stands: a character that could open or close a marker is written as an
// attribute run of its own, in which it cannot pair with anything.
class LineWriter {
 public:
  explicit LineWriter(QString& out) : out_(out) {}

  // Cuts the text at characters that need a run of their own and writes the stretches between them
  // whole. "a*b" without a run becomes "a{{s|*}}b", which reads back as the same three characters.
  void segment(QStringView text, const StyleSpan* run, bool lineStart) {
    const QStringList tokens = run ? tokensOf(*run) : QStringList();
    qsizetype from = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
      const bool isolate = mustIsolate(text, k, !tokens.isEmpty());
      // An uncovered line that begins with "## " as plain text would come back as a heading.
      // Isolating the first "#" gives "{{s|#}}# x", which no longer starts with the heading mark.
      const bool heading = lineStart && k == 0 && !run && text[0] == u'#' &&
                           (text.startsWith(u"## ") || text.startsWith(u"### "));
      if (!isolate && !heading) continue;
      stretch(text.sliced(from, k - from), run, tokens, lineStart && from == 0);
      literal(text[k], run, tokens);
      from = k + 1;
    }
    stretch(text.sliced(from), run, tokens, lineStart && from == 0);
  }

 private:
  // Size, font, colour and highlight share one token list; bold, underline and italic have markers
  // of their own and are not listed here.
  static QStringList tokensOf(const StyleSpan& run) {
    QStringList tokens;
    if (run.sz) tokens << *run.sz;
    if (run.ff) tokens << *run.ff;
    if (run.col) tokens << QStringLiteral("c=") + *run.col;
    if (run.hl) tokens << QStringLiteral("h=") + *run.hl;
    return tokens;
  }

  // "*" pairs with any later "*"; "_" and "{" only with a neighbour of their
  // kind or a marker next to them, which is also what a neighbouring
  // character written on its own leaves; "}" only ends an attribute run early.
  static bool mustIsolate(QStringView text, qsizetype k, bool hasTokens) {
    const auto marker = [](QChar c) { return c == u'*' || c == u'_' || c == u'{' || c == u'}'; };
    const QChar c = text[k];
    // The edges of a segment count as neighbouring markers, because what is written next to them
    // is not known here. Inside "snake_case" the underscore stays as it is, while both of "a__b"
    // are isolated.
    const bool first = k == 0, last = k + 1 == text.size();
    if (c == u'*') return true;
    if (c == u'_' || c == u'{') return first || last || marker(text[k - 1]) || marker(text[k + 1]);
    // Inside a token run a final "}" would touch the closing braces: "{{m|a}}}" ends at the first
    // "}}" and leaves a loose "}" outside the run.
    if (c == u'}') return hasTokens && (last || marker(text[k + 1]));
    return false;
  }

  void stretch(QStringView text, const StyleSpan* run, const QStringList& tokens, bool lineStart) {
    if (text.isEmpty()) return;
    if (!run) {
      out_ += text;
      return;
    }
    // The closers are built by prepending, so they mirror the openers: all three give
    // "**__*text*__**". Bold and italic alone join up to "***text***", which the reader takes as
    // its triple marker.
    QString opener, closer;
    if (run->b) opener += u"**", closer.prepend(u"**");
    if (run->u) opener += u"__", closer.prepend(u"__");
    if (run->i) opener += u'*', closer.prepend(u'*');
    // An italic opener before a space at a line start would read as a bullet.
    const bool bullet = tokens.isEmpty() && opener == u"*" && lineStart && text.startsWith(u' ');
    if (!tokens.isEmpty() || bullet)
      out_ += QStringLiteral("{{") + (bullet ? QStringLiteral("s") : tokens.join(u',')) + u'|' + opener +
              text.toString() + closer + QStringLiteral("}}");
    else
      out_ += opener + text.toString() + closer;
  }

  // One character in a run of its own, the inline markers outside it: a run
  // "s" changes nothing. A "}" stays outside any run, so it keeps only the
  // markers, and an asterisk is italic only when it is bold too.
  void literal(QChar c, const StyleSpan* run, const QStringList& tokens) {
    QString opener, closer;
    if (run) {
      // In "*{{s|*}}*" the opening star would pair with the one inside the braces. With bold the
      // marker is "***", which the single star inside cannot close; for the same reason the
      // underline goes inside it and not between "**" and "*".
      const bool italic = run->i && (c != u'*' || run->b);
      if (run->b && italic) {
        opener = QStringLiteral("***"), closer = QStringLiteral("***");
        if (run->u) opener += u"__", closer.prepend(u"__");
      } else {
        if (run->b) opener += u"**", closer.prepend(u"**");
        if (run->u) opener += u"__", closer.prepend(u"__");
        if (italic) opener += u'*', closer.prepend(u'*');
      }
    }
    // "{{s|}}}" would close at the first "}}" with nothing inside and leave the brace outside the
    // run, without the run's attributes.
    if (c == u'}') {
      out_ += opener + c + closer;
      return;
    }
    const QString list = tokens.isEmpty() ? QStringLiteral("s") : tokens.join(u',');
    out_ += opener + QStringLiteral("{{") + list + u'|' + c + QStringLiteral("}}") + closer;
  }

  QString& out_;
};

// Writes one line of the text as markup. Runs are given in positions of the whole text and may
// reach past the line on either side; the part inside is cut out, so a run over a line break is
// written once in each line.
QString markedLine(QStringView line, int lineStart, const std::vector<StyleSpan>& runs) {
  std::vector<const StyleSpan*> over;
  const int lineEnd = lineStart + int(line.size());
  for (const StyleSpan& run : runs)
    if (run.s < lineEnd && run.e > lineStart && !run.isPlain()) over.push_back(&run);
  // Runs with equal starts keep their given order, and the earlier one wins where they overlap, as
  // in buildSpans().
  std::stable_sort(over.begin(), over.end(),
                   [](const StyleSpan* a, const StyleSpan* b) { return a->s < b->s; });

  QString out;
  LineWriter writer(out);
  int cursor = 0;
  const int length = int(line.size());
  // A list marker that no run covers is read as it stands.
  const auto prefix = listPrefix().match(line);
  // Without this copy the star of "* milk" would be isolated and written as "{{s|*}} milk". If a
  // run begins inside the mark, the mark goes through the writer like other text.
  if (prefix.hasMatch() && (over.empty() || over.front()->s - lineStart >= prefix.capturedLength(0))) {
    cursor = int(prefix.capturedLength(0));
    out += line.first(cursor);
  }
  for (const StyleSpan* run : over) {
    // The cursor is the lower bound, so text already written is not written twice: of runs [0,5)
    // and [3,8) the second supplies only [5,8). A run that lies wholly behind the cursor is
    // skipped.
    const int from = std::clamp(run->s - lineStart, cursor, length);
    const int to = std::clamp(run->e - lineStart, 0, length);
    if (from >= to) continue;
    writer.segment(line.sliced(cursor, from - cursor), nullptr, cursor == 0);
    writer.segment(line.sliced(from, to - from), run, from == 0);
    cursor = to;
  }
  writer.segment(line.sliced(cursor), nullptr, cursor == 0);
  return out;
}

// The program's files of a family: regular, and bold when it has one.
QStringList fontFiles(const QString& family, bool bold) {
  QStringList list{QStringLiteral("assets/fonts/%1-Regular.woff").arg(family)};
  if (bold) list << QStringLiteral("assets/fonts/%1-Bold.woff").arg(family);
  return list;
}

}  // namespace

namespace sketch_text {

// The factor is a share of the line gap: at a gap of 21, "xs" is 10.5 and is set as 11 pixels, "l"
// is 19.32 and is set as 19.
const QList<SketchTextSize>& sketchTextSizes() {
  static const QList<SketchTextSize> sizes{
      {QStringLiteral("xs"), QStringLiteral("Small"), 0.5},
      {QStringLiteral("s"), QStringLiteral("Normal"), 0.62},
      {QStringLiteral("m"), QStringLiteral("Large"), 0.74},
      {QStringLiteral("l"), QStringLiteral("Extra large"), 0.92},
  };
  return sizes;
}

const QList<SketchFont>& sketchFonts() {
  const auto files = [](const char* family, bool bold) { return fontFiles(QLatin1String(family), bold); };
  // Each entry holds the key used in markup, the family name used in formats, the label, the kind,
  // a size correction that runFormat() multiplies in, and the files to load on use. An empty file
  // list makes ensureSketchFont() return at once. fontOf() hands out pointers into this list, so
  // it must stay static and unchanged.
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

const SketchFont* fontOf(QStringView key) {
  for (const SketchFont& font : sketchFonts())
    if (font.key == key) return &font;
  return nullptr;
}

SketchText parseSketchText(QStringView markup) { return Reader().read(markup); }

QString serializeSketchText(QStringView text, const std::vector<StyleSpan>& runs) {
  QStringList lines;
  int start = 0;
  for (const QStringView line : text.split(u'\n')) {
    lines << markedLine(line, start, runs);
    // The extra one stands for the line break that split() removed; without it the runs would slip
    // by one character with each line.
    start += int(line.size()) + 1;
  }
  return lines.join(u'\n');
}

QString linedPlainText(QStringView markup) {
  QString text = parseSketchText(markup).text;
  for (qsizetype at = 0;;) {
    // The bullet replaces one character by one, so positions stay valid. The view is taken anew
    // for each line because writing into text may move its storage.
    const QStringView line = QStringView(text).sliced(at);
    if (line.startsWith(u"- ") || line.startsWith(u"* ")) text[at] = QChar(0x2022);
    const qsizetype next = text.indexOf(u'\n', at);
    if (next < 0) break;
    at = next + 1;
  }
  return text;
}

}  // namespace sketch_text

namespace {

// The same value as the "s" entry of the size table. The reader stores no size for "s", so body
// text gets its size from here, and the two have to stay equal.
constexpr double kBodyFactor = 0.62;
constexpr qsizetype kSpanCacheSize = 128;
const QString kBodyFamily = QStringLiteral("Inter");

double sizeFactor(const std::optional<QString>& key) {
  if (key)
    for (const SketchTextSize& size : sketch_text::sketchTextSizes())
      if (size.key == *key) return size.factor;
  return kBodyFactor;
}

void setPixelSize(QTextCharFormat& format, double pixels) {
  // Rounds to whole pixels and keeps at least 1, so a tiny or zero line gap still gives a valid
  // font size.
  format.setProperty(QTextFormat::FontPixelSize, std::max(1, int(std::lround(pixels))));
}

QTextCharFormat runFormat(const QTextCharFormat& base, const StyleSpan& run, double lineGap) {
  QTextCharFormat format = base;
  const SketchFont* font = run.ff ? sketch_text::fontOf(*run.ff) : nullptr;
  if (run.ff) {
    QCoro::Task<> load =
        sketch_text::ensureSketchFont(run.ff);  // not awaited: the face comes on a later layout
    Q_UNUSED(load);
  }
  if (font) format.setFontFamilies(QStringList{font->family});
  // A font without a size also needs a new pixel size, because its scale applies. At a gap of 21,
  // "garamond" with "l" gives 21 * 0.92 * 1.14 = 22.02, set as 22.
  if (run.sz || run.ff) setPixelSize(format, lineGap * sizeFactor(run.sz) * (font ? font->scale : 1.0));
  if (run.b) format.setFontWeight(QFont::Bold);
  if (run.i) format.setFontItalic(true);
  if (run.u) format.setFontUnderline(true);
  if (run.col) format.setForeground(styled_text::colorFromHex(*run.col));
  if (run.hl) {
    QColor highlight = styled_text::colorFromHex(*run.hl);
    highlight.setAlphaF(0.45f);
    format.setBackground(highlight);
  }
  return format;
}

bool startsList(QStringView text, qsizetype at) {
  // The test of at == 0 comes first, so text[-1] is not read. Numbered items do not count, as they
  // keep their digits.
  return (at == 0 || text[at - 1] == u'\n') &&
         (text.sliced(at).startsWith(u"- ") || text.sliced(at).startsWith(u"* "));
}

// The span cache: most recently used last.
struct SpanCache {
  // List iterators stay valid when other entries are moved or erased, which lets the index store
  // them. The list and the index must change together and hold the same keys.
  std::list<std::pair<QString, std::shared_ptr<const LinedSpan>>> entries;
  QHash<QString, decltype(entries)::iterator> index;
};

SpanCache& spanCache() {
  static SpanCache cache;
  return cache;
}

// Where a file of the program's data lies: data/ beside the executable.
QString dataFilePath(const QString& path) {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/") + path);
}

sketch_text::AssetReader dataFileReader() {
  // The path is taken by value, so it lives in the coroutine's own frame. The read itself runs
  // without suspending, and a file that cannot be opened gives none.
  return [](QString path) -> QCoro::Task<std::optional<QByteArray>> {
    QFile file(dataFilePath(path));
    if (!file.open(QIODevice::ReadOnly)) co_return std::nullopt;
    co_return file.readAll();
  };
}

sketch_text::AssetReader& assetReader() {
  static sketch_text::AssetReader reader = dataFileReader();
  return reader;
}

using FontLoad = std::shared_ptr<SharedTask<bool>>;

QHash<QString, FontLoad>& fontLoads() {
  // Keyed by font key. A load stays here while it runs and after it has succeeded, so each later
  // use finds it finished; a failed one is taken out in ensureSketchFont().
  static QHash<QString, FontLoad> loads;
  return loads;
}

// Adds the family's files to the text engine; false when a file is missing
// or unusable.
QCoro::Task<bool> loadFont(QStringList assets) {
  for (const QString& path : assets) {
    // The copy keeps this reader alive across the co_await, even if setFontAssetReader() replaces
    // the shared one meanwhile.
    const sketch_text::AssetReader reader = assetReader();
    QCoro::Task<std::optional<QByteArray>> read = reader(path);
    const std::optional<QByteArray> bytes = co_await std::move(read);
    if (!bytes || QFontDatabase::addApplicationFontFromData(*bytes) < 0) co_return false;
  }
  co_return true;
}

const QRegularExpression& attrRunOpener() {
  // Finds openers anywhere in the markup without looking for their closing braces, so a font can
  // be loaded for an opener that is later shown as plain text.
  static const QRegularExpression re(QStringLiteral("\\{\\{([a-zA-Z0-9=,]+)\\|"));
  return re;
}

QCoro::Task<> awaitAll(QStringList keys) {
  std::vector<QCoro::Task<>> loads;
  // All loads are started before the first is awaited; QCoro tasks run as soon as they are called,
  // so the loads overlap instead of following one another.
  for (const QString& key : keys) loads.push_back(sketch_text::ensureSketchFont(key));
  for (QCoro::Task<>& load : loads) co_await std::move(load);
}

}  // namespace

namespace sketch_text {

QTextCharFormat bodyStyleFor(const QColor& color, double lineGap) {
  QTextCharFormat format;
  format.setForeground(color);
  setPixelSize(format, kBodyFactor * lineGap);
  format.setFontWeight(QFont::Normal);
  format.setFontItalic(false);
  format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
  format.setFontLetterSpacing(0);
  format.setFontWordSpacing(0);
  format.setFontFamilies(QStringList{kBodyFamily});
  return format;
}

LinedStrut strutFor(double lineGap) {
  const double fontSize = kBodyFactor * lineGap;
  // The second value is the line gap as a multiple of the font size, 21 / 13.02 = 1.61 for a gap
  // of 21. A gap of zero gives 1.0 instead of a division by zero.
  return LinedStrut{fontSize, fontSize > 0 ? lineGap / fontSize : 1.0, 0, true, kBodyFamily};
}

LinedSpan buildSpans(const QString& text, const std::vector<StyleSpan>& runs, const QColor& color,
                     double lineGap) {
  LinedSpan span;
  span.text = text;
  span.base = bodyStyleFor(color, lineGap);
  const int length = int(text.size());
  // Collects each position where the format may change, so that one format holds for each piece
  // between neighbours. "ab\ncd" with a run [1,4) is cut at 0, 1, 2, 3, 4 and 5. Runs that reach
  // past the text are clamped to it.
  std::vector<int> cuts{0, length};
  for (const StyleSpan& run : runs) {
    cuts.push_back(std::clamp(run.s, 0, length));
    cuts.push_back(std::clamp(run.e, 0, length));
  }
  for (int at = 0; at < length; ++at)
    if (text[at] == u'\n') {
      // A line break becomes a piece of its own and keeps the base format. It also makes each line
      // start a cut, which is why the bullet test below needs to look at piece starts only.
      cuts.push_back(at);
      cuts.push_back(at + 1);
    }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<StyleSpan> sorted = runs;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.s < b.s; });

  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    const int from = cuts[k], to = cuts[k + 1];
    if (from >= to) continue;
    // Tests the original text and changes the copy, one character for one, so the cuts and formats
    // still fit.
    if (startsList(text, from)) span.text[from] = QChar(0x2022);
    QTextCharFormat format = span.base;
    if (!(to - from == 1 && text[from] == u'\n')) {
      // Picks the first run in start order that ends behind this piece's start. If it begins
      // later, so do all after it, and the piece stays plain. With runs [0,5) and [3,8), the piece
      // [3,5) takes the first.
      const auto run =
          std::find_if(sorted.begin(), sorted.end(), [&](const StyleSpan& r) { return r.e > from; });
      if (run != sorted.end() && run->s <= from) format = runFormat(span.base, *run, lineGap);
    }
    span.formats.append({from, to - from, format});
  }
  return span;
}

std::shared_ptr<const LinedSpan> linedTextSpan(const QString& markup, const QColor& color, double lineGap) {
  // Keyed by the text itself: equal texts build equal spans, so no span is
  // ever handed to a text it was not built from.
  const QString key =
      markup + u'|' + QString::number(lineGap, 'f', 2) + u'|' + QString::number(color.rgba(), 16);
  SpanCache& cache = spanCache();
  if (const auto hit = cache.index.find(key); hit != cache.index.end()) {
    // Moving the node to the end marks it as used last and leaves its iterator valid, so the index
    // needs no update.
    cache.entries.splice(cache.entries.end(), cache.entries, hit.value());
    return cache.entries.back().second;
  }
  const SketchText read = parseSketchText(markup);
  auto span = std::make_shared<const LinedSpan>(buildSpans(read.text, read.runs, color, lineGap));
  if (qsizetype(cache.entries.size()) >= kSpanCacheSize) {
    // The index entry goes first, because the key is read from the list node that pop_front()
    // destroys. Callers that still hold the evicted span keep it alive through their shared
    // pointer.
    cache.index.remove(cache.entries.front().first);
    cache.entries.pop_front();
  }
  cache.entries.emplace_back(key, span);
  cache.index.insert(key, std::prev(cache.entries.end()));
  return span;
}

namespace {

// The span's formats that fall in the paragraph [start, end), relative to its start.
QList<QTextLayout::FormatRange> paragraphFormats(const LinedSpan& span, qsizetype start, qsizetype end) {
  QList<QTextLayout::FormatRange> formats;
  for (const QTextLayout::FormatRange& range : span.formats) {
    // A format over [3,9) and a paragraph [5,12) give start 0 and length 4; formats that miss the
    // paragraph drop out.
    const qsizetype from = std::max<qsizetype>(range.start, start);
    const qsizetype to = std::min<qsizetype>(range.start + range.length, end);
    if (from < to) formats.append({int(from - start), int(to - from), range.format});
  }
  return formats;
}

}  // namespace

double measureLinedText(const QString& markup, double lineGap, double width) {
  if (markup.trimmed().isEmpty()) return 0;
  // The colour has no influence on line breaks, so a fixed one will do. It is part of the cache
  // key, so measuring and painting in another colour use separate entries.
  const std::shared_ptr<const LinedSpan> span = linedTextSpan(markup, Qt::black, lineGap);
  QFont baseFont = span->base.font();
  int lines = 0;
  qsizetype start = 0;
  for (const QStringView paragraph : QStringView(span->text).split(u'\n')) {
    const qsizetype end = start + paragraph.size();
    QTextLayout layout(paragraph.toString(), baseFont);
    layout.setFormats(paragraphFormats(*span, start, end));
    layout.beginLayout();
    int inParagraph = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(std::max(0.0, width));
      ++inParagraph;
    }
    layout.endLayout();
    // An empty paragraph still takes up one ruled line. paintLinedText() applies the same rule,
    // and the two loops must stay alike or boxes would be too high or too low for their text.
    lines += std::max(inParagraph, 1);
    start = end + 1;
  }
  return lines * strutFor(lineGap).lineHeight();
}

void paintLinedText(QPainter& canvas, const LinedSpan& span, QPointF topLeft, double width, double lineGap) {
  const double lineHeight = strutFor(lineGap).lineHeight();
  const QFont baseFont = span.base.font();
  double y = 0;
  qsizetype start = 0;
  for (const QStringView paragraph : QStringView(span.text).split(u'\n')) {
    const qsizetype end = start + paragraph.size();
    QTextLayout layout(paragraph.toString(), baseFont);
    layout.setFormats(paragraphFormats(span, start, end));
    layout.beginLayout();
    int inParagraph = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(std::max(0.0, width));
      // Each line is centred in its strut, whatever the sizes in it.
      line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
      y += lineHeight;
      ++inParagraph;
    }
    layout.endLayout();
    canvas.save();
    canvas.setPen(span.base.foreground().color());
    layout.draw(&canvas, topLeft);
    canvas.restore();
    if (inParagraph == 0) y += lineHeight;
    start = end + 1;
  }
}

// Applies to files read from now on. Fonts whose load is already finished are not read again.
void setFontAssetReader(AssetReader reader) { assetReader() = std::move(reader); }

void resetForTests() {
  // Forgets the loads but does not take fonts out of the font database, so faces added earlier
  // stay known to Qt.
  fontLoads().clear();
  assetReader() = dataFileReader();
  spanCache() = {};
}

QCoro::Task<> ensureSketchFont(std::optional<QString> key) {
  const SketchFont* font = key ? fontOf(*key) : nullptr;
  // No key, an unknown key and a font without files of its own are all done at once.
  if (!font || font->assets.isEmpty()) co_return;
  auto& loads = fontLoads();
  FontLoad load = loads.value(font->key);
  if (!load) {
    // Stored before it is awaited, so a second caller joins the running load instead of adding the
    // files twice.
    load = std::make_shared<SharedTask<bool>>(loadFont(font->assets));
    loads.insert(font->key, load);
  }
  // The local pointer keeps the load alive if the table is cleared during the wait. The table may
  // also hold a newer load by then, so the entry is removed only if it is still this one.
  const bool loaded = co_await *load;
  // A failed load is forgotten, so that the next use tries again.
  if (!loaded && fontLoads().value(font->key) == load) fontLoads().remove(font->key);
}

QCoro::Task<> ensureSketchFontsIn(QStringList markups) {
  // A set, so a font used in many boxes is asked for once.
  QSet<QString> keys;
  for (const QString& markup : markups)
    for (auto match = attrRunOpener().globalMatch(markup); match.hasNext();)
      for (const QString& token : match.next().captured(1).split(u','))
        if (fontOf(token)) keys.insert(token);
  if (keys.isEmpty()) co_return;
  QCoro::Task<> all = awaitAll(QStringList(keys.begin(), keys.end()));
  co_await std::move(all);
}

QCoro::Task<> ensureAllSketchFonts() {
  QStringList keys;
  for (const SketchFont& font : sketchFonts()) keys << font.key;
  QCoro::Task<> all = awaitAll(keys);
  co_await std::move(all);
}

}  // namespace sketch_text

namespace {

// Families the system's font packages name with spaces.
QString systemFamilyOf(const QString& family) {
  static const QHash<QString, QString> spaced{
      {QStringLiteral("JetBrainsMono"), QStringLiteral("JetBrains Mono")},
      {QStringLiteral("EBGaramond"), QStringLiteral("EB Garamond")},
      {QStringLiteral("BebasNeue"), QStringLiteral("Bebas Neue")},
      {QStringLiteral("DancingScript"), QStringLiteral("Dancing Script")},
      {QStringLiteral("AtkinsonHyperlegible"), QStringLiteral("Atkinson Hyperlegible")},
      {QStringLiteral("PlayfairDisplay"), QStringLiteral("Playfair Display")},
      {QStringLiteral("PatrickHand"), QStringLiteral("Patrick Hand")},
  };
  return spaced.value(family, family);
}

// Whether the text engine knows the family by its table name, directly or as
// a substitute for the name the font itself gives.
bool knownByTableName(const QString& family) {
  // Asking can change state: when only the spaced name is installed, as with "EB Garamond" for
  // "EBGaramond", a substitution is registered so that formats using the table name find it.
  if (QFontDatabase::hasFamily(family)) return true;
  const QString system = systemFamilyOf(family);
  if (system == family || !QFontDatabase::hasFamily(system)) return false;
  QFont::insertSubstitution(family, system);
  return true;
}

// Adds the program's own files of a family (regular and bold for one that is
// never loaded on use); false when one is missing or unusable.
bool addShippedFiles(const SketchFont& font) {
  // Fonts with an empty file list are skipped by ensureSketchFont(), so their regular and bold
  // files have to be added here.
  const QStringList assets = font.assets.isEmpty() ? fontFiles(font.family, true) : font.assets;
  for (const QString& path : assets)
    if (QFontDatabase::addApplicationFont(dataFilePath(path)) < 0) return false;
  return true;
}

}  // namespace

namespace sketch_text {

QStringList installSketchFonts() {
  QStringList missing;
  for (const SketchFont& font : sketchFonts()) {
    // Files are added only if the family is not known yet. The second question is needed because
    // it confirms the name and registers a substitution if the files bring the spaced one.
    if (!knownByTableName(font.family) && !(addShippedFiles(font) && knownByTableName(font.family)))
      missing << font.label;
  }
  if (!missing.isEmpty())
    qWarning().noquote() << QStringLiteral("text box fonts not installed, shown in Inter: ") +
                                missing.join(QStringLiteral(", "));
  return missing;
}

}  // namespace sketch_text

// The initialiser does the work, handing over the reset function during static initialisation; the
// value itself is not read.
[[maybe_unused]] const bool joinedSketchTextResets =
    ServiceResets::join("sketch_text", &sketch_text::resetForTests);
