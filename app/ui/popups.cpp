#include "ui/popups.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

#include "base/clock.h"
#include "ui/controls.h"
#include "ui/theme.h"

namespace ui {
namespace {

// Ties an overlay entry and its future together: closing removes the entry
// and completes the future once.
struct Popup {
  std::shared_ptr<OverlayEntry> entry;
  std::shared_ptr<RouteFuture::State> result = std::make_shared<RouteFuture::State>();
  void close(const QVariant& value) {
    if (entry) entry->remove();
    RouteFuture::complete(result, value);
  }
};

RouteFuture openModal(QWidget* anchor, PopupCard* card, QColor barrier, bool dismissible) {
  auto popup = std::make_shared<Popup>();
  card->onClose = [popup](const QVariant& v) { popup->close(v); };
  popup->entry = Overlay::of(anchor).insertModal(card, barrier, dismissible ? std::function<void()>([popup] {
    popup->close({});
  }) : std::function<void()>());
  return RouteFuture(popup->result);
}

}  // namespace

PopupCard::PopupCard(QWidget* parent) : View(parent) {}

void PopupCard::close(const QVariant& result) {
  if (onClose) onClose(result);
}

void PopupCard::paintEvent(QPaintEvent*) {
  const auto& c = Theme::of(this).colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  p.fillPath(shape, c.surfaceContainer);
  p.strokePath(shape, QPen(c.outlineVariant, 1));
}

namespace {

class DialogCard : public PopupCard {
 public:
  DialogCard(const QString& title, const QString& text, const QStringList& actions) : title_(title), text_(text) {
    for (int i = 0; i < actions.size(); ++i) {
      auto* b = new Button(i == actions.size() - 1 ? Button::Variant::Filled : Button::Variant::Text, actions[i], {}, this);
      b->onPressed = [this, i] { close(i); };
      buttons_.push_back(b);
    }
  }
  QSize sizeHint() const override { return {360, 200}; }

 protected:
  void layoutChildren() override {
    int x = width() - 24;
    for (int i = int(buttons_.size()) - 1; i >= 0; --i) {
      const QSize s = buttons_[i]->sizeHint();
      x -= s.width();
      buttons_[i]->setGeometry(x, height() - 24 - s.height(), s.width(), s.height());
      x -= 8;
    }
  }
  void paintEvent(QPaintEvent* e) override {
    PopupCard::paintEvent(e);
    const Theme& theme = Theme::of(this);
    QPainter p(this);
    p.setPen(theme.colors.onSurface);
    p.setFont(theme.text.titleLarge.font());
    p.drawText(QRectF(24, 24, width() - 48, 32), Qt::AlignLeft | Qt::AlignVCenter, title_);
    p.setPen(theme.colors.onSurfaceVariant);
    p.setFont(theme.text.bodyMedium.font());
    p.drawText(QRectF(24, 64, width() - 48, height() - 64 - 80), Qt::TextWordWrap, text_);
  }

 private:
  QString title_, text_;
  std::vector<Button*> buttons_;
};

class MenuCard : public PopupCard {
 public:
  explicit MenuCard(const QStringList& items) : items_(items) {
    radius = 8;
    setMouseTracking(true);
    for (int i = 0; i < items.size(); ++i) {
      auto* row = new Button(Button::Variant::Text, items[i], {}, this);
      row->onPressed = [this, i] { close(i); };
      rows_.push_back(row);
    }
  }
  QSize sizeHint() const override {
    const QFontMetricsF fm(Theme::of(this).text.labelLarge.font());
    double w = 112;
    for (const QString& s : items_) w = std::max(w, fm.horizontalAdvance(s) + 48);
    return QSize(int(std::ceil(w)), int(items_.size()) * 40 + 16);
  }

 protected:
  void layoutChildren() override {
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->setGeometry(4, 8 + int(i) * 40, width() - 8, 40);
  }

 private:
  QStringList items_;
  std::vector<Button*> rows_;
};

class Sheet : public PopupCard {
 public:
  Sheet(QWidget* content, SheetSide side) : side_(side), content_(content) {
    content->setParent(this);
    radius = 16;
    watch(slide_);
    keep(slide_.listen([this] { place(); }));
  }
  void open() { slide_.forward(); }
  void place() {
    QWidget* host = parentWidget();
    if (!host) return;
    const QRect area = host->rect();
    const double t = curves::easeOutCubic(slide_.value());
    const QSize hint = content_->sizeHint().expandedTo(QSize(240, 160));
    QRect r;
    switch (side_) {
      case SheetSide::Bottom: {
        const int h = std::min(hint.height() + 32, area.height() * 9 / 10);
        r = QRect(0, area.height() - int(std::lround(h * t)), area.width(), h + int(radius));
        break;
      }
      case SheetSide::Left: {
        const int w = std::min(hint.width() + 32, area.width() * 8 / 10);
        r = QRect(-int(radius) - w + int(std::lround((w) * t)), 0, w + int(radius), area.height());
        break;
      }
      case SheetSide::Right: {
        const int w = std::min(hint.width() + 32, area.width() * 8 / 10);
        r = QRect(area.width() - int(std::lround(w * t)), 0, w + int(radius), area.height());
        break;
      }
    }
    setGeometry(r);
  }

