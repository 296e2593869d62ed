/*
 * Each inset report goes through update(). It jumps to a remembered rest height when the keyboard
 * starts to rise, and starts a timer whose settle() takes the last inset once the reports pause.
 * Both paths store the height through remember() and recompute the lift from the same static
 * state. KeyboardLift listens to both observables and shifts its view by the lift. The settled
 * height has to be set before the lift, because follow() reads it when the lift changes.
 */
#include "kit/keyboard_settle.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>
#include <cmath>

#include "base/service_resets.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "ui/frame_scheduler.h"
#include "ui/scroll_view.h"

double KeyboardSettle::_inset = 0;
double KeyboardSettle::_floor = 0;
double KeyboardSettle::_rest = 0;
std::optional<QString> KeyboardSettle::_windowKey;
std::vector<std::pair<QString, double>> KeyboardSettle::_rests;
bool KeyboardSettle::_restsLoaded = false;
std::optional<double> KeyboardSettle::_anticipated;
std::unique_ptr<Timer> KeyboardSettle::_timer;
std::function<std::optional<QString>()> KeyboardSettle::_load;
std::function<void(const QString&)> KeyboardSettle::_save;

Observable<double>& KeyboardSettle::settled() {
  static Observable<double> value{0};
  return value;
}

Observable<double>& KeyboardSettle::lift() {
  static Observable<double> value{0};
  return value;
}

void KeyboardSettle::setLoadHook(std::function<std::optional<QString>()> hook) { _load = std::move(hook); }
void KeyboardSettle::setSaveHook(std::function<void(const QString&)> hook) { _save = std::move(hook); }

void KeyboardSettle::install() { KeyboardInset::setSettleTracker(&KeyboardSettle::update); }

bool KeyboardSettle::trackerInstalled() { return KeyboardInset::hooksInstalled(); }

QString KeyboardSettle::encodeRests(const std::vector<std::pair<QString, double>>& rests) {
  QStringList entries;
  for (const auto& [key, height] : rests) entries.append(key + u'=' + QString::number(std::llround(height)));
  return entries.join(u';');
}

// An item without "=" gets the empty key; one whose height is missing, not a number or not above 0
// is skipped, so empty text gives no heights. For a repeated key the last entry wins and takes the
// newest place.
std::vector<std::pair<QString, double>> KeyboardSettle::decodeRests(const QString& text) {
  std::vector<std::pair<QString, double>> rests;
  for (const QString& item : text.split(u';')) {
    const qsizetype eq = item.lastIndexOf(u'=');
    bool ok = false;
    const double height = (eq < 0 ? item : item.mid(eq + 1)).toDouble(&ok);
    if (!ok || !(height > 0)) continue;
    const QString key = eq < 0 ? QString() : item.left(eq);
    std::erase_if(rests, [&](const auto& entry) { return entry.first == key; });
    rests.emplace_back(key, height);
  }
  return rests;
}

void KeyboardSettle::loadRests() {
  if (_restsLoaded) return;
  // Set before the hook runs, so a hook that throws is not tried again. The load hook has to be in
  // place before the first read.
  _restsLoaded = true;
  std::optional<QString> text;
  try {
    if (_load) text = _load();
  } catch (...) {
    // A failing hook leaves the heights empty.
  }
  _rests = decodeRests(text.value_or(QString()));
  _rest = 0;
  for (const auto& [key, height] : _rests)
    if (key == _windowKey) _rest = height;
}

double KeyboardSettle::lastRestHeight() {
  loadRests();
  return _rest;
}

void KeyboardSettle::remember(double height) {
  loadRests();
  const bool changed = std::abs(height - _rest) >= 1;
  _rest = height;
  const QString key = _windowKey.value_or(QString());
  // A change under 1 that already belongs to the newest entry needs no save. Otherwise the key
  // moves to the end, so the entry dropped beyond kMaxRests is the one longest unused.
  if (!changed && !_rests.empty() && _rests.back().first == key) return;
  std::erase_if(_rests, [&](const auto& entry) { return entry.first == key; });
  _rests.emplace_back(key, height);
  while (int(_rests.size()) > kMaxRests) _rests.erase(_rests.begin());
  try {
    if (_save) _save(encodeRests(_rests));
  } catch (...) {
    // Not persisted this time.
  }
}

void KeyboardSettle::updateLift() {
  const double settledHeight = settled().value();
  // With a known rest height, overshoot is held back until it settles: rest 300, settled 300 and
  // inset 320 give lift 0. While rising to an anticipated 300, inset 40 without padding gives 40 -
  // 300 = -260.
  const double target = _rest > 0 ? std::min(_inset, std::max(_rest, settledHeight)) : _inset;
  double value = std::max(target, _floor) - std::max(settledHeight, _floor);
  if (std::abs(value) < 0.5) value = 0;
  lift().set(value);
}

