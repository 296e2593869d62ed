#pragma once
// One ink stroke of a sketch page and its stored form: one compact JSON text
// per stroke in the document core, read by a fast single-pass reader with a
// full JSON fallback, and the bulk readers of a page's list of texts.
//
// Points and widths are fractions of the page width, for x and y alike; the
// reference page is 794 px wide, so a pen of s px has the width s / 794.
#include <QCoro/QCoroTask>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

struct InkStroke;
class StrokeIntern;
// Strokes handed out by the readers are shared and read-only.
using InkStrokePtr = std::shared_ptr<const InkStroke>;
using InkStrokeList = QList<InkStrokePtr>;

struct InkStroke {
  static constexpr double kDefaultWidth = 0.004;

  QList<QPointF> pts{};
  QColor color{};
  double width = kDefaultWidth;
  double opacity = 1;
  std::optional<QString> shape{};
  std::optional<QList<double>> pressures{};
  std::optional<QString> rec{};
  std::optional<qint64> rt{};
  std::optional<QString> brush{};
  bool highlighter = false;
  std::optional<QString> nib{};

  // A highlighter stroke, or a see-through one without pressures, brush,
  // shape or nib: laid under the other ink.
  bool translucent() const;

  QString toJson() const;
  // Fast reader first, the full JSON reader when it fails; never throws.
  static std::optional<InkStroke> tryParse(QStringView text);

  // The fields to replace; an absent one is kept. `unlinked` clears rec and rt.
  struct Changes {
    std::optional<QColor> color{};
    std::optional<double> opacity{};
    std::optional<QList<double>> pressures{};
    std::optional<QList<QPointF>> pts{};
    std::optional<double> width{};
    bool unlinked = false;
  };
  InkStroke copyWith(const Changes& changes) const;

  // Every readable text in order, cached under the list's shared data for as
  // long as some copy of that list lives.
  static InkStrokeList parseAll(const QStringList& texts);
  // How a sliced reader gives way between slices (the UI kit's idle scheduler in the app).
  using YieldSlice = std::function<QCoro::Task<>()>;
  // The same in slices of about 3 ms through the document's intern table,
  // awaiting yieldSlice between slices; none when keepGoing does not answer
  // true after a yield (nothing is cached then).
  static QCoro::Task<std::optional<InkStrokeList>> parseSliced(QStringList texts, YieldSlice yieldSlice,
                                                               std::function<bool()> keepGoing,
                                                               std::shared_ptr<StrokeIntern> intern);

  // Drops every cached page (tests).
  static void resetCaches();
};

// The strokes parsed from each text of one document, so a reload gives back
// the same stroke objects for texts that did not change.
class StrokeIntern {
 public:
  // Key text held per document, in UTF-16 code units, before it is emptied.
  static constexpr qint64 kLimitChars = 16'777'216;
  // Documents whose tables are kept, the most recently used ones.
  static constexpr int kDocs = 2;

  // The document's table, created empty when absent, made the most recent.
  static std::shared_ptr<StrokeIntern> of(const QString& docId);
  // Whether the document has a table now (tests).
  static bool holds(const QString& docId);
  static void reset();

  qint64 chars() const { return chars_; }

 private:
  friend struct InkStroke;
  // Whether the table holds a few texts spread over the list, as it does for a page read before.
  bool readBefore(const QStringList& texts) const;
  // The stroke for text not yet in used, which it joins; none when unreadable. read, when given, is the
  // text as already read, taken from there.
  InkStrokePtr parse(const QString& text, std::unordered_set<const InkStroke*>& used,
                     std::optional<InkStroke>* read = nullptr);

  QHash<QString, InkStrokeList> byText_;
  qint64 chars_ = 0;
};

// The two readers behind InkStroke::tryParse, apart, so that they can be
// held to agreeing.
namespace ink_readers {
// The single-pass reader; none when the text is not in the form it takes.
std::optional<std::optional<InkStroke>> fast(QStringView text);
// The full JSON reader.
std::optional<InkStroke> full(QStringView text);
}  // namespace ink_readers

namespace ink {

// The default ink, and the colour of every unreadable colour text.
inline constexpr QRgb kDefaultInk = 0xFF1A1A1A;

// An opaque colour from "#rrggbb", "rrggbb", "#aarrggbb" and the like: the
// first "#" dropped, the rest read as a hexadecimal integer of which the low
// 24 bits are the colour. Empty, absent or unreadable text gives kDefaultInk.
QColor colorOf(std::optional<QStringView> text);
// "#" and six lower-case hex digits of the colour's red, green and blue.
QString hexOf(const QColor& color);

}  // namespace ink
