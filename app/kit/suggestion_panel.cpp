/*
 * Draws suggestions as rows in a rounded panel, sets the part that matches the query in bold and
 * reports a tapped row. Painting, tapping and the size hint each walk the items from the top with
 * the same row heights and 6 px margin, so a change to one must be made in all three. The owner
 * moves the highlight through stepHighlight and reads it back through highlightedValue; a tap
 * calls onChoose and leaves the highlight alone.
 */
#include "kit/suggestion_panel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/pointer_router.h"
#include "ui/shape_border.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace {

ui::TextStyle lineStyle(const ui::Theme& theme, double size) {
  ui::TextStyle s = theme.text.bodyMedium;
  s.pixelSize = size;
  s.lineHeight = 1.3;
  return s;
}

}  // namespace

SuggestionPanel::SuggestionPanel(std::vector<SuggestionItem> items, QString query, double minWidth,
                                 double maxWidth, QWidget* parent)
    : View(parent),
      items_(std::move(items)),
      query_(std::move(query)),
      minWidth_(minWidth),
      maxWidth_(maxWidth) {
  auto* tap = (new ui::GestureDetector(this))->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTapUp = [this](const ui::PointerEvent& e) {
    // Starts below the top margin, as paintEvent does, so a tap in that margin hits no row.
    double y = 6;
    for (const SuggestionItem& item : items_) {
      const double h = rowHeight(item);
      if (e.localPosition(this).y() >= y && e.localPosition(this).y() < y + h && onChoose)
        onChoose(item.value);
      y += h;
    }
  };
}

std::pair<double, double> SuggestionPanel::widthRange(double minWidth, double maxWidth) {
  const double least = std::max(200.0, minWidth);
  return {least, std::max(least, maxWidth)};
}

QColor SuggestionPanel::surfaceOf(const ui::ColorRoles& scheme, bool dark) {
  // On a dark theme a 10 % white veil lifts the surface before the primary tint goes over it; on a
  // light one only the 7 % tint is laid on.
  const QColor base = dark ? ui::alphaBlend(ui::atOpacity(Qt::white, 0.10), scheme.surface) : scheme.surface;
  return ui::alphaBlend(ui::atOpacity(scheme.primary, dark ? 0.14 : 0.07), base);
}

std::optional<EmphasisRuns> SuggestionPanel::emphasis(const QString& text, const QString& query) {
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return std::nullopt;
  const QString lower = text.toLower();
  // For "Anna" and " NN " the query becomes "nn", found at 1, which gives "A", "nn" and "a"; the
  // runs are cut from the original text, so its capitals stay.
  const qsizetype at = lower.indexOf(q);
  if (at < 0) return std::nullopt;
  // Lower-casing may change a text's length; the runs stay within the shown text.
  const qsizetype start = std::min(at, text.size());
  const qsizetype end = std::min(at + q.size(), text.size());
  return EmphasisRuns{text.left(start), text.mid(start, end - start), text.mid(end)};
}

// A 14 px label line and a 12 px secondary line, both 1.3 high.
double SuggestionPanel::rowHeight(const SuggestionItem& item) const {
  double h = std::ceil(14 * 1.3);
  if (item.secondary && !item.secondary->isEmpty()) h += std::ceil(12 * 1.3);
  return h + 2 * verticalPadding(item);
}

void SuggestionPanel::stepHighlight(int step) {
  const int n = int(items_.size());
  if (n == 0) return;
  // From none, down goes to the first and up to the last.
  int next = highlighted_ < 0 ? (step > 0 ? 0 : n - 1) : highlighted_ + step;
  // Of three items, a step down from 2 gives 3 and so none; the next step down starts again at 0.
  if (next < 0 || next >= n) next = -1;
  if (next == highlighted_) return;
  highlighted_ = next;
  update();
}

std::optional<QString> SuggestionPanel::highlightedValue() const {
  if (highlighted_ < 0 || highlighted_ >= int(items_.size())) return std::nullopt;
  return items_[size_t(highlighted_)].value;
}

QSize SuggestionPanel::sizeHint() const {
  const auto [least, most] = widthRange(minWidth_, maxWidth_);
  const QFontMetricsF fm(lineStyle(ui::Theme::of(this), 14).font());
  double w = least;
  double h = 12;
  for (const SuggestionItem& item : items_) {
    // Matches the label box in paintEvent: 12 px on each side, and 36 more for the 24 px avatar
    // disc and its 12 px gap.
    w = std::max(w, fm.horizontalAdvance(item.label) + 24 + (item.avatarInitials ? 36 : 0));
    h += rowHeight(item);
  }
  return QSize(int(std::ceil(std::min(w, most))), int(std::ceil(std::min(h, kMaxHeight))));
}

void SuggestionPanel::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  const auto& c = theme.colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in, so the 1 px border, centred on the path, stays within the widget.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(r, 12, 12);
  p.fillPath(shape, surfaceOf(c, theme.dark));
  p.strokePath(shape, QPen(theme.dark ? ui::atOpacity(Qt::white, 0.16)
                                      : (c.outlineVariant.isValid() ? c.outlineVariant : c.onBackground),
                           1));
  QPainterPath clip;
  clip.addRoundedRect(r, 11, 11);
  // Set after the border is stroked, so it does not cut the border; from here on it keeps the
  // full-width highlight inside the rounded corners.
  p.setClipPath(clip);
  double y = 6;
  const auto drawRuns = [&](QRectF box, const QString& text, ui::TextStyle style, const QColor& ink) {
    const auto runs = emphasis(text, query_);
    QFont normal = style.font();
    style.weight = 700;
    QFont bold = style.font();
    p.setPen(ink);
    double x = box.left();
    const auto draw = [&](const QString& part, const QFont& font) {
      p.setFont(font);
      p.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter, part);
      x += QFontMetricsF(font).horizontalAdvance(part);
    };
    // Without a match the text is a single run and can be elided as a whole; otherwise each run
    // starts where the advance of the one before ended.
    if (!runs) return draw(QFontMetricsF(normal).elidedText(text, Qt::ElideRight, box.width()), normal);
    draw(runs->before, normal);
    draw(runs->match, bold);
    draw(runs->after, normal);
  };
  for (int i = 0; i < int(items_.size()); ++i) {
    const SuggestionItem& item = items_[size_t(i)];
    const double h = rowHeight(item);
    const double pad = verticalPadding(item);
    if (i == highlighted_) p.fillRect(QRectF(0, y, width(), h), ui::atOpacity(c.onSurface, 0.08));
    double x = 12;
    if (item.avatarInitials) {
      p.setPen(Qt::NoPen);
      p.setBrush(ui::atOpacity(c.primary, 0.2));
      p.drawEllipse(QRectF(x, y + (h - 24) / 2, 24, 24));
      x += 24 + 12;
    }
    const QRectF label(x, y + pad, width() - x - 12, std::ceil(14 * 1.3));
    drawRuns(label, item.label, lineStyle(theme, 14), c.onSurface);
    // The same test as in rowHeight, so an empty secondary text gets no line. The box is the 19 px
    // label box moved down by its height and shortened to 16.
    if (item.secondary && !item.secondary->isEmpty())
      drawRuns(label.translated(0, label.height()).adjusted(0, 0, 0, std::ceil(12 * 1.3) - label.height()),
               *item.secondary, lineStyle(theme, 12), ui::variantInk(c));
    y += h;
  }
}
