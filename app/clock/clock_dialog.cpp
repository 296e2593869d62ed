/*
 * Holds the dialog's single copy of the time, unit and face choice, and keeps its child widgets in
 * step with it. Boxes, switches and faces report input through callbacks into _setTime(),
 * _setPm(), _setStyle() and _setUnit(), which update the state and call rebuild() to push it back
 * out to the children. Keys take the same setters, with clock_rules working out the new time.
 * Geometry runs separately: placeIn() picks a layout and scale for the window, and
 * layoutChildren() and paintEvent() work in unscaled units that design() converts to pixels.
 */
#include "clock/clock_dialog.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <algorithm>

#include "clock/clock_instrument.h"
#include "clock/clock_readout.h"
#include "clock/dial_face.h"
#include "clock/style_switch.h"
#include "clock/wheel_face.h"
#include "platform/haptics_io.h"
#include "platform/prefs_io.h"
#include "ui/controls.h"
#include "ui/theme.h"

namespace {

constexpr double kInstrument = 280;
constexpr double kReadoutHeight = 72;
constexpr double kFooterHeight = 48;

}  // namespace

// Seconds are dropped from the initial time, since _setTime() compares and stores hours and
// minutes alone. The children have to exist before the closing rebuild(), which dereferences the
// boxes, the style switch and the instrument without a check.
ClockDialog::ClockDialog(QTime initial, QWidget* parent)
    : ui::PopupCard(parent),
      _time(QTime(initial.hour(), initial.minute())),
      _h24(Prefs::is24Hour().value()),
      _wheel(Prefs::clockWheel().value()) {
  setObjectName(QStringLiteral("clock-dialog"));
  setFocusPolicy(Qt::StrongFocus);
  hourBox_ = new ClockReadoutBox(this);
  hourBox_->setObjectName(QStringLiteral("hour-box"));
  hourBox_->onPressed = [this] { _setUnit(ClockUnit::hour); };
  minuteBox_ = new ClockReadoutBox(this);
  minuteBox_->setObjectName(QStringLiteral("minute-box"));
  minuteBox_->onPressed = [this] { _setUnit(ClockUnit::minute); };
  if (!_h24) amPm_ = new AmPmSwitch([this](bool pm) { _setPm(pm); }, this);
  instrument_ = new ClockInstrument(this);
  instrument_->setFace(_instrument());
  styleSwitch_ = new StyleSwitch(
      _wheel, [this](bool wheel) { _setStyle(wheel); }, this);
  cancel_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Cancel"), {}, this);
  cancel_->onPressed = [this] { close(); };
  ok_ = new ui::Button(ui::Button::Variant::Filled, QStringLiteral("OK"), {}, this);
  ok_->onPressed = [this] { close(_time); };
  // A full-size portrait layout stands in until placeIn() measures the window.
  layout_ = {false, 1, QSizeF(328, 504)};
  rebuild();
}

DialFace* ClockDialog::dialFace() const { return dynamic_cast<DialFace*>(instrument_->face()); }
WheelFace* ClockDialog::wheelFace() const { return dynamic_cast<WheelFace*>(instrument_->face()); }

QWidget* ClockDialog::_instrument() {
  const auto onChanged = [this](QTime time) { _setTime(time); };
  if (_wheel) return new WheelFace(_time, _h24, onChanged);
  return new DialFace(_time, _h24, _unit, onChanged, [this](ClockUnit unit) { _setUnit(unit); });
}

// Faces may report the same minute repeatedly, so an unchanged time returns early and gives
// neither a repaint nor a haptic. A real change also goes back to the face that sent it, through
// rebuild().
void ClockDialog::_setTime(QTime time) {
  if (time.hour() == _time.hour() && time.minute() == _time.minute()) return;
  _time = QTime(time.hour(), time.minute());
  rebuild();
  ++haptics_;
  haptics_io::pressHaptic();
}

void ClockDialog::_setPm(bool pm) {
  if (pm == _pm()) return;
  _setTime(clock_rules::withPm(_time, pm));
}

// _wheel and _unit must be set before _instrument() runs, because it reads both to build the new
// face. The unit goes back to the hour, so a dial that returns starts there, and a half-typed
// number is dropped.
void ClockDialog::_setStyle(bool wheel) {
  if (wheel == _wheel) return;
  _wheel = wheel;
  _unit = ClockUnit::hour;
  pending_.clear();
  instrument_->setFace(_instrument());
  rebuild();
  Prefs::setClockWheel(wheel);
}

void ClockDialog::_setUnit(ClockUnit unit) {
  // Cleared even when the unit stays the same: after typing 1, pressing the hour box again makes
  // the next digit start a new hour instead of extending the 1.
  pending_.clear();
  if (unit == _unit) return;
  _unit = unit;
  rebuild();
}

