#include "screens/sketch/sketch_bottom_bar.h"

#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

#include "kit/three_zone_bar.h"
#include "ui/theme.h"

namespace {

QFont barFont(const QWidget* w, int weight) {
  QFont font = w->font();
  font.setPixelSize(12);
  font.setWeight(QFont::Weight(weight));
  return font;
}

SketchDockButton::Painter text(std::function<QString()> label) {
  return [label = std::move(label)](QPainter& p, const QRectF& box, const SketchDockButton& b) {
    p.setFont(barFont(&b, QFont::DemiBold));
    const auto& colors = ui::Theme::of(&b).colors;
    p.setPen(b.isSelected() ? colors.primary : colors.onSurface);
    p.drawText(box, Qt::AlignCenter, label());
  };
}

}  // namespace

SketchDockButton::SketchDockButton(QString tooltip, Painter painter, QSize size, QWidget* parent)
    : ui::Pressable(parent), painter_(std::move(painter)), size_(size) {
  setTip(tooltip);
}

SketchDockButton::Painter SketchDockButton::glyph(char16_t codePoint, double pixels) {
  return [codePoint, pixels](QPainter& p, const QRectF& box, const SketchDockButton& b) {
    QFont font(QStringLiteral("lucide"));
    font.setPixelSize(int(pixels));
    p.setFont(font);
    p.setPen(ui::Theme::of(&b).colors.onSurface);
    p.drawText(box, Qt::AlignCenter, QString(QChar(codePoint)));
  };
}

void SketchDockButton::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

void SketchDockButton::setTip(const QString& tooltip) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
}

void SketchDockButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  const QRectF box = QRectF(rect());
  const double layer = std::max(stateLayer(), selected_ ? 0.6 : 0.0);
  if (layer > 0) {
    QColor fill = colors.primary;
    fill.setAlphaF(0.14 * layer);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 10, 10);
  }
  painter_(p, box, *this);
}

SketchBottomBar::SketchBottomBar(Actions actions, bool viewOnly, QWidget* parent) : ui::View(parent) {
  zoom_ = new SketchDockButton(QStringLiteral("Zoom"), text([this] { return zoomText_; }), {56, 36});
  zoom_->onPressed = actions.onZoom;
  ThreeZoneConfig config;
  config.left = {ZoneItem{.widget = zoom_, .keep = true}};
  if (!viewOnly) {
    tools_ =
        new SketchDockButton(QStringLiteral("Sketch tools"), SketchDockButton::glyph(0xE1F9, 20), {40, 36});
    tools_->onPressed = actions.onTools;
    config.centre = {ZoneItem{.widget = tools_}};
    settings_ = new SketchDockButton(QStringLiteral("Sketchpad settings"),
                                     SketchDockButton::glyph(0xE29A, 18), {40, 36});
    settings_->onPressed = actions.onSettings;
    config.right = {ZoneItem{.widget = settings_}};
  }
  config.minScale = 0.7;
  bar_ = new ThreeZoneBar(std::move(config), this);
}

void SketchBottomBar::setZoom(double zoom, bool locked) {
  zoomText_ = QString::number(std::lround(zoom * 100)) + u'%';
  zoom_->setTip(locked ? QStringLiteral("Zoom (locked)") : QStringLiteral("Zoom"));
  zoom_->update();
}

void SketchBottomBar::setToolsOpen(bool open) {
  if (tools_) tools_->setSelected(open);
}

void SketchBottomBar::setZoomOpen(bool open) { zoom_->setSelected(open); }

void SketchBottomBar::setSettingsOpen(bool open) {
  if (settings_) settings_->setSelected(open);
}

void SketchBottomBar::layoutChildren() {
  bar_->setGeometry(QRect(8, 0, std::max(0, width() - 16), height()));
}

SketchPageIsland::SketchPageIsland(std::function<void(int page)> onBookmark, QWidget* parent)
    : ui::View(parent) {
  if (!onBookmark) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    return;
  }
  bookmark_ = new SketchDockButton(
      QStringLiteral("Bookmark page"),
      [this](QPainter& p, const QRectF& box, const SketchDockButton& b) {
        QFont font(QStringLiteral("lucide"));
        font.setPixelSize(18);
        p.setFont(font);
        p.setPen(bookmarked_ ? QColor::fromRgba(kBookmarkRed) : ui::Theme::of(&b).colors.onSurface);
        // A filled bookmark when set, an outlined one with a plus otherwise.
        p.drawText(box, Qt::AlignCenter, QString(QChar(bookmarked_ ? 0xE060 : 0xE3F8)));
      },
      {30, 30}, this);
  bookmark_->onPressed = [this, onBookmark = std::move(onBookmark)] { onBookmark(page_); };
}

void SketchPageIsland::setPage(int page, int count, bool bookmarked) {
  const int n = std::clamp(page, 0, std::max(count - 1, 0));
  page_ = n;
  bookmarked_ = bookmarked;
  text_ = QStringLiteral("p.%1/%2").arg(n + 1).arg(count);
  placeholder_ = QStringLiteral("p.%1/%2").arg(QString(QString::number(count).size(), u'8')).arg(count);
  if (bookmark_)
    bookmark_->setTip(bookmarked ? QStringLiteral("Remove bookmark") : QStringLiteral("Bookmark page"));
  updateGeometry();
  resize(sizeHint());
  if (bookmark_) bookmark_->update();
  update();
}

double SketchPageIsland::labelLeft() const { return bookmark_ ? 8 + 30 + 1 + 8 : 12; }

QSize SketchPageIsland::sizeHint() const {
  const QFontMetrics m(barFont(this, QFont::Bold));
  return {int(labelLeft()) + m.horizontalAdvance(placeholder_) + 12, m.height() + 22};
}

void SketchPageIsland::layoutChildren() {
  if (bookmark_) bookmark_->setGeometry(8, (height() - 30) / 2, 30, 30);
}

void SketchPageIsland::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  p.setPen(QPen(colors.outlineVariant, 1));
  p.setBrush(colors.surface);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  if (bookmark_) {
    p.setPen(QPen(colors.outlineVariant, 1));
    const double x = 8 + 30 + 0.5;
    p.drawLine(QPointF(x, height() / 2.0 - 11), QPointF(x, height() / 2.0 + 11));
  }
  p.setFont(barFont(this, QFont::Bold));
  p.setPen(bookmarked_ ? QColor::fromRgba(kBookmarkRed) : colors.onSurface);
  p.drawText(QRectF(labelLeft(), 0, width() - labelLeft() - 12, height()), Qt::AlignVCenter | Qt::AlignLeft,
             text_);
}
