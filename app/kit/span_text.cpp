/*
 * Draws a wrapped paragraph of styled runs and tells which run a tap hit. Painting, hit testing
 * and measuring all go through layOut, which fills a fresh text layout from the current runs,
 * style, text scale and theme, so what is tapped matches what is drawn and no stored layout can go
 * stale. The setters therefore only replace their data and ask for new geometry and a repaint.
 */
#include "kit/span_text.h"

#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <cmath>

#include "kit/app_media.h"
#include "kit/backdrop.h"
#include "theme/app_theme.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

SpanText::SpanText(std::vector<TextRun> runs, ParagraphStyle style, QWidget* parent)
    : View(parent), runs_(std::move(runs)), style_(std::move(style)) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* detector = new ui::GestureDetector(this);
  auto* tap = detector->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTapUp = [this](const ui::PointerEvent& event) {
    if (onTap) onTap(tagAt(event.localPosition(this)));
  };
}

void SpanText::setRuns(std::vector<TextRun> runs) {
  runs_ = std::move(runs);
  updateGeometry();
  update();
}

void SpanText::setStyle(ParagraphStyle style) {
  style_ = std::move(style);
  updateGeometry();
  update();
}

QString SpanText::text() const {
  QString all;
  for (const TextRun& run : runs_) all += run.text;
  return all;
}

QColor SpanText::paragraphInk() const {
  if (style_.color.isValid()) return style_.color;
  const QColor onSurface = ui::Theme::of(this).colors.onSurface;
  // The opacity multiplies the theme colour's own alpha: 0.5 on an alpha of 0.8 gives 0.4.
  const QColor ink = ui::atOpacity(onSurface, style_.inkOpacity * onSurface.alphaF());
  const std::optional<QColor> behind = AppBackdrop::colourBehind(this);
  if (!behind) return ink;
  // The faint ink where it reads on the backdrop, else solid white or black, whichever reads better.
  if (app_theme::contrastRatio(ui::alphaBlend(ink, *behind), *behind) >= 4.5) return ink;
  const QColor white(Qt::white), black(Qt::black);
  return app_theme::contrastRatio(white, *behind) >= app_theme::contrastRatio(black, *behind) ? white : black;
}

double SpanText::layOut(QTextLayout& layout, double width) const {
  const double scale = AppMedia::of(this).textScale;
  const QFont font = ui::fontOf(this, style_.size * scale, style_.weight);
  // A line break of the runs starts a new line: QTextLayout breaks only at a line separator.
  QString shown = text();
  // One character replaces one, so the run lengths still fit the shown string.
  shown.replace(u'\n', QChar::LineSeparator);
  layout.setText(shown);
  layout.setFont(font);
  QList<QTextLayout::FormatRange> formats;
  int start = 0;
  const QColor paragraph = paragraphInk();
  for (const TextRun& run : runs_) {
    QTextCharFormat format;
    format.setForeground(run.color.isValid() ? run.color : paragraph);
    // A weight of 0 sets nothing, which leaves the paragraph font's weight in force.
    if (run.weight) format.setFontWeight(run.weight);
    format.setFontUnderline(run.underline);
    formats.append({start, int(run.text.size()), format});
    start += int(run.text.size());
  }
  layout.setFormats(formats);
  QTextOption option(style_.alignment);
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  const double lineAdvance = style_.size * scale * style_.lineHeight;
  double y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    // Centres the glyphs in the taller line box, as a line height does.
    line.setPosition(QPointF(0, y + (lineAdvance - line.height()) / 2));
    y += lineAdvance;
  }
  layout.endLayout();
  return y;
}

int SpanText::heightForWidth(int width) const {
  QTextLayout layout;
  return int(std::ceil(layOut(layout, std::max(1, width))));
}

QSize SpanText::sizeHint() const {
  QTextLayout layout;
  // So wide that in practice only the text's own line breaks end a line.
  layOut(layout, 100000);
  return {int(std::ceil(layout.maximumWidth())), heightForWidth(100000)};
}

int SpanText::tagAt(const QPointF& point) const {
  QTextLayout layout;
  layOut(layout, width());
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    const QRectF box = line.naturalTextRect();
    // Tests the line's own height, not the advance, so a point in a gap between two lines matches
    // neither and ends at -1.
    if (point.y() < line.y() || point.y() >= line.y() + line.height()) continue;
    if (point.x() < box.left() || point.x() > box.right()) return -1;
    // CursorOnCharacter gives the character under the point, not the nearest gap between
    // characters. With runs of 5 and 3 characters, index 6 falls in the second, which covers 5 to
    // 7.
    const int index = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
    int start = 0;
    for (const TextRun& run : runs_) {
      if (index >= start && index < start + run.text.size()) return run.tag;
      start += int(run.text.size());
    }
    return -1;
  }
  return -1;
}

void SpanText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QTextLayout layout;
  layOut(layout, width());
  layout.draw(&painter, QPointF(0, 0));
}