// Copies the whole state into the children and can be called at any time after construction. With
// the wheel face neither box is highlighted or clickable, but the keyboard ring still follows
// _unit, since typing edits one unit there too. Of the two face casts at most one succeeds, so the
// face shown gets the inputs it understands.
void ClockDialog::rebuild() {
  const bool dial = !_wheel;
  hourBox_->setState(clock_rules::hourText(_time, _h24), dial && _unit == ClockUnit::hour, dial);
  minuteBox_->setState(clock_rules::minuteText(_time), dial && _unit == ClockUnit::minute, dial);
  hourBox_->setKeyboardFocus(keyboardUsed_ && _unit == ClockUnit::hour);
  minuteBox_->setKeyboardFocus(keyboardUsed_ && _unit == ClockUnit::minute);
  if (amPm_) amPm_->setPm(_pm());
  styleSwitch_->setWheel(_wheel);
  if (DialFace* face = dialFace()) face->setInputs(_time, _h24, _unit);
  if (WheelFace* face = wheelFace()) face->setInputs(_time, _h24);
  update();
}

void ClockDialog::placeIn(const QRect& space) {
  // The filter goes on the parent, so a parent must exist by the time this is called; the flag
  // keeps later calls, including those from eventFilter(), from installing it again.
  if (QWidget* barrier = parentWidget(); barrier && !watchingBarrier_) {
    watchingBarrier_ = true;
    barrier->installEventFilter(this);
  }
  layout_ = clock_rules::dialogLayout(space.width(), space.height());
  const QSizeF size = layout_.box * layout_.scale;
  // QRect::center() rounds down on an even size, and the added 0.5 makes up for it. In a window
  // 360 wide the centre is 179; for a 328 box, 179 - 164 + 0.5 = 15.5 rounds to 16, leaving 16 on
  // both sides.
  setGeometry(QRectF(space.center().x() - size.width() / 2 + 0.5,
                     space.center().y() - size.height() / 2 + 0.5, size.width(), size.height())
                  .toRect());
  requestLayout();
}

bool ClockDialog::eventFilter(QObject* watched, QEvent* event) {
  // The barrier fills the window: its new size is the space the dialog is given.
  if (watched == parentWidget() && event->type() == QEvent::Resize) placeIn(parentWidget()->rect());
  // The resize is only observed here; the base class still decides whether the event is consumed.
  return ui::PopupCard::eventFilter(watched, event);
}

QRectF ClockDialog::design(double x, double y, double w, double h) const {
  const double s = layout_.scale;
  return QRectF(x * s, y * s, w * s, h * s);
}

// Positions are in the units of the unscaled box. Portrait stacks title, readout, instrument and
// footer: the readout starts at 52, the instrument at 144 and the footer at 440, so its 48 plus a
// 16 margin end at 504. Landscape puts the instrument at x 304, and 304 + 280 + 24 fills the 608
// width.
void ClockDialog::layoutChildren() {
  const double boxWidth = _h24 ? 96 : 84;
  const double colon = _h24 ? 20 : 16;
  // The readout row is 212 wide in 24-hour mode and 246 with the AM/PM switch and its gap of 10,
  // so both fit the 252 column of the landscape layout.
  const double row = 2 * boxWidth + colon + (amPm_ ? 10 + 52 : 0);
  double readoutX, readoutY, instrumentX, instrumentY, footerY;
  if (layout_.landscape) {
    readoutX = 24;
    // The readout sits at -0.15 of the height left below the title.
    readoutY = 40 + (280 - 20 - kReadoutHeight) * (1 - 0.15) / 2;
    instrumentX = 24 + 252 + 28;
    instrumentY = 20;
    footerY = 20 + kInstrument + 16;
  } else {
    readoutX = 24 + (kInstrument - row) / 2;
    readoutY = 20 + 20 + 12;
    instrumentX = 24;
    instrumentY = readoutY + kReadoutHeight + 20;
    footerY = instrumentY + kInstrument + 16;
  }
  hourBox_->setGeometry(design(readoutX, readoutY, boxWidth, kReadoutHeight).toRect());
  minuteBox_->setGeometry(design(readoutX + boxWidth + colon, readoutY, boxWidth, kReadoutHeight).toRect());
  if (amPm_) amPm_->setGeometry(design(readoutX + 2 * boxWidth + colon + 10, readoutY, 52, 72).toRect());
  instrument_->setGeometry(design(instrumentX, instrumentY, kInstrument, kInstrument).toRect());
  const double footerWidth = layout_.box.width() - 48;
  styleSwitch_->setGeometry(design(24, footerY + 4, 94, 40).toRect());
  // "Cancel" and "OK" keep their own size, scaled down only when the row is too narrow.
  const QRectF footer = design(24, footerY, footerWidth, kFooterHeight);
  const QSize okSize = ok_->sizeHint();
  const QSize cancelSize = cancel_->sizeHint();
  // The size hints are already in pixels, unlike the design units above, so they are compared with
  // the scaled footer. If the buttons need 160 and 120 is left beside the style switch, shrink is
  // 0.75 and applies to both widths and the gap between them.
  const double room = footer.width() - styleSwitch_->width() - 12 * layout_.scale;
  const double need = okSize.width() + 8 + cancelSize.width();
  const double shrink = std::min(1.0, room / std::max(1.0, need));
  const double okW = okSize.width() * shrink, cancelW = cancelSize.width() * shrink;
  // Height follows the smaller of the two factors: at a dialog scale of 0.8 a button with enough
  // room keeps its width but is still flattened to 0.8, in line with the scaled footer.
  const double okH = okSize.height() * std::min(shrink, layout_.scale);
  const double cancelH = cancelSize.height() * std::min(shrink, layout_.scale);
  ok_->setGeometry(QRectF(footer.right() - okW, footer.center().y() - okH / 2, okW, okH).toRect());
  cancel_->setGeometry(
      QRectF(footer.right() - okW - 8 * shrink - cancelW, footer.center().y() - cancelH / 2, cancelW, cancelH)
          .toRect());
}