void KeyboardSettle::update(QSizeF window, double inset, double padding) {
  const QString key =
      QString::number(std::llround(window.width())) + u'x' + QString::number(std::llround(window.height()));
  if (key != _windowKey) {
    _windowKey = key;
    loadRests();
    _rest = 0;
    for (const auto& [k, height] : _rests)
      if (k == key) _rest = height;
  }
  const double previous = _inset;
  _inset = inset;
  _floor = padding;
  const bool rising = inset > previous + 0.1;
  const bool falling = inset < previous - 0.1;
  if (rising && previous <= 0.5 && settled().value() <= 0.5 && lastRestHeight() > 0)
    anticipate(lastRestHeight());
  if (falling) {
    _anticipated.reset();
    // The layout drops to the bottom at once and the lift carries the remaining inset: settled 300
    // and inset 280 become settled 0 and lift 280.
    if (trackerInstalled() && inset < settled().value()) settled().set(0);
  }
  updateLift();
  // Each report restarts the wait, so settle() runs only after a pause in them.
  if (_timer) _timer->stop();
  if (std::abs(inset - settled().value()) < 0.5) {
    _anticipated.reset();
    return;
  }
  // The wait is kSettleMs normally, kClimbMs while still rising below an anticipated height, and
  // kTallerMs when past the rest height or paused below the anticipated one, so that a slow
  // keyboard does not undo the jump.
  qint64 delay = kSettleMs;
  if (_anticipated && rising && inset < settled().value())
    delay = kClimbMs;
  else if ((_rest > 0 && inset > _rest + 0.5) || (_anticipated && inset < settled().value()))
    delay = kTallerMs;
  if (!_timer) _timer = std::make_unique<Timer>([] { settle(); });
  _timer->start(delay);
}

void KeyboardSettle::settle() {
  _anticipated.reset();
  const bool grew = _inset > settled().value();
  settled().set(_inset);
  if (_inset > 0) remember(_inset);
  updateLift();
  revealFocusedField(grew);
}

void KeyboardSettle::anticipate(double height) {
  if (height <= 0) return;
  // A settle() still pending would replace the expected height with the current inset.
  if (_timer) _timer->stop();
  _anticipated = height;
  if (std::abs(settled().value() - height) >= 0.5) {
    const bool grew = height > settled().value();
    settled().set(height);
    revealFocusedField(grew);
  }
  remember(height);
  updateLift();
}

void KeyboardSettle::revealFocusedField(bool grew) {
  if (!grew) return;
  ui::FrameScheduler::addPostFrameCallback([](qint64) {
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
      line->setCursorPosition(line->cursorPosition());
    } else if (auto* text = qobject_cast<QTextEdit*>(focus)) {
      text->ensureCursorVisible();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
      plain->ensureCursorVisible();
    }
  });
}

Subscription KeyboardSettle::trackViewport(ui::ScrollView* view, std::function<double()> extra,
                                           std::function<void(double)> setExtent) {
  QPointer<ui::ScrollView> guard(view);
  return settled().listen(
      [guard, extra = std::move(extra), setExtent = std::move(setExtent)](double settled) {
        if (guard) setExtent(settled + 250 + (extra ? extra() : 0));
      });
}

void KeyboardSettle::resetForTests() {
  _inset = 0;
  _floor = 0;
  _rest = 0;
  _windowKey.reset();
  _rests.clear();
  _restsLoaded = false;
  _anticipated.reset();
  _timer.reset();
  _load = {};
  _save = {};
  settled().set(0);
  lift().set(0);
}

KeyboardLift::KeyboardLift(QWidget* view)
    : QObject(view),
      view_(view),
      previousSettled_(KeyboardSettle::settled().value()),
      currentSettled_(previousSettled_),
      placed_(view->pos()) {
  view->installEventFilter(this);
  liftSub_ = KeyboardSettle::lift().listen([this](double lift) { follow(lift); });
  // Keeps the height before the last change, by which follow() recognises a view that the layout
  // has not moved yet.
  settledSub_ = KeyboardSettle::settled().listen([this](double settled) {
    previousSettled_ = currentSettled_;
    currentSettled_ = settled;
  });
}

bool KeyboardLift::nested() const {
  // A lift is a child of its view, so an ancestor's lift shows up among that ancestor's children.
  // Moving both would shift this view twice.
  for (QWidget* w = view_->parentWidget(); w; w = w->parentWidget())
    for (QObject* child : w->children())
      if (dynamic_cast<KeyboardLift*>(child)) return true;
  return false;
}

void KeyboardLift::follow(double lift) {
  double target = 0;
  if (lift != 0 && view_ && view_->isVisible() && view_->parentWidget() && !nested()) {
    // Where the owner placed the view, not where the lift has moved it.
    QWidget* window = view_->window();
    const double bottom = view_->parentWidget()->mapTo(window, placed_).y() + view_->height();
    const double viewHeight = window->height();
    const double settled = KeyboardSettle::settled().value();
    // In a window 800 high with 300 settled, a bottom at 500 sits on the keyboard, and lift -260
    // moves it down to 760. The second test accepts the place that belongs to an earlier settled
    // height.
    if (std::abs(bottom - (viewHeight - settled)) <= 2) {
      anchor_ = settled;
      target = -lift;
    } else if (std::abs(bottom - (viewHeight - anchor_.value_or(previousSettled_))) <= 2) {
      target = -lift;
    }
  }
  if (target == offset_) return;
  offset_ = target;
  apply();
}

void KeyboardLift::apply() {
  if (!view_) return;
  // move() sends a Move event to a visible view within the call; the flag keeps eventFilter() from
  // taking the shifted place for the owner's.
  moving_ = true;
  view_->move(placed_ + QPoint(0, int(std::lround(offset_))));
  moving_ = false;
}

bool KeyboardLift::eventFilter(QObject* watched, QEvent* event) {
  // The owner's layout moved the view: that is its new place, shifted again by the lift.
  if (watched == view_ && event->type() == QEvent::Move && !moving_) {
    placed_ = view_->pos();
    if (offset_ != 0) apply();
  }
  return false;
}

namespace {
[[maybe_unused]] const bool joinedKeyboardSettleResets =
    ServiceResets::join("KeyboardSettle", &KeyboardSettle::resetForTests);
}  // namespace