 protected:
  void layoutChildren() override {
    const int pad = 16;
    QRect inner = rect().adjusted(pad, pad, -pad, -pad);
    if (side_ == SheetSide::Bottom) inner.setBottom(inner.bottom() - int(radius));
    if (side_ == SheetSide::Left) inner.setLeft(inner.left() + int(radius));
    if (side_ == SheetSide::Right) inner.setRight(inner.right() - int(radius));
    content_->setGeometry(inner);
  }

 private:
  SheetSide side_;
  QWidget* content_;
  AnimationController slide_{250};
};

}  // namespace

RouteFuture showDialog(QWidget* anchor, const QString& title, const QString& text, const QStringList& actions) {
  auto* card = new DialogCard(title, text, actions);
  RouteFuture future = openModal(anchor, card, Theme::of(anchor).colors.scrim, true);
  const QRect window = anchor->window()->rect();
  const QSize size = card->sizeHint().boundedTo(window.size() - QSize(48, 48));
  card->setGeometry(QRect(window.center() - QPoint(size.width() / 2, size.height() / 2), size));
  return future;
}

RouteFuture showSheet(QWidget* anchor, QWidget* content, SheetSide side) {
  auto* sheet = new Sheet(content, side);
  RouteFuture future = openModal(anchor, sheet, Theme::of(anchor).colors.scrim, true);
  sheet->place();
  sheet->open();
  return future;
}

RouteFuture showMenu(QWidget* anchor, const QStringList& items) {
  auto* card = new MenuCard(items);
  RouteFuture future = openModal(anchor, card, Qt::transparent, true);
  const QWidget* window = anchor->window();
  const QSize size = card->sizeHint();
  QPoint at = anchor->mapTo(window, QPoint(0, anchor->height()));
  if (at.y() + size.height() > window->height()) at.setY(anchor->mapTo(window, QPoint()).y() - size.height());
  at.setX(std::clamp(at.x(), 0, std::max(0, window->width() - size.width())));
  at.setY(std::max(0, at.y()));
  card->setGeometry(QRect(at, size));
  return future;
}

namespace {

class TooltipBubble : public QWidget {
 public:
  explicit TooltipBubble(QString text) : text_(std::move(text)) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void expire(std::shared_ptr<OverlayEntry> entry, qint64 ms) {
    entry_ = std::move(entry);
    timer_.start(ms);
  }
  QSize sizeHint() const override {
    const QFontMetricsF fm(Theme::of(this).text.bodySmall.font());
    return QSize(int(std::ceil(fm.horizontalAdvance(text_))) + 16, 24);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.colors.inverseSurface);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    p.setPen(theme.colors.inverseOnSurface);
    p.setFont(theme.text.bodySmall.font());
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
  std::weak_ptr<OverlayEntry> entry_;
  Timer timer_{[this] {
    if (auto e = entry_.lock()) e->remove();
  }};
};

}  // namespace

DropDown::DropDown(QStringList items, QWidget* parent) : Pressable(parent), items_(std::move(items)) {}

void DropDown::setCurrentIndex(int index) {
  if (index < 0 || index >= items_.size() || index == index_) return;
  index_ = index;
  update();
}

void DropDown::activate() {
  QPointer<DropDown> guard(this);
  showMenu(this, items_).then([guard](const QVariant& chosen) {
    if (!guard || !chosen.isValid() || chosen.toInt() == guard->index_) return;
    guard->setCurrentIndex(chosen.toInt());
    if (guard->onChanged) guard->onChanged(guard->index_);
  });
}

QSize DropDown::sizeHint() const {
  const QFontMetricsF fm(Theme::of(this).text.bodyLarge.font());
  double w = 0;
  for (const QString& s : items_) w = std::max(w, fm.horizontalAdvance(s));
  return QSize(int(std::ceil(w)) + 56, 48);
}

void DropDown::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::of(this);
  const auto& c = theme.colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.strokePath(shape, QPen(hasFocus() ? c.primary : c.outline, hasFocus() ? 2 : 1));
  p.fillPath(shape, withOpacity(c.onSurface, 0.08 * stateLayer()));
  p.setPen(isEnabled() ? c.onSurface : withOpacity(c.onSurface, 0.38));
  p.setFont(theme.text.bodyLarge.font());
  p.drawText(rect().adjusted(16, 0, -40, 0), Qt::AlignVCenter | Qt::AlignLeft, items_.value(index_));
  p.drawText(QRect(width() - 36, 0, 24, height()), Qt::AlignCenter, QStringLiteral("▾"));
}

void showTooltip(QWidget* anchor, const QString& text, qint64 durationMs) {
  auto* bubble = new TooltipBubble(text);
  auto entry = Overlay::of(anchor).insert(bubble);
  const QWidget* window = anchor->window();
  const QSize size = bubble->sizeHint();
  QPoint at = anchor->mapTo(window, QPoint(anchor->width() / 2 - size.width() / 2, anchor->height() + 4));
  at.setX(std::clamp(at.x(), 0, std::max(0, window->width() - size.width())));
  bubble->setGeometry(QRect(at, size));
  bubble->expire(entry, durationMs);
}

}  // namespace ui
