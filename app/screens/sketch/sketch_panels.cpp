/*
 * Sizes a panel's card and paints two controls by hand: a track of segments and a menu row. One
 * function gives a segment's box, and both the press targets and the painting use it, so clicks
 * land on what is drawn. Colours are read from the theme at each paint. Clicks go out through the
 * callbacks given to the constructors.
 */
#include "screens/sketch/sketch_panels.h"

#include <QtGui/QPainter>
#include <algorithm>

#include "ui/theme.h"

namespace sketch_panels {

// There is no size between the two cards: with wide set, 600 gives 576, 500 gives 288 and 200
// gives 200.
int cardWidth(int available, bool wide) {
  if (wide && available >= kWideCard) return kWideCard;
  return std::min(available, kNarrowCard);
}

}  // namespace sketch_panels

namespace {

QFont sized(const QWidget* w, int pixels, QFont::Weight weight = QFont::Normal) {
  QFont font = w->font();
  font.setPixelSize(pixels);
  font.setWeight(weight);
  return font;
}

// Icons are drawn as characters of this family, so it has to be registered under this name;
// otherwise Qt substitutes another font and the code points show as something else.
QFont iconFont(int pixels) {
  QFont font(QStringLiteral("lucide"));
  font.setPixelSize(pixels);
  return font;
}

// Replaces the colour's own alpha; it does not multiply it.
QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(alpha);
  return c;
}

}  // namespace

SketchSeg::SketchSeg(QList<Item> items, int selected, std::function<void(int)> onChanged, QWidget* parent)
    : ui::View(parent), items_(std::move(items)), selected_(selected) {
  for (int i = 0; i < items_.size(); ++i) {
    auto* hit = new ui::Pressable(this);
    hit->setAccessibleName(items_[i].label);
    hit->setCursor(Qt::PointingHandCursor);
    // Each closure keeps its own copy of the callback and its index. The selection is not changed
    // here and has no setter, so showing another one takes a new control.
    hit->onPressed = [onChanged, i] {
      if (onChanged) onChanged(i);
    };
    hits_ << hit;
  }
}

QRectF SketchSeg::segmentRect(int index) const {
  // 3 px stay free at each end: 240 px and three items give segments 78 wide at 3, 81 and 159.
  const double inner = std::max(0.0, width() - 6.0);
  const double w = items_.isEmpty() ? 0 : inner / double(items_.size());
  return QRectF(3 + index * w, 3, w, height() - 6);
}

void SketchSeg::layoutChildren() {
  // Rounds outwards, so fractional widths leave no gap between neighbouring targets.
  for (int i = 0; i < hits_.size(); ++i) hits_[i]->setGeometry(segmentRect(i).toAlignedRect());
}

void SketchSeg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  const QRectF track = QRectF(rect());
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(colors.onSurface, 0.08));
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  if (selected_ >= 0 && selected_ < items_.size()) {
    const QRectF h = segmentRect(selected_);
    // The shadow is the same shape 1 px lower, drawn first so that only its lower rim shows.
    p.setBrush(withAlpha(Qt::black, 0.18));
    p.drawRoundedRect(h.translated(0, 1), h.height() / 2, h.height() / 2);
    p.setBrush(colors.surface);
    p.drawRoundedRect(h, h.height() / 2, h.height() / 2);
  }
  for (int i = 0; i < items_.size(); ++i) {
    const bool on = i == selected_;
    const QRectF box = segmentRect(i);
    const QColor muted = withAlpha(colors.onSurface, 0.6);
    const QFont text = sized(this, 13, on ? QFont::DemiBold : QFont::Medium);
    const QFontMetricsF m(text);
    const double iconW = items_[i].icon ? 15 + 6 : 0;
    const double labelW = std::min(m.horizontalAdvance(items_[i].label), box.width() - iconW - 8);
    double x = box.center().x() - (iconW + labelW) / 2;
    if (items_[i].icon) {
      p.setFont(iconFont(15));
      p.setPen(on ? colors.primary : muted);
      p.drawText(QRectF(x, box.top(), 15, box.height()), Qt::AlignCenter, QString(QChar(*items_[i].icon)));
      x += iconW;
    }
    p.setFont(text);
    p.setPen(on ? colors.onSurface : muted);
    p.drawText(QRectF(x, box.top(), labelW, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
               m.elidedText(items_[i].label, Qt::ElideRight, labelW));
  }
}

SketchNavRow::SketchNavRow(char16_t icon, QString label, std::function<void()> onTap, QString value,
                           QWidget* parent)
    : ui::Pressable(parent), icon_(icon), label_(std::move(label)), value_(std::move(value)) {
  onPressed = std::move(onTap);
  // Reads the member, since the parameter has already been moved from.
  setAccessibleName(label_);
  setCursor(Qt::PointingHandCursor);
}

void SketchNavRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  const QColor ink = danger_ ? colors.error : colors.onSurface;
  if (const double layer = stateLayer(); layer > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(colors.onSurface, 0.08 * layer));
    p.drawRect(rect());
  }
  p.setFont(iconFont(18));
  p.setPen(ink);
  p.drawText(QRectF(14, 0, 24, height()), Qt::AlignCenter, QString(QChar(icon_)));
  p.setFont(sized(this, 14));
  p.drawText(QRectF(48, 0, width() - 48, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
  // A danger row ends here, without chevron or value, even if it was given one.
  if (danger_) return;
  const QColor muted = withAlpha(colors.onSurface, 0.6);
  p.setFont(iconFont(17));
  p.setPen(muted);
  p.drawText(QRectF(width() - 34, 0, 20, height()), Qt::AlignCenter, QString(QChar(0xE06F)));
  if (value_.isEmpty()) return;
  const QFont font = sized(this, 13);
  p.setFont(font);
  const QString shown = QFontMetricsF(font).elidedText(value_, Qt::ElideRight, 104);
  p.drawText(QRectF(width() - 34 - 110, 0, 106, height()), Qt::AlignVCenter | Qt::AlignRight, shown);
}
