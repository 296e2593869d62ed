/*
 * Shows a modal card for writing a new flashcard: two editors working on the caller's text
 * controllers, a toolbar for swap, AI and attachments or recording, and buttons that choose where
 * the card goes. The card closes with a ComposerOutcome as an int, which showCardComposer() awaits
 * and hands to the caller; the text itself stays in the controllers. Two flags steer most updates:
 * _empty enables the placement buttons, and _backFocused picks the side that attachments and
 * recordings belong to. sizeHint(), column(), layoutChildren() and paintEvent() share one set of
 * measurements, so a change to one usually needs the same change in the others.
 */
#include "screens/cards/card_composer.h"

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QTextEdit>
#include <algorithm>

#include "base/uncaught.h"
#include "editor/text_editor.h"
#include "screens/panes/players/recording_controls.h"
#include "screens/panes/players/sketch_audio.h"
#include "text/controllers/styled_text_controller.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/theme.h"

namespace {

constexpr double kComposerPad = 16;
constexpr double kHeaderHeight = 44;
constexpr double kLabelHeight = 18;
constexpr int kToolbarHeight = 40;
constexpr double kCaptionHeight = 22;
constexpr double kButtonHeight = 40;
constexpr double kGutter = 14;

constexpr double kMediaGap = 4;

// A side without a controller counts as blank, as does one holding only whitespace.
bool blank(const FindableTextController* ctl) { return !ctl || ctl->text().trimmed().isEmpty(); }

// A compact text button with an icon, drawn in its ink.
ui::Button* pill(QWidget* parent, const QString& label, const QString& tooltip,
                 ui::Button::IconPainter icon) {
  auto* b = new ui::Button(ui::Button::Variant::Text, label, {}, parent);
  b->setIconPainter(std::move(icon));
  b->setToolTip(tooltip);
  b->setAccessibleName(label);
  return b;
}

ui::Button::IconPainter headerIcon(char16_t icon) {
  return [icon](QPainter& p, const QRectF& box, const QColor& ink) { icons::paint(p, icon, box, ink); };
}

}  // namespace

CardComposer::CardComposer(ComposerArgs args, QWidget* parent)
    : ui::PopupCard(parent), args_(std::move(args)) {
  // Set before the editors and buttons are made, because their callbacks and syncEnabled() read
  // it.
  _empty = blank(args_.frontCtl) && blank(args_.backCtl);
  front_ = makeEditor(false);
  back_ = makeEditor(true);
  discard_ = new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("\u2715"), this);
  discard_->setToolTip(QStringLiteral("Discard this card"));
  discard_->setAccessibleName(QStringLiteral("Discard this card"));
  discard_->onPressed = [this] { close(int(ComposerOutcome::discard)); };
  tools_ = new QWidget(this);
  swap_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Swap"), QStringLiteral("\u21c5"), tools_);
  swap_->setToolTip(QStringLiteral("Swap front & back content"));
  swap_->setAccessibleName(QStringLiteral("Swap"));
  swap_->onPressed = [this] {
    if (args_.onSwap) args_.onSwap();
  };
  ai_ = pill(tools_, QStringLiteral("AI"), QStringLiteral("AI on this card"), headerIcon(icons::sparkles));
  // Set before the listener is attached, so the starting value causes no layout request.
  toolsShown_.setValue(1);
  keep(toolsShown_.listen([this] {
    tools_->setVisible(toolsShown_.value() > 0);
    requestLayout();
  }));
  ai_->onPressed = [this] {
    if (args_.onAi) uncaught::launch(args_.onAi());
  };
  // Starts without icon or tooltip; _syncToolbar() at the end of the constructor fills in both.
  media_ = pill(this, QStringLiteral("Attach"), {}, {});
  // One button with two jobs: during a recording it asks the caller to toggle the recording
  // controls, otherwise it opens attachments. Both act on the side that had focus last.
  media_->onPressed = [this] {
    if (recording()) {
      if (args_.onToggleRecording) args_.onToggleRecording(_backFocused);
    } else if (args_.onAttach) {
      uncaught::launch(args_.onAttach(_backFocused));
    }
  };
  slideOut_ = new RecordingSlideOut(6, this);
  slideOut_->onTogglePause = [this] {
    if (args_.recControls.togglePause) args_.recControls.togglePause();
  };
  slideOut_->onStop = [this] { return args_.recControls.stop(); };
  if (args_.sideMedia) {
    frontMedia_ = args_.sideMedia(false);
    backMedia_ = args_.sideMedia(true);
    for (QWidget* strip : {frontMedia_, backMedia_})
      if (strip) {
        // setParent() hides a widget in Qt, so each strip has to be shown again. A side may have
        // no strip at all.
        strip->setParent(this);
        strip->show();
      }
  }
  for (Observable<bool>* flag : {args_.recordingActive, args_.recControlsShown})
    if (flag) keep(flag->listen([this](bool) { _syncToolbar(); }));
  if (args_.recControls.tick) keep(args_.recControls.tick->listen([this](int) { _syncToolbar(); }));
  if (args_.mediaRevision)
    keep(args_.mediaRevision->listen([this](int) {
      // After the strips have rebuilt on the same change.
      QMetaObject::invokeMethod(
          this,
          [self = QPointer<CardComposer>(this)] {
            if (!self) return;
            self->fitInWindow();
            self->requestLayout();
          },
          Qt::QueuedConnection);
    }));
  // The buttons follow from the deck's state. An empty deck without a selection gets only "Add
  // card"; one card gives Top and Bottom; two or more add Middle. A selection puts "Below selected
  // card" in front as the filled button. With cards but no selection there is no filled button,
  // and layoutChildren() then gives the others a single row.
  if (args_.hasSelection)
    primary_ = placement(QStringLiteral("Below selected card"), ComposerOutcome::below, true);
  if (args_.cardCount >= 1) placement(QStringLiteral("Top"), ComposerOutcome::top, false);
  if (args_.cardCount >= 2) placement(QStringLiteral("Middle"), ComposerOutcome::middle, false);
  if (args_.cardCount >= 1) placement(QStringLiteral("Bottom"), ComposerOutcome::bottom, false);
  if (placements_.isEmpty()) primary_ = placement(QStringLiteral("Add card"), ComposerOutcome::bottom, true);
  if (args_.hasSelection) primaryOutcome_ = ComposerOutcome::below;
  // The filter sits on the inner fields so that Tab and Ctrl+Enter are caught before the editors
  // treat them as typing.
  for (TextEditor* side : {front_, back_}) side->field()->installEventFilter(this);
  syncEnabled();
  _syncToolbar();
}

