#include "screens/cards/card_composer.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QTextEdit>
#include <algorithm>

#include "editor/text_editor.h"
#include "text/controllers/styled_text_controller.h"
#include "ui/controls.h"
#include "ui/theme.h"

namespace {

constexpr double kComposerPad = 16;
constexpr double kHeaderHeight = 44;
constexpr double kLabelHeight = 18;
constexpr double kToolbarHeight = 40;
constexpr double kCaptionHeight = 22;
constexpr double kButtonHeight = 40;
constexpr double kGutter = 14;

bool blank(const FindableTextController* ctl) { return !ctl || ctl->text().trimmed().isEmpty(); }

}  // namespace

CardComposer::CardComposer(ComposerArgs args, QWidget* parent)
    : ui::PopupCard(parent), args_(std::move(args)) {
  _empty = blank(args_.frontCtl) && blank(args_.backCtl);
  front_ = makeEditor(false);
  back_ = makeEditor(true);
  discard_ = new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("\u2715"), this);
  discard_->setToolTip(QStringLiteral("Discard this card"));
  discard_->setAccessibleName(QStringLiteral("Discard this card"));
  discard_->onPressed = [this] { close(int(ComposerOutcome::discard)); };
  swap_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Swap"), QStringLiteral("\u21c5"), this);
  swap_->setToolTip(QStringLiteral("Swap front & back content"));
  swap_->setAccessibleName(QStringLiteral("Swap"));
  swap_->onPressed = [this] {
    if (args_.onSwap) args_.onSwap();
  };
  if (args_.hasSelection)
    primary_ = placement(QStringLiteral("Below selected card"), ComposerOutcome::below, true);
  if (args_.cardCount >= 1) placement(QStringLiteral("Top"), ComposerOutcome::top, false);
  if (args_.cardCount >= 2) placement(QStringLiteral("Middle"), ComposerOutcome::middle, false);
  if (args_.cardCount >= 1) placement(QStringLiteral("Bottom"), ComposerOutcome::bottom, false);
  if (placements_.isEmpty()) primary_ = placement(QStringLiteral("Add card"), ComposerOutcome::bottom, true);
  if (args_.hasSelection) primaryOutcome_ = ComposerOutcome::below;
  for (TextEditor* side : {front_, back_}) side->field()->installEventFilter(this);
  syncEnabled();
}

TextEditor* CardComposer::makeEditor(bool back) {
  TextEditorConfig c;
  c.controller = back ? args_.backCtl : args_.frontCtl;
  c.placeholder = back ? QStringLiteral("Answer…") : QStringLiteral("Question…");
  c.fontSize = 15;
  c.growWithContent = true;
  c.sentenceCase = true;
  c.autofocus = !back;
  c.onChanged = [this, back] { _onTyped(back); };
  c.onPointerDown = [this, back] { _focusSide(back); };
  c.onFocusChanged = [this, back](bool focus) {
    if (focus) _focusSide(back);
  };
  c.onHeight = [this, back](double h) {
    double& side = back ? backHeight_ : frontHeight_;
    const double capped = std::min(h, 6 * 15 * 1.4);
    if (capped == side) return;
    side = capped;
    fitInWindow();
    requestLayout();
  };
  return new TextEditor(std::move(c), this);
}

ui::Button* CardComposer::placement(const QString& label, ComposerOutcome outcome, bool primary) {
  auto* b =
      new ui::Button(primary ? ui::Button::Variant::Filled : ui::Button::Variant::Outlined, label, {}, this);
  b->setAccessibleName(label);
  b->onPressed = [this, outcome] {
    if (!_empty) close(int(outcome));
  };
  placements_.append(b);
  return b;
}

bool CardComposer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return ui::PopupCard::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool back = watched == back_->field();
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  if ((key->key() == Qt::Key_Tab && mods == Qt::NoModifier) || key->key() == Qt::Key_Backtab) {
    editor(!back)->focusField();
    return true;
  }
  if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::ControlModifier) {
    if (!_empty) close(int(primaryOutcome_));
    return true;
  }
  return ui::PopupCard::eventFilter(watched, event);
}

