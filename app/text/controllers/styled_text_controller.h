#pragma once
// Text controllers of styled text: StyledTextController keeps its style spans
// on their characters through every edit, applies formatting commands to a
// selection and renders spans, the composing range and find marks;
// FindableTextController marks the matches of a query in a plain field.
// The rich-text find helpers of styled text are here too.
#include <QtCore/QString>
#include <functional>
#include <optional>
#include <vector>

#include "base/observable.h"
#include "text/styled_text.h"
#include "ui/rich_text.h"
#include "ui/text_editing.h"

namespace styled_text {

// Find marks: every match, and the current one (ARGB).
inline const QColor kFindMatchBackground = QColor::fromRgba(0x73FFD60A);
inline const QColor kFindCurrentBackground = QColor::fromRgba(0xE6FFB300);
inline const QColor kFindCurrentText = QColor::fromRgba(0xFF1A1A1A);

// The text in the style with every match of the query marked; one span of
// the whole text when nothing matches.
ui::RichSpan findHighlightSpan(const QString& text, QStringView query, const ui::RichStyle& style);
// The tree with the matches of the query in its plain text marked; the
// match whose number firstIndex + k equals currentIndex as the current one.
ui::RichSpan markFindsInSpan(const ui::RichSpan& span, QStringView query, int firstIndex, int currentIndex);

}  // namespace styled_text

class StyledTextController : public ui::TextEditingController {
 public:
  using Edit = std::function<void(StyleSpan&)>;

  StyledTextController() = default;

  // The spans of the text, sorted by start after every formatting command.
  std::vector<StyleSpan> spans;
  // Raised by one on every change of `spans`; layout caches key on it.
  Observable<int> revision;

  const std::vector<styled_text::FindRange>& findRanges() const { return findRanges_; }
  int findCurrent() const { return findCurrent_; }

  // A new text moves the spans along with the edit before it is stored.
  using ui::TextEditingController::setValue;
  void setValue(ui::TextEditingValue value, std::optional<ui::TextChange> change) override;
  void splice(ui::TextChange change, QStringView inserted, ui::TextSelection selection) override;
  // Installs a stored text and its spans (clamped to the text), with no
  // selection; the spans do not follow this change.
  void setContent(QString text, std::vector<StyleSpan> spans);

  // Formatting commands; each does nothing for a selection that is not a
  // non-empty range inside the text.
  void restyle(int a, int b, const Edit& edit);
  // "b" bold, "i" italic, anything else underline.
  void toggleAttr(ui::TextSelection selection, QStringView key);
  void clearStyle(ui::TextSelection selection);
  void setColor(ui::TextSelection selection, std::optional<QString> colour, std::optional<QString> highlight,
                bool isHighlight);
  // "m", "l" or none, over the whole lines of the selection; the size the
  // lines already have switches it off.
  void setLineSize(ui::TextSelection selection, std::optional<QString> size);
  // The attributes that apply at the selection: those typed text would get
  // at a caret, those of the first selected character for a range.
  StyleSpan attrsAt(ui::TextSelection selection) const;

  void setFindMarks(std::vector<styled_text::FindRange> ranges, int current = -1);
  void clearFindMarks();

  // The text cut into pieces at span, find-mark and composing bounds, each in
  // the style its span and marks give.
  ui::RichSpan styledSpan(const QString& text, const ui::RichStyle& style,
                          std::optional<ui::TextRange> composing = std::nullopt) const;
  ui::RichSpan buildTextSpan(const ui::RichStyle& style, bool withComposing) const override;
  QList<QTextLayout::FormatRange> formatRanges(const ui::RichStyle& style, bool withComposing) const override;
  // Cut anew after an edit only over the stretch where the spans, the marks or the length changed.
  QList<QTextLayout::FormatRange> overlayRanges(const ui::RichStyle& style) const override;

 protected:
  // Moves the spans by the edit (styled_text::moveSpans), raising the revision when one moved.
  void moveSpansBy(ui::TextChange change);
  void _split(int x);
  // Indices into `spans` of runs covering [a, b) in order, plain runs added
  // for the gaps.
  std::vector<size_t> _runsIn(int a, int b);
  void _mergeAdjacent();

 private:
  // A stretch [start, end) of the text and the style over the base style it is shown in.
  struct Piece {
    int start;
    int end;
    ui::RichStyle style;
  };
  // The stretch [from, to) of the text cut at the span, find-mark and composing bounds within it.
  std::vector<Piece> pieces(int from, int to, const ui::RichStyle& style,
                            std::optional<ui::TextRange> composing) const;
  const QTextCharFormat& formatOf(const ui::RichStyle& shown) const;
  // The formats of the pieces of [from, to), those in the base style alone left out when `overlay`.
  void appendFormats(QList<QTextLayout::FormatRange>& out, int from, int to, const ui::RichStyle& style,
                     std::optional<ui::TextRange> composing, bool overlay) const;
  // The overlay ranges last given, and what they were cut from.
  struct Given {
    QList<QTextLayout::FormatRange> formats;
    ui::RichStyle style;
    std::vector<StyleSpan> spans;
    std::vector<styled_text::FindRange> marks;
    int current = -1;
    int length = 0;
  };
  // The given ranges with the stretch that changed cut anew, when they can be kept around it.
  std::optional<QList<QTextLayout::FormatRange>> recutGiven(const ui::RichStyle& style, int length) const;
  std::optional<ui::TextRange> composingToShow(bool withComposing) const;
  bool isValidSelection(ui::TextSelection selection) const;
  // Runs edit on every run of [a, b), then merge, revision and notice.
  void editRuns(int a, int b, const std::function<void(std::vector<StyleSpan*>&)>& edit);

  std::vector<styled_text::FindRange> findRanges_;
  int findCurrent_ = -1;
  // The formats of the styles shown lately, so that equal styles share one format.
  mutable std::vector<std::pair<ui::RichStyle, QTextCharFormat>> formatsByStyle_;
  mutable std::optional<Given> given_;
};

class FindableTextController : public ui::TextEditingController {
 public:
  FindableTextController() = default;

  // Set by the owner, which then notifies the listeners.
  QString query;

  ui::RichSpan buildTextSpan(const ui::RichStyle& style, bool withComposing) const override;
};