CardComposer::~CardComposer() {
  // The navigator must not keep a pointer to a destroyed observer.
  if (paneNav_) paneNav_->removeObserver(this);
}

void CardComposer::stepAsideFor(ui::Navigator* navigator) {
  paneNav_ = navigator;
  if (!navigator) return;
  // The page on top at this moment is taken as the composer's own, so call this before anything
  // else is opened over it. followPane() compares against it later.
  base_ = navigator->top();
  navigator->addObserver(this);
}

// Hides the layer holding the composer while another page lies over base_, and shows it again when
// that page goes, with focus back on the side last used. The isHidden() comparison ends the call
// when the layer is already in the right state, so focus is not taken again without need.
void CardComposer::followPane() {
  QWidget* layer = parentWidget();
  if (!paneNav_ || !layer) return;
  const bool covered = paneNav_->top() != base_;
  if (covered == layer->isHidden()) return;
  layer->setVisible(!covered);
  if (!covered) editor(_backFocused)->focusField();
}

bool CardComposer::recording() const { return args_.recordingActive && args_.recordingActive->value(); }

void CardComposer::_syncToolbar() {
  const bool rec = recording();
  const bool controls = rec && args_.recControlsShown && args_.recControlsShown->value();
  // "Swap" and "AI" give way to the recording's controls, their strip narrowing to nothing.
  const double shown = controls ? 0 : 1;
  // This method runs on every recording tick; comparing with the last target keeps a tick from
  // restarting the animation.
  if (shown != toolsTarget_) {
    toolsTarget_ = shown;
    toolsShown_.animateTo(shown, kToolsMs, ui::curves::easeOut);
  }
  const auto& colors = ui::Theme::of(this).colors;
  if (rec) {
    const int secs = args_.recControls.secs ? args_.recControls.secs() : 0;
    media_->setText(sketch_audio::formatClock(secs));
    media_->setForeground(QColor(recording_views::kRed));
    media_->setIconPainter([](QPainter& p, const QRectF& box, const QColor& ink) {
      recording_views::paintGlyph(p, recording_views::Glyph::recordDot, box, ink);
    });
    media_->setToolTip(controls ? QStringLiteral("Hide recording controls")
                                : QStringLiteral("Recording controls"));
  } else {
    media_->setText(QStringLiteral("Attach"));
    media_->setForeground(colors.onSurface);
    media_->setIconPainter(headerIcon(icons::attach));
    media_->setToolTip(QStringLiteral("Attachments (") +
                       (_backFocused ? QStringLiteral("back") : QStringLiteral("front")) +
                       QStringLiteral(" side)"));
  }
  // The visible text is a running clock while recording, so the accessible name follows the
  // tooltip, which says what the button does.
  media_->setAccessibleName(media_->toolTip());
  const bool paused = args_.recControls.paused && args_.recControls.paused();
  slideOut_->set(controls, rec, paused);
  requestLayout();
  update();
}

