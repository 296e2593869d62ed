#include "screens/tasklist/task_selection_bar.h"

#include <QPainter>

#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

constexpr QRgb kAmber = 0xFFDAA227;
constexpr double kButton = 44;
constexpr double kBarGap = 6;

QColor ink() { return QColor::fromRgbF(0, 0, 0, 0.87f); }

// A round icon button in the bar's dark ink, over the bar's amber.
class BarButton : public ui::Button {
 public:
  BarButton(IconPainter icon, const QString& tooltip, std::function<void()> action, QWidget* parent)
      : ui::Button(Variant::Text, {}, {}, parent) {
    setToolTip(tooltip);
    onPressed = std::move(action);
    setIconPainter(std::move(icon));
  }
  QSize sizeHint() const override { return {int(kButton), int(kButton)}; }

 protected:
  std::optional<ui::ButtonStyle> ownStyle() const override {
    ui::ButtonStyle s;
    s.foreground = ink();
    s.overlay = Qt::transparent;
    s.height = kButton;
    s.iconSize = kButton / 2;
    s.horizontalPadding = kButton / 4;
    return s;
  }
};

ui::Button::IconPainter drawn(char16_t icon) {
  return [icon](QPainter& p, const QRectF& box, const QColor& ink) { icons::paint(p, icon, box, ink); };
}

ui::Button::IconPainter glyph(char16_t glyph) {
  return [glyph](QPainter& p, const QRectF& box, const QColor& ink) { icons::paint(p, glyph, box, ink); };
}

}  // namespace

TaskSelectionBar::TaskSelectionBar(Actions actions, QWidget* parent) : ui::View(parent) {
  buttons_ = {new BarButton(glyph(icons::close), QStringLiteral("Cancel selection"), actions.cancel, this),
              new BarButton(glyph(icons::duplicate), QStringLiteral("Duplicate"), actions.duplicate, this),
              new BarButton(drawn(icons::swapHorizontal), QStringLiteral("Move / Copy to list"),
                            actions.moveCopy, this),
              new BarButton(glyph(icons::remove), QStringLiteral("Delete selected"), actions.remove, this)};
}

void TaskSelectionBar::setCount(int count) {
  count_ = count;
  update();
}

void TaskSelectionBar::layoutChildren() {
  const int top = int((height() - kButton) / 2);
  buttons_[0]->setGeometry(0, top, int(kButton), int(kButton));
  double x = width() - 4;
  for (qsizetype i = buttons_.size() - 1; i >= 1; --i) {
    x -= kButton;
    buttons_[i]->setGeometry(int(x), top, int(kButton), int(kButton));
    x -= kBarGap;
  }
}

void TaskSelectionBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(kAmber));
  p.drawRoundedRect(QRectF(rect()), 14, 14);
  QFont font = ui::fontOf(this, 16, QFont::DemiBold);
  p.setFont(font);
  p.setPen(ink());
  const double left = kButton + 4;
  const double right = width() - 4 - 3 * (kButton + kBarGap);
  const QRectF title(left, 0, std::max(0.0, right - left), height());
  p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(QString::number(count_), Qt::ElideRight, int(title.width())));
}