void ClockDialog::paintEvent(QPaintEvent* event) {
  ui::PopupCard::paintEvent(event);
  const ui::Theme& theme = ui::Theme::of(this);
  const double s = layout_.scale;
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  ui::TextStyle title = theme.text.labelMedium;
  title.pixelSize *= s;
  p.setFont(title.font());
  p.setPen(ui::variantInk(theme.colors));
  const double titleWidth = layout_.landscape ? 252 : kInstrument;
  p.drawText(design(24, 20, titleWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Select time"));
  // The ":" between the boxes, always in the text colour.
  const QRect hour = hourBox_->geometry();
  const QRect minute = minuteBox_->geometry();
  p.setPen(theme.colors.onSurface);
  p.setFont(clock_readout::digitFont(this, s));
  // QRect::right() is the last pixel inside the box, hence the + 1 and - 1. An hour box at 41 with
  // width 84 has right() 124; with the minute box at 141 the colon is centred in the 16 pixels
  // from 125.
  p.drawText(QRectF(hour.right() + 1, hour.top(), minute.left() - hour.right() - 1, hour.height()),
             Qt::AlignCenter, QStringLiteral(":"));
}

void ClockDialog::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape) {
    close();
    return event->accept();
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    close(_time);
    return event->accept();
  }
  // Remembered so that an unhandled first key can undo the flag below and leave the focus ring
  // off.
  const bool firstKey = !keyboardUsed_;
  keyboardUsed_ = true;
  const QString text = event->text();
  if (text.size() == 1 && text[0].isDigit()) {
    // The new pending digits are stored before _setUnit(), which clears them when typing moves on.
    // On the 24-hour clock 2 shows 02 and waits, then 3 makes 23 and moves to the minute; a 3
    // typed first is complete at once. A finished minute stays on the minute, so the next digit
    // starts it again.
    const TypedTime typed = clock_rules::typeDigit(_time, _unit, _h24, pending_, text[0].digitValue());
    _setTime(typed.time);
    pending_ = typed.pending;
    if (typed.unitDone && _unit == ClockUnit::hour) _setUnit(ClockUnit::minute);
  } else if (key == Qt::Key_Up || key == Qt::Key_Down) {
    pending_.clear();
    _setTime(clock_rules::stepUnit(_time, _unit, _h24, key == Qt::Key_Up ? 1 : -1));
  } else if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Colon) {
    // Colon acts like Right, so a single-digit hour can be ended early: 1 then a colon keeps hour
    // 1 and goes on to the minute.
    _setUnit(key == Qt::Key_Left ? ClockUnit::hour : ClockUnit::minute);
  } else if (!_h24 && (key == Qt::Key_A || key == Qt::Key_P)) {
    _setPm(key == Qt::Key_P);
  } else if (key == Qt::Key_Backspace) {
    pending_.clear();
  } else {
    keyboardUsed_ = !firstKey;
    return ui::PopupCard::keyPressEvent(event);
  }
  // The setters return early when nothing changes, so this call is what shows the keyboard ring
  // after a first key such as Backspace.
  rebuild();
  event->accept();
}
