#include "screens/panes/attachments/pager_controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "screens/panes/attachments/attachment_controls.h"
#include "screens/panes/attachments/viewer_controls.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

using viewer_look::audioGlyph;
using viewer_look::white;

}  // namespace

// ---- the counter ----

CounterPill::CounterPill(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CounterPill::set(QString text, double opacity) {
  text_ = std::move(text);
  opacity_ = opacity;
  update();
}

void CounterPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setOpacity(opacity_);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgbF(0, 0, 0, 0.55));
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.setFont(ui::fontOf(this, 12, QFont::DemiBold));
  p.setPen(white(0.85));
  sketch_audio::drawTabular(p, QRectF(rect()), text_, Qt::AlignCenter);
}

// ---- the arrows ----

ArrowZone::ArrowZone(bool next, QWidget* parent) : ui::Button(Variant::Text, {}, {}, parent), next_(next) {
  setIconPainter([this](QPainter& p, const QRectF& box, const QColor& ink) {
    audioGlyph(AudioIcon::chevronRight, !next_)(p, box, ink);
  });
  const QString label = next ? QStringLiteral("Next attachment") : QStringLiteral("Previous attachment");
  setToolTip(label);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
}

void ArrowZone::setOpacity(double opacity) {
  opacity_ = opacity;
  update();
}

std::optional<ui::ButtonStyle> ArrowZone::ownStyle() const {
  const double a = std::max(0.0, opacity_);
  ui::ButtonStyle s = ui::Theme::of(this).looks.pagerArrow.style();
  const double x = std::max(0.0, (width() - s.height) / 2.0), y = std::max(0.0, (height() - s.height) / 2.0);
  s.inset = QMarginsF(x, y, x, y);
  s.background = white(0.10 * a);
  s.side = ui::BorderSide{white(0.14 * a), 1};
  s.foreground = white(0.92 * a);
  s.overlay = Qt::transparent;
  return s;
}

// ---- the edit-PDF bar ----

EditPdfBar::EditPdfBar(QWidget* parent)
    : ui::Button(Variant::Filled, QStringLiteral("Edit PDF in Sketchpad"), {}, parent) {
  setToolTip(text());
  setAccessibleName(text());
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  ui::ButtonStyle s;
  s.background = Qt::white;
  s.foreground = Qt::black;
  ui::TextStyle label;
  label.family = ui::Theme::of(this).fontFamily;
  label.pixelSize = 14;
  label.weight = 600;
  s.label = label;
  s.height = 44;
  s.horizontalPadding = 20;
  s.iconSize = 18;
  s.iconGap = 8;
  s.stateLayer = 0.10;
  setStyle(s);
  setIconPainter(
      [](QPainter& p, const QRectF& box, const QColor& ink) { icons::paint(p, icons::edit, box, ink); });
}

// ---- the header ----

void TapSink::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TapSink::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void PagerTitle::set(QString title, QString subtitle, bool renameable) {
  title_ = std::move(title);
  subtitle_ = std::move(subtitle);
  renameable_ = renameable;
  setToolTip(renameable ? QStringLiteral("Rename") : QString());
  setAccessibleName(title_);
  setCursor(renameable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void PagerTitle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f = ui::fontOf(this, 15, QFont::DemiBold);
  p.setFont(f);
  p.setPen(Qt::white);
  const double pencil = renameable_ ? 18 : 0;
  const QString shown = QFontMetricsF(f).elidedText(title_, Qt::ElideRight, width() - pencil);
  const QRectF top(0, 2, width(), 20);
  p.drawText(top, Qt::AlignLeft | Qt::AlignVCenter, shown);
  if (renameable_) {
    const double x = QFontMetricsF(f).horizontalAdvance(shown) + 5;
    icons::paint(p, icons::edit, QRectF(x, 5, 13, 13), white(0.6));
  }
  p.setFont(ui::fontOf(this, 11.5, QFont::Normal));
  p.setPen(white(0.55));
  p.drawText(QRectF(0, 22, width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(p.font()).elidedText(subtitle_, Qt::ElideRight, width()));
}
