#pragma once
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtGui/QColor>
#include <optional>

#include "sketch_model/sketch_text.h"
#include "text/controllers/styled_text_controller.h"

// The editor of the page text box being edited: styled text read from and
// written to lined-text markup, shown by the lined-text rules, with a style
// picked at a caret kept for the text typed next there.
class LinedTextController : public StyledTextController {
 public:
  LinedTextController() = default;

  double lineGap = 32;                  // pixels
  QColor baseColor = QColor(0x23262E);  // unstyled text

  // Sets colour and gap; the caller rebuilds.
  void configure(const QColor& color, double gap);
  // Drops any pending style and installs the markup's text and runs.
  void loadMarkdown(QStringView markup);
  QString toMarkdown() const;

  // A pending style is given to a pure insertion at its caret, and dropped by
  // any other change or when the caret leaves.
  using StyledTextController::setValue;
  void setValue(ui::TextEditingValue value, std::optional<ui::TextChange> change) override;
  // The text by the lined-text rules, as rich spans: sizes, weights, slants,
  // underlines and colours (font families are in linedSpan()).
  ui::RichSpan buildTextSpan(const ui::RichStyle& style, bool withComposing) const override;
  // The formats of that tree.
  QList<QTextLayout::FormatRange> formatRanges(const ui::RichStyle& style,
                                               bool withComposing) const override {
    return TextEditingController::formatRanges(style, withComposing);
  }
  // The text by the lined-text rules with every format, families included.
  LinedSpan linedSpan() const;

  // The attributes at the selection: the pending style at its caret.
  StyleSpan currentAttrs() const;
  // "b" bold, "i" italic, anything else underline.
  void toggle(QStringView key);
  // "s" clears the size.
  void setSize(const QString& key);
  // "sans" clears the font.
  void setFont(const QString& key);
  void setTextColor(std::optional<QString> hex);
  void setHighlight(std::optional<QString> hex);
  // Size key and bold over the whole lines of the selection; pressed again
  // on a heading of that size it clears both.
  void heading(const QString& key);
  void clearAll();

  const std::optional<StyleSpan>& pendingStyle() const { return pendingStyle_; }

 private:
  void apply(const Edit& edit);

  std::optional<StyleSpan> pendingStyle_;
  int pendingAt_ = -1;
};