void CardComposer::fitInWindow() {
  if (!window() || window() == this) return;
  const QRect area = window()->rect();
  const int w = std::min(kMaxWidth, area.width() - 32);
  if (width() != w) resize(w, height());
  const QSize size(w, std::min(sizeHint().height(), area.height() - 48));
  setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

void CardComposer::syncEnabled() {
  for (ui::Button* b : placements_) b->setEnabled(!_empty);
}

QString CardComposer::caption() const {
  return _empty ? QStringLiteral("Type a question or an answer to add it") : QStringLiteral("Add to deck");
}

double CardComposer::frontWidth(double bodyWidth, double frontPct) {
  return (bodyWidth - kGutter) * frontPct / 100;
}

void CardComposer::_onTyped(bool back) {
  if (args_.onTextChanged) args_.onTextChanged(back);
  const bool empty = blank(args_.frontCtl) && blank(args_.backCtl);
  if (empty == _empty) return;
  _empty = empty;
  syncEnabled();
  update();
}

void CardComposer::_focusSide(bool back) {
  if (back == _backFocused) return;
  _backFocused = back;
  update();
}

QSize CardComposer::sizeHint() const {
  const double sides = args_.sideBySide ? kLabelHeight + std::max(frontHeight_, backHeight_) + 16
                                        : 2 * (kLabelHeight + 16) + frontHeight_ + backHeight_ + 9;
  const double footer = kCaptionHeight + 8 + kButtonHeight * (primary_ && placements_.size() > 1 ? 2.2 : 1);
  return {kMaxWidth, int(kHeaderHeight + sides + kToolbarHeight + 1 + footer + 2 * kComposerPad)};
}

QRectF CardComposer::column(bool back) const {
  const double w = width() - 2 * kComposerPad;
  const double top = kComposerPad + kHeaderHeight;
  if (args_.sideBySide) {
    const double fw = frontWidth(w, args_.frontPct);
    const double h = kLabelHeight + std::max(frontHeight_, backHeight_) + 16;
    return back ? QRectF(kComposerPad + fw + kGutter, top, w - fw - kGutter, h)
                : QRectF(kComposerPad, top, fw, h);
  }
  const QRectF front(kComposerPad, top, w, kLabelHeight + frontHeight_ + 16);
  if (!back) return front;
  return QRectF(kComposerPad, front.bottom() + 9, w, kLabelHeight + backHeight_ + 16);
}

void CardComposer::layoutChildren() {
  discard_->setGeometry(int(width() - kComposerPad - 36), int(kComposerPad + 4), 36, 36);
  for (const bool back : {false, true}) {
    const QRectF c = column(back);
    editor(back)->setGeometry(
        QRectF(c.left() + 8, c.top() + kLabelHeight + 6, c.width() - 16, back ? backHeight_ : frontHeight_)
            .toRect());
  }
  const double toolbarTop = column(true).bottom() + 6;
  const QSize swap = swap_->sizeHint();
  swap_->setGeometry(int(kComposerPad), int(toolbarTop + (kToolbarHeight - swap.height()) / 2), swap.width(),
                     swap.height());
  const double footerTop = toolbarTop + kToolbarHeight + 1 + kCaptionHeight + 8;
  const double w = width() - 2 * kComposerPad;
  QList<ui::Button*> secondary;
  for (ui::Button* b : placements_)
    if (b != primary_) secondary.append(b);
  double y = footerTop;
  double x = kComposerPad;
  if (primary_ && !secondary.isEmpty() && w >= kWideFooter) {
    const double share = w / (5 + 3.0 * secondary.size());
    primary_->setGeometry(QRectF(x, y, 5 * share - 6, kButtonHeight).toRect());
    x += 5 * share;
    for (ui::Button* b : secondary) {
      b->setGeometry(QRectF(x, y, 3 * share - 6, kButtonHeight).toRect());
      x += 3 * share;
    }
  } else {
    if (primary_) {
      primary_->setGeometry(QRectF(x, y, w, kButtonHeight).toRect());
      y += kButtonHeight + 8;
    }
    const double each = secondary.isEmpty() ? 0 : w / secondary.size();
    for (ui::Button* b : secondary) {
      b->setGeometry(QRectF(x, y, each - 6, kButtonHeight).toRect());
      x += each;
    }
  }
}

void CardComposer::paintEvent(QPaintEvent* event) {
  ui::PopupCard::paintEvent(event);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  p.setPen(QPen(colors.primary, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 18, 18);
  QFont title;
  title.setPixelSize(17);
  title.setWeight(QFont::DemiBold);
  p.setFont(title);
  p.setPen(colors.onSurface);
  p.drawText(QRectF(kComposerPad, kComposerPad, width() - 2 * kComposerPad, kHeaderHeight),
             Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("New card"));
  for (const bool back : {false, true}) {
    const QRectF c = column(back);
    const bool focused = back == _backFocused;
    if (focused) {
      p.setPen(QPen(ui::atOpacity(colors.primary, 0.5), 1));
      p.setBrush(ui::atOpacity(colors.primary, 0.05));
      p.drawRoundedRect(c, 10, 10);
    }
    QFont label;
    label.setPixelSize(10);
    label.setWeight(focused ? QFont::Bold : QFont::DemiBold);
    p.setFont(label);
    p.setPen(focused ? colors.primary : ui::atOpacity(colors.onSurface, 0.55));
    p.drawText(QRectF(c.left() + 8, c.top() + 4, c.width() - 16, kLabelHeight),
               Qt::AlignVCenter | Qt::AlignLeft, back ? QStringLiteral("BACK") : QStringLiteral("FRONT"));
  }
  const double toolbarTop = column(true).bottom() + 6;
  p.setPen(ui::atOpacity(colors.onSurface, 0.12));
  p.drawLine(QPointF(kComposerPad, toolbarTop + kToolbarHeight),
             QPointF(width() - kComposerPad, toolbarTop + kToolbarHeight));
  QFont cap;
  cap.setPixelSize(12);
  p.setFont(cap);
  p.setPen(ui::atOpacity(colors.onSurface, 0.55));
  p.drawText(
      QRectF(kComposerPad, toolbarTop + kToolbarHeight + 5, width() - 2 * kComposerPad, kCaptionHeight),
      Qt::AlignVCenter | Qt::AlignLeft, caption());
}

namespace card_composer {

QCoro::Task<ComposerOutcome> showCardComposer(QWidget* context, ComposerArgs args) {
  auto* card = new CardComposer(std::move(args));
  const ui::RouteFuture closed = ui::openModalCard(context, card);
  card->fitInWindow();
  const QVariant value = co_await closed;
  if (!value.isValid()) co_return ComposerOutcome::keep;
  co_return ComposerOutcome(value.toInt());
}

}  // namespace card_composer