double CardComposer::mediaHeight(bool back) const {
  QWidget* strip = sideMedia(back);
  if (!strip) return 0;
  // Asks for the column without media, since only its width matters here. With media, column()
  // would call back into mediaHeight() and never end.
  const double w = column(back, false).width() - 16;
  int h = strip->heightForWidth(int(w));
  // A negative result means the strip has no height that depends on width, so its size hint is
  // used. A strip of height 0 adds no gap either.
  if (h < 0) h = strip->sizeHint().height();
  return h > 0 ? h + kMediaGap : 0;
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
    // The field grows with its text up to 6 * 15 * 1.4 = 126. Reports of 200 and then 300 both cap
    // to 126, so the second one returns without another layout.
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

// Shift+Tab arrives as Key_Backtab, and with only two sides both directions lead to the other
// editor. The keypad modifier is masked out so that Ctrl with the keypad's Enter works too.
// Ctrl+Enter is consumed even when both sides are blank, so it never reaches the editor.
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
  // The width is applied first because sizeHint() measures the media strips at the current width.
  // Margins of 32 and 48 leave at least 16 at each side and 24 above and below.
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

// The gutter is taken off before the split. A body of 514 at 40 percent gives the front (514 - 14)
// * 0.4 = 200, which leaves 300 for the back.
double CardComposer::frontWidth(double bodyWidth, double frontPct) {
  return (bodyWidth - kGutter) * frontPct / 100;
}

void CardComposer::_onTyped(bool back) {
  if (args_.onTextChanged) args_.onTextChanged(back);
  const bool empty = blank(args_.frontCtl) && blank(args_.backCtl);
  // The caller hears of every edit, but buttons and caption change only when the card turns from
  // blank to filled or back.
  if (empty == _empty) return;
  _empty = empty;
  syncEnabled();
  update();
}

// Only gaining focus is reported here, so the side stays remembered when focus moves to a toolbar
// button.
void CardComposer::_focusSide(bool back) {
  if (back == _backFocused) return;
  _backFocused = back;
  _syncToolbar();
}

QSize CardComposer::sizeHint() const {
  const double front = frontHeight_ + mediaHeight(false), back = backHeight_ + mediaHeight(true);
  // Mirrors the heights in column(): side by side, the taller side counts; stacked, both add up
  // with 9 between them.
  const double sides = args_.sideBySide ? kLabelHeight + std::max(front, back) + 16
                                        : 2 * (kLabelHeight + 16) + front + back + 9;
  // The factor 2.2 makes room for two button rows: 40 * 2.2 = 88, which is two rows of 40 and the
  // gap of 8 used in layoutChildren().
  const double footer = kCaptionHeight + 8 + kButtonHeight * (primary_ && placements_.size() > 1 ? 2.2 : 1);
  return {kMaxWidth, int(kHeaderHeight + sides + kToolbarHeight + 1 + footer + 2 * kComposerPad)};
}

// The box around one side, with label, field and, if asked for, media strip. Side by side, both
// boxes take the height of the taller side so that their frames line up.
QRectF CardComposer::column(bool back, bool withMedia) const {
  const double w = width() - 2 * kComposerPad;
  const double top = kComposerPad + kHeaderHeight;
  const double front = frontHeight_ + (withMedia ? mediaHeight(false) : 0);
  const double backH = backHeight_ + (withMedia ? mediaHeight(true) : 0);
  if (args_.sideBySide) {
    const double fw = frontWidth(w, args_.frontPct);
    const double h = kLabelHeight + std::max(front, backH) + 16;
    return back ? QRectF(kComposerPad + fw + kGutter, top, w - fw - kGutter, h)
                : QRectF(kComposerPad, top, fw, h);
  }
  const QRectF frontBox(kComposerPad, top, w, kLabelHeight + front + 16);
  if (!back) return frontBox;
  return QRectF(kComposerPad, frontBox.bottom() + 9, w, kLabelHeight + backH + 16);
}

void CardComposer::layoutChildren() {
  discard_->setGeometry(int(width() - kComposerPad - 36), int(kComposerPad + 4), 36, 36);
  for (const bool back : {false, true}) {
    const QRectF c = column(back);
    const QRectF field(c.left() + 8, c.top() + kLabelHeight + 6, c.width() - 16,
                       back ? backHeight_ : frontHeight_);
    editor(back)->setGeometry(field.toRect());
    // mediaHeight() includes the gap, so it is taken off again: a strip of 60 counts as 64 and is
    // placed 4 below the field with height 60.
    if (QWidget* strip = sideMedia(back))
      strip->setGeometry(QRectF(field.left(), field.bottom() + kMediaGap, field.width(),
                                std::max(0.0, mediaHeight(back) - kMediaGap))
                             .toRect());
  }
  const double toolbarTop = column(true).bottom() + 6;
  double inner = 0;
  // The two tools keep their full size inside the strip, which clips them as it narrows. With 150
  // of tools at half animation the strip is 75 wide, and the Attach button slides left with it.
  for (ui::Button* tool : {swap_, ai_}) {
    const QSize size = tool->sizeHint();
    tool->setGeometry(int(inner), (kToolbarHeight - size.height()) / 2, size.width(), size.height());
    inner += size.width() + 4;
  }
  const int toolsWidth = int(std::lround(inner * toolsShown_.value()));
  tools_->setGeometry(int(kComposerPad), int(toolbarTop), toolsWidth, kToolbarHeight);
  double toolX = kComposerPad + toolsWidth;
  const QSize mediaSize = media_->sizeHint();
  media_->setGeometry(int(toolX), int(toolbarTop + (kToolbarHeight - mediaSize.height()) / 2),
                      mediaSize.width(), mediaSize.height());
  toolX += mediaSize.width() + 4;
  slideOut_->setGeometry(int(toolX), int(toolbarTop + (kToolbarHeight - RecordingSlideOut::kHeight) / 2),
                         slideOut_->fullWidth(), RecordingSlideOut::kHeight);
  const double footerTop = toolbarTop + kToolbarHeight + 1 + kCaptionHeight + 8;
  const double w = width() - 2 * kComposerPad;
  QList<ui::Button*> secondary;
  for (ui::Button* b : placements_)
    if (b != primary_) secondary.append(b);
  double y = footerTop;
  double x = kComposerPad;
  if (primary_ && !secondary.isEmpty() && w >= kWideFooter) {
    // One row split into shares, five for the filled button and three for each other. With three
    // others that is 14 shares; a share of 50 gives widths of 244 and 144 after the gap of 6.
    const double share = w / (5 + 3.0 * secondary.size());
    primary_->setGeometry(QRectF(x, y, 5 * share - 6, kButtonHeight).toRect());
    x += 5 * share;
    for (ui::Button* b : secondary) {
      b->setGeometry(QRectF(x, y, 3 * share - 6, kButtonHeight).toRect());
      x += 3 * share;
    }
  } else {
    // On a narrow card the filled button takes a full row and the others divide the next one
    // equally.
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
  // The inset of 0.75 is half the pen's width, which keeps the whole stroke inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 18, 18);
  QFont title = ui::fontOf(this, 17, QFont::DemiBold);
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
    QFont label = ui::fontOf(this, 10, focused ? QFont::Bold : QFont::DemiBold);
    p.setFont(label);
    p.setPen(focused ? colors.primary : ui::atOpacity(colors.onSurface, 0.55));
    p.drawText(QRectF(c.left() + 8, c.top() + 4, c.width() - 16, kLabelHeight),
               Qt::AlignVCenter | Qt::AlignLeft, back ? QStringLiteral("BACK") : QStringLiteral("FRONT"));
  }
  // Must match toolbarTop in layoutChildren(), or the divider and caption drift away from the
  // buttons.
  const double toolbarTop = column(true).bottom() + 6;
  p.setPen(ui::atOpacity(colors.onSurface, 0.12));
  p.drawLine(QPointF(kComposerPad, toolbarTop + kToolbarHeight),
             QPointF(width() - kComposerPad, toolbarTop + kToolbarHeight));
  QFont cap = ui::fontOf(this, 12);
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
  card->stepAsideFor(ui::Navigator::maybeOf(context));
  // Comes after opening, since fitInWindow() needs the window the card has been placed in.
  card->fitInWindow();
  const QVariant value = co_await closed;
  // Closing without a result, unlike the buttons' close(int), yields an invalid value and is
  // reported as keep. The card is not touched after the wait, as it may be gone by then.
  if (!value.isValid()) co_return ComposerOutcome::keep;
  co_return ComposerOutcome(value.toInt());
}

}  // namespace card_composer
