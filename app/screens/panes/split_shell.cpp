#include "screens/panes/split_shell.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <algorithm>

#include "base/uncaught.h"
#include "kit/glass.h"
#include "platform/resume_state.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "screens/panes/open_doc.h"
#include "screens/panes/pane_controls.h"
#include "screens/panes/pane_scope.h"
#include "ui/after_frame.h"
#include "ui/controls.h"
#include "ui/curves.h"
#include "ui/drag_gestures.h"
#include "ui/frame_scheduler.h"
#include "ui/navigator.h"
#include "ui/pointer_router.h"
#include "ui/popups.h"
#include "ui/pressable.h"
#include "ui/route.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

using split_layout::Axis;

namespace {

SplitShell::HomeFactory& homeFactory() {
  static SplitShell::HomeFactory factory;
  return factory;
}

QString axisName(Axis axis) {
  return axis == Axis::horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical");
}

// A black veil over a squeezed slot; it lets every pointer through.
class Veil : public QWidget {
 public:
  explicit Veil(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }
  void setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    setVisible(opacity > 0);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, int(opacity_ * 255)));
  }

 private:
  double opacity_ = 0;
};

// The round swap button on the grip: a dark disc with a light rim; its arrows point along the split's axis.
class SwapButton : public ui::Button {
 public:
  explicit SwapButton(QWidget* parent) : Button(Variant::Text, {}, {}, parent) {
    setToolTip(QStringLiteral("Swap panes"));
    // A press on the divider must not take the focus (and the caret) from a pane.
    setFocusPolicy(Qt::NoFocus);
    setIconPainter([this](QPainter& p, const QRectF& box, const QColor& ink) { paintArrows(p, box, ink); });
  }
  void setAxis(Axis axis) {
    axis_ = axis;
    update();
  }

 protected:
  std::optional<ui::ButtonStyle> ownStyle() const override {
    const double d = std::min(width(), height());
    ui::ButtonStyle s;
    s.background = QColor(0, 0, 0, int(0.55 * 255));
    s.side = ui::BorderSide{QColor(255, 255, 255, int(0.18 * 255)), 1.4};
    s.foreground = QColor(255, 255, 255, int(0.85 * 255));
    s.stateLayer = 0;
    s.inset = QMarginsF((width() - d) / 2 + 0.2, (height() - d) / 2 + 0.2, (width() - d) / 2 + 0.2,
                        (height() - d) / 2 + 0.2);
    s.height = d - 0.4;
    s.iconSize = 10;
    s.horizontalPadding = (s.height - s.iconSize) / 2;
    return s;
  }

 private:
  void paintArrows(QPainter& painter, const QRectF& box, const QColor& ink) const {
    painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    const double a = 5;
    QPainterPath path;
    if (axis_ == Axis::horizontal) {
      path.moveTo(c + QPointF(-a, -2.5));
      path.lineTo(c + QPointF(a, -2.5));
      path.moveTo(c + QPointF(a - 2.5, -5));
      path.lineTo(c + QPointF(a, -2.5));
      path.lineTo(c + QPointF(a - 2.5, 0));
      path.moveTo(c + QPointF(a, 2.5));
      path.lineTo(c + QPointF(-a, 2.5));
      path.moveTo(c + QPointF(-a + 2.5, 0));
      path.lineTo(c + QPointF(-a, 2.5));
      path.lineTo(c + QPointF(-a + 2.5, 5));
    } else {
      path.moveTo(c + QPointF(-2.5, a));
      path.lineTo(c + QPointF(-2.5, -a));
      path.moveTo(c + QPointF(-5, -a + 2.5));
      path.lineTo(c + QPointF(-2.5, -a));
      path.lineTo(c + QPointF(0, -a + 2.5));
      path.moveTo(c + QPointF(2.5, -a));
      path.lineTo(c + QPointF(2.5, a));
      path.moveTo(c + QPointF(0, a - 2.5));
      path.lineTo(c + QPointF(2.5, a));
      path.lineTo(c + QPointF(5, a - 2.5));
    }
    painter.drawPath(path);
  }

 private:
  Axis axis_ = Axis::horizontal;
};

}  // namespace

// ---- a pane: its clip, its toast host and navigator, laid out at their own extent ----

class SplitShell::Pane : public ui::View {
 public:
  Pane(int index, AppThemeKey key, QWidget* parent)
      : View(parent),
        messenger_(new AppScaffoldMessenger(this)),
        navigator_(new ui::Navigator),
        observer_(std::make_shared<PaneRouteObserver>()) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The contents are anchored at the top left and keep their layout while the
    // divider moves, so a resize repaints only the part it uncovers.
    setAttribute(Qt::WA_StaticContents);
    PaneScope::provide(this, index);
    navigator_->addObserver(observer_.get());
    layer_ = new PaneControlsLayer(observer_, navigator_);
    messenger_->setChild(layer_);
    veil_ = new Veil(this);
    const HomeFactory& home = homeFactory();
    navigator_->push(std::make_unique<ui::PageRoute>(
        [home, key]() -> QWidget* { return home ? home(key) : new ui::View; }));
  }
  ~Pane() override {
    // The observer goes with the pane; a notification still scheduled is dropped.
    observer_->dispose();
    navigator_->removeObserver(observer_.get());
  }

  void setIndex(int index) { PaneScope::provide(this, index); }
  void setInsets(const MediaInsets& insets) { ui::Scope<MediaInsets>::provide(this, insets); }
  ui::Navigator* navigator() const { return navigator_; }
  AppScaffoldMessenger* messenger() const { return messenger_; }
  PaneRouteObserver* observer() const { return observer_.get(); }
  PaneControlsLayer* layer() const { return layer_; }
  int contentLayouts() const { return messenger_->layoutCount(); }

  // Back goes to this pane: it may pop, or its top screen has something to close first.
  bool takesBack() const {
    const ui::Route* top = navigator_->top();
    const bool nestedCanPop = top && top->canPopBySelf && !top->canPopBySelf();
    return nestedCanPop || navigator_->canPop();
  }

  // Shown over `shown`; its contents laid out at `laid`, anchored at the top left and clipped.
  void place(const QRectF& shown, const QSizeF& laid, double dim) {
    setGeometry(shown.toRect());
    const QRect content(QPoint(0, 0), laid.toSize());
    if (messenger_->geometry() != content) messenger_->setGeometry(content);
    veil_->setGeometry(rect());
    veil_->raise();
    veil_->setOpacity(dim);
    show();
  }

 private:
  AppScaffoldMessenger* messenger_;
  ui::Navigator* navigator_;
  std::shared_ptr<PaneRouteObserver> observer_;
  PaneControlsLayer* layer_;
  Veil* veil_;
};

// ---- the grip over the divider line ----

class SplitShell::Grip : public ui::View {
 public:
  explicit Grip(SplitShell* shell) : View(shell), shell_(shell), swap_(new SwapButton(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    swap_->onPressed = [this] { shell_->_swap(); };
    fade_.setDurationMs(160);
    watch(fade_);
    keep(fade_.listen([this] { syncSwap(); }));
    syncSwap();
  }

  void setAxis(Axis axis) {
    if (axis == axis_ && detector_) return;
    axis_ = axis;
    swap_->setAxis(axis);
    setCursor(axis == Axis::horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
    delete detector_;
    detector_ = new ui::GestureDetector(this);
    ui::DragGestureRecognizer* drag =
        axis == Axis::horizontal ? static_cast<ui::DragGestureRecognizer*>(detector_->add(
                                       std::make_unique<ui::HorizontalDragGestureRecognizer>()))
                                 : detector_->add(std::make_unique<ui::VerticalDragGestureRecognizer>());
    drag->startBehavior = ui::DragStartBehavior::Down;
    drag->onStart = [this](const ui::DragStartDetails&) { shell_->_dragStart(); };
    drag->onUpdate = [this](const ui::DragUpdateDetails& d) { shell_->_dragUpdate(d.primaryDelta); };
    drag->onEnd = [this](const ui::DragEndDetails&) { shell_->_dragEnd(); };
    drag->onCancel = [this] { shell_->_dragEnd(); };
    auto* tap = detector_->add(std::make_unique<ui::TapGestureRecognizer>());
    tap->onTap = [this] {
      if (shell_->handleShown()) {
        shell_->_setHandle(false);
      } else {
        shell_->_setHandle(true, SplitShell::kTapHideMs);
      }
    };
    requestLayout();
  }
  void setShown(bool shown) {
    if (shown) {
      fade_.forward();
    } else {
      fade_.reverse();
    }
    update();
  }
  QWidget* swap() const { return swap_; }
  // Held by a pointer dragging the divider.
  bool held() const { return held_; }
  void setHeld(bool held) { held_ = held; }

 protected:
  void layoutChildren() override {
    const QSizeF box =
        axis_ == Axis::horizontal ? QSizeF(split_layout::kGrip, 40) : QSizeF(40, split_layout::kGrip);
    swap_->setGeometry(
        QRectF(QPointF(width() / 2.0 - box.width() / 2, height() / 2.0 - box.height() / 2), box).toRect());
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF pill = axis_ == Axis::horizontal ? QSizeF(5, 44) : QSizeF(44, 5);
    const QRectF box(QPointF(width() / 2.0 - pill.width() / 2, height() / 2.0 - pill.height() / 2), pill);
    const QColor colour =
        shell_->handleShown() ? ui::Theme::of(this).colors.primary : QColor(255, 255, 255, 140);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(box, 2.5, 2.5);
  }
  void enterEvent(QEnterEvent*) override { shell_->_setHandle(true); }
  void leaveEvent(QEvent*) override { shell_->_setHandle(false); }

 private:
  void syncSwap() {
    const double t = fade_.value();
    swap_->setVisible(t > 0);
  }

  SplitShell* shell_;
  SwapButton* swap_;
  ui::GestureDetector* detector_ = nullptr;
  ui::AnimationController fade_;
  Axis axis_ = Axis::horizontal;
  bool held_ = false;
};

// ---- the scope ----

std::optional<SplitScope> SplitScope::maybeOf(const QWidget* context) {
  const auto* scope = ui::Scope<SplitScope>::maybeOf(context);
  if (!scope) return std::nullopt;
  return scope->value();
}

Axis SplitScope::targetAxis(QSizeF size) const {
  if (expandedAxis) return *expandedAxis;
  return split_layout::resolveSplitAxis(axis, size);
}

void SplitScope::toggleSplit(QSizeF windowSize) const {
  if (shell) shell->_toggleSplit(windowSize);
}

void SplitScope::expand(int pane) const {
  if (shell) shell->_expand(pane);
}

QCoro::Task<> SplitScope::openBeside(QWidget* context, DocSummary doc, AppThemeKey key) const {
  if (shell) co_await shell->_openBeside(context, std::move(doc), key);
}

double SplitScope::keyboardPaneTop() const {
  return (shell ? shell->peek() : split_layout::kPeek) + split_layout::kDivider;
}

// ---- the shell ----

void SplitShell::setHomeFactory(HomeFactory factory) { homeFactory() = std::move(factory); }

SplitShell::SplitShell(AppThemeKey key, QWidget* parent) : View(parent), key_(key) {
  setAttribute(Qt::WA_TranslucentBackground);
  _deployCtl.setValue(1);
  keep(_settleCtl.listen([this] {
    const double t = ui::curves::easeOutCubic(_settleCtl.value());
    _ratio = _settleFrom + (_settleTo - _settleFrom) * t;
    requestLayout();
  }));
  keep(_settleCtl.listenStatus([this](ui::AnimationStatus status) {
    if (status == ui::AnimationStatus::Completed) _finishSettle();
  }));
  keep(_deployCtl.listen([this] { requestLayout(); }));
  _handleTimer.setCallback([this] { _setHandle(false); });
  panes_[0] = new Pane(0, key_, this);
  grip_ = new Grip(this);
  grip_->hide();
  if (const std::optional<SplitLayout> saved = ResumeState::takeSplit(); saved && saved->axis) {
    _axis = *saved->axis == u"vertical" ? Axis::vertical : Axis::horizontal;
    _ratio = saved->ratio;
    _swapped = saved->swapped;
    ensurePane(1);
  }
  pointerRoute_ = ui::PointerRouter::addGlobalRoute([this](const ui::PointerEvent& event) {
    if (event.phase != ui::PointerPhase::Down) return;
    for (int index = 0; index < 2; ++index) {
      Pane* pane = panes_[index];
      if (!pane || !pane->isVisible()) continue;
      const QRect global(pane->mapToGlobal(QPoint(0, 0)), pane->size());
      if (global.contains(event.globalPosition.toPoint())) focusPane(index);
    }
  });
  // Under the keyboard in a top/bottom split the strip follows the caret's pane.
  focusConnection_ = QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget*) {
    if (_axis != Axis::vertical) return;
    if (caretPane() != _lastCaretPane) requestLayout();
  });
  publishScope();
}

SplitShell::~SplitShell() {
  QObject::disconnect(focusConnection_);
  pointerRoute_.cancel();
  _handleTimer.stop();
}

const std::vector<QString>& SplitShell::beside(int pane) const {
  static const std::vector<QString> none;
  const auto found = _beside.find(pane);
  return found == _beside.end() ? none : found->second;
}

SplitShell::Pane* SplitShell::paneOf(int index) const {
  return index == 0 || index == 1 ? panes_[index] : nullptr;
}

SplitShell::Pane* SplitShell::ensurePane(int index) {
  if (!panes_[index]) {
    panes_[index] = new Pane(index, key_, this);
    grip_->raise();
  }
  return panes_[index];
}

ui::Navigator* SplitShell::navigator(int pane) const {
  Pane* p = paneOf(pane);
  return p ? p->navigator() : nullptr;
}

AppScaffoldMessenger* SplitShell::messenger(int pane) const {
  Pane* p = paneOf(pane);
  return p ? p->messenger() : nullptr;
}

PaneRouteObserver* SplitShell::routeObserver(int pane) const {
  Pane* p = paneOf(pane);
  return p ? p->observer() : nullptr;
}

PaneControlsLayer* SplitShell::controlsLayer(int pane) const {
  Pane* p = paneOf(pane);
  return p ? p->layer() : nullptr;
}

ui::Navigator* SplitShell::backNavigator() const {
  // Single (or expanded), the pane on screen takes Back; split, the focused one.
  const int active = !_axis ? 0 : _focusedPane;
  Pane* pane = paneOf(active);
  return pane && pane->takesBack() ? pane->navigator() : nullptr;
}

bool SplitShell::event(QEvent* event) {
  if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
    guardEnclosingRoute();
    followSurroundings();
  }
  return View::event(event);
}

void SplitShell::guardEnclosingRoute() {
  // While a pane takes Back, the route holding the shell may not pop by itself
  // and hands the request to that pane's navigator, whose top route decides.
  ui::Route* route = ui::Navigator::routeOf(this);
  if (!route || route == guardedRoute_) return;
  guardedRoute_ = route;
  QPointer<SplitShell> self(this);
  std::function<bool()> ownCanPop = route->canPopBySelf;
  std::function<void()> ownRefused = route->onPopRefused;
  route->canPopBySelf = [self, ownCanPop] {
    if (self && self->backNavigator()) return false;
    return !ownCanPop || ownCanPop();
  };
  route->onPopRefused = [self, ownRefused] {
    if (ui::Navigator* navigator = self ? self->backNavigator() : nullptr) {
      navigator->maybePop();
    } else if (ownRefused) {
      ownRefused();
    }
  };
}

QWidget* SplitShell::paneView(int pane) const { return paneOf(pane); }
QWidget* SplitShell::grip() const { return grip_; }
QWidget* SplitShell::swapButton() const { return grip_->swap(); }

int SplitShell::paneContentLayouts() const {
  int total = 0;
  for (Pane* pane : panes_)
    if (pane) total += pane->contentLayouts();
  return total;
}

void SplitShell::publishScope() {
  SplitScope scope;
  scope.shell = this;
  scope.axis = _expandedPane ? std::nullopt : _axis;
  scope.expanded = _expandedPane.has_value();
  scope.expandedAxis = _expandedPane ? _axis : std::nullopt;
  ui::Scope<SplitScope>::provide(this, scope);
}

int SplitShell::paneInSlot(bool firstSlot) const { return firstSlot != _swapped ? 0 : 1; }

void SplitShell::focusPane(int index) {
  if (_focusedPane == index) return;
  _focusedPane = index;
  requestLayout();
}

void SplitShell::layoutChildren() {
  followSurroundings();
  publishScope();
  const QSizeF size = this->size();
  if (!_axis || _expandedPane) {
    grip_->hide();
    update(lineRect_.toAlignedRect());
    lineRect_ = {};
    for (int index = 0; index < 2; ++index) {
      Pane* pane = panes_[index];
      if (!pane) continue;
      const bool solo = _expandedPane ? *_expandedPane == index : index == 0;
      if (!solo || (index == 1 && !_axis)) {
        pane->hide();
        continue;
      }
      pane->place(QRectF(QPointF(0, 0), size), size, 0);
      pane->setInsets(surroundings());
    }
    _keyboard = false;
    return;
  }
  const MediaInsets around = surroundings();
  const double inset = std::clamp(around.bottomViewInset, 0.0, size.height());
  if (inset <= 0) _peek = split_layout::kPeek;
  split_layout::Inputs in;
  in.axis = *_axis;
  in.shell = size;
  in.inset = inset;
  in.ratio = _ratio;
  in.dragging = _dragging;
  in.swapped = _swapped;
  in.peek = _peek;
  in.caretPane = _lastCaretPane = caretPane();
  in.deploy = _deployCtl.value();
  const split_layout::Frame frame = split_layout::frame(in);
  _travel = frame.travel;
  _minFirst = frame.minFirst;
  _keyboard = frame.keyboard;
  _caretFirst = frame.caretFirst;
  _shownPeek = frame.peek;
  const bool vertical = *_axis == Axis::vertical;
  // While the divider is dragged both panes keep one layout the size of the
  // whole travel, so the drag only moves clips and never lays out their contents.
  const bool freeDrag = _dragging && !frame.keyboard;
  auto laid = [&](const QRectF& slot, double along) {
    const double extent = freeDrag ? frame.travel : along;
    return vertical ? QSizeF(slot.width(), extent) : QSizeF(extent, slot.height());
  };
  Pane* first = ensurePane(paneInSlot(true));
  Pane* second = ensurePane(paneInSlot(false));
  first->place(frame.rects.first, laid(frame.rects.first, frame.firstLaidOut), frame.dimFirst);
  second->place(frame.rects.second, laid(frame.rects.second, frame.secondLaidOut), frame.dimSecond);
  // The shell has made room for the keyboard; the window's bottom padding stays
  // only where a slot reaches the bottom with no keyboard up.
  for (bool firstSlot : {true, false}) {
    MediaInsets slot = around;
    slot.bottomViewInset = 0;
    const bool reachesBottom = !vertical || !firstSlot;
    if (inset > 0 || !reachesBottom) slot.bottomPadding = slot.bottomViewPadding = 0;
    (firstSlot ? first : second)->setInsets(slot);
  }
  // Only the line is the shell's own paint; the panes repaint what their moves expose.
  update(lineRect_.toAlignedRect());
  lineRect_ = frame.rects.line;
  update(lineRect_.toAlignedRect());
  grip_->setAxis(*_axis);
  // While the divider is dragged the band takes no presses (the drag has the
  // pointer), so it shrinks to what it paints and its moves expose no rows
  // of the panes; it is a full band again before the release is delivered.
  QRectF band = frame.rects.grip;
  if (grip_->held()) {
    const QSizeF drawn = *_axis == Axis::horizontal ? QSizeF(band.width(), 44) : QSizeF(44, band.height());
    band = QRectF(band.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
  }
  grip_->setGeometry(band.toRect());
  grip_->show();
  grip_->raise();
}

void SplitShell::paintEvent(QPaintEvent*) {
  if (lineRect_.isEmpty()) return;
  QPainter painter(this);
  painter.fillRect(lineRect_, Qt::black);
  const QColor edge(0, 0, 0, int(0.55 * 255));
  if (_axis == Axis::horizontal) {
    painter.fillRect(QRectF(lineRect_.left(), lineRect_.top(), 1, lineRect_.height()), edge);
    painter.fillRect(QRectF(lineRect_.right() - 1, lineRect_.top(), 1, lineRect_.height()), edge);
  } else {
    painter.fillRect(QRectF(lineRect_.left(), lineRect_.top(), lineRect_.width(), 1), edge);
    painter.fillRect(QRectF(lineRect_.left(), lineRect_.bottom() - 1, lineRect_.width(), 1), edge);
  }
}

// ---- handle, drag, release and settle ----

void SplitShell::_setHandle(bool shown, std::optional<qint64> autoHideMs) {
  _handleTimer.stop();
  _handleShown = shown;
  grip_->setShown(shown);
  if (shown && autoHideMs) _handleTimer.start(*autoHideMs);
}

void SplitShell::_swap() {
  _swapped = !_swapped;
  requestLayout();
  _persistSplit();
}

void SplitShell::_dragStart() {
  _settleCtl.stop();
  _settleDone = nullptr;
  _dragStartRatio = _ratio;
  _dragging = !_keyboard;
  _peekDrag = _keyboard;
  grip_->setHeld(true);
  _setHandle(true);
}

void SplitShell::_dragUpdate(double delta) {
  if (_peekDrag && _keyboard) {
    // Under the keyboard the divider moves the strip; it is the lower pane when the caret is above.
    const double along = _caretFirst ? -delta : delta;
    _peek = split_layout::peekExtent(_shownPeek + along, _travel + split_layout::kDivider);
    _shownPeek = _peek;
    requestLayout();
    return;
  }
  if (!_dragging || _travel <= 0) return;
  _ratio = std::clamp(_ratio + delta / _travel, 0.0, 1.0);
  requestLayout();
}

void SplitShell::_dragEnd() {
  // The band again before the release reaches the widgets, so the pointer is still over it.
  grip_->setHeld(false);
  if (_axis && !_expandedPane) layoutChildren();
  if (_peekDrag) {
    _peekDrag = false;
    _setHandle(true, kReleaseHideMs);
    return;
  }
  if (_dragging) _release();
}

MediaInsets SplitShell::surroundings() const {
  const auto* scope = parentWidget() ? ui::Scope<MediaInsets>::maybeOf(parentWidget()) : nullptr;
  return scope ? scope->value() : MediaInsets{};
}

int SplitShell::caretPane() const {
  // The pane of the text that has the keyboard focus, else the focused pane.
  const QWidget* focus = QApplication::focusWidget();
  for (int index = 0; index < 2; ++index)
    if (panes_[index] && focus && panes_[index]->isAncestorOf(focus)) return index;
  return _focusedPane;
}

void SplitShell::followSurroundings() {
  if (insetsListened_) return;
  auto* scope = parentWidget() ? ui::Scope<MediaInsets>::maybeOf(parentWidget()) : nullptr;
  if (!scope) return;
  insetsListened_ = true;
  keep(scope->listen([this](const MediaInsets&) { requestLayout(); }));
}

void SplitShell::_release() {
  const split_layout::Release release = split_layout::release(_travel, _ratio, _minFirst);
  switch (release.kind) {
    case split_layout::Release::closeFirst:
      _settle(0, [this] { _dragClose(true); });
      break;
    case split_layout::Release::closeSecond:
      _settle(1, [this] { _dragClose(false); });
      break;
    case split_layout::Release::settle:
      _settle(release.target, [this] {
        _setHandle(true, kReleaseHideMs);
        _persistSplit();
      });
      break;
  }
}

void SplitShell::_settle(double target, std::function<void()> done) {
  _settleFrom = _ratio;
  _settleTo = target;
  _settleDone = std::move(done);
  if (std::abs(target - _ratio) * _travel >= 0.5) {
    _settleCtl.forward(0);
  } else {
    _finishSettle();
  }
}

void SplitShell::_finishSettle() {
  std::function<void()> done = std::exchange(_settleDone, nullptr);
  _ratio = _settleTo;
  _dragging = false;
  requestLayout();
  if (done) done();
}

void SplitShell::_dragClose(bool firstSqueezed) {
  const int kept = paneInSlot(!firstSqueezed);
  if (!beside(kept).empty()) {
    _handleTimer.stop();
    _ratio = _dragStartRatio;
    _setHandle(false);
    _expand(kept);
    return;
  }
  _closeSqueezedSlot(firstSqueezed);
}

void SplitShell::_closeSqueezedSlot(bool firstSlot) {
  const int closing = paneInSlot(firstSlot);
  if (closing == 1) {
    ResumeState::clearPane(1);
  } else {
    std::swap(panes_[0], panes_[1]);
    panes_[0]->setIndex(0);
    if (panes_[1]) panes_[1]->setIndex(1);
    ResumeState::clearPane(0);
    ResumeState::movePane();
  }
  // The closed pane's navigator goes with it: every route on it completes,
  // and the openings awaiting them run their steps after closing.
  delete std::exchange(panes_[1], nullptr);
  _deployCtl.stop();
  _deployCtl.setValue(1);
  _axis.reset();
  _swapped = false;
  _setHandle(false);
  _ratio = 0.5;
  _expandedPane.reset();
  _focusedPane = 0;
  _splitToken.reset();
  _beside.clear();
  _dragging = false;
  requestLayout();
  _persistSplit();
}

// ---- split, expand and opening beside ----

void SplitShell::_toggleSplit(QSizeF windowSize) {
  if (_expandedPane) {
    _expandedPane.reset();
    requestLayout();
    return;
  }
  if (!_axis) {
    _ratio = 0.5;
    _deployCtl.stop();
    _deployCtl.setValue(0);
    _axis = split_layout::resolveSplitAxis(std::nullopt, windowSize);
    _swapped = false;
    _splitToken.reset();
    ensurePane(1);
    requestLayout();
    _persistSplit();
    _runDeploy(2);
    return;
  }
  _axis = split_layout::resolveSplitAxis(_axis, windowSize);
  _swapped = false;
  _splitToken.reset();
  requestLayout();
  _persistSplit();
}

void SplitShell::_expand(int pane) {
  if (!_axis) return;
  _expandedPane = pane;
  _focusedPane = pane;
  requestLayout();
}

void SplitShell::_runDeploy(int frames) {
  QPointer<SplitShell> self(this);
  auto step = std::make_shared<std::function<void(int)>>();
  *step = [self, step](int left) {
    if (!self || self->_deployCtl.value() >= 1) return;
    if (left > 0) {
      ui::FrameScheduler::addPostFrameCallback([step, left](qint64) { (*step)(left - 1); });
      ui::FrameScheduler::scheduleFrame();
      return;
    }
    if (!self->_axis) {
      self->_deployCtl.setValue(1);
    } else {
      self->_deployCtl.forward(0);
    }
  };
  (*step)(frames);
}

QCoro::Task<> SplitShell::_openBeside(QWidget* context, DocSummary doc, AppThemeKey key) {
  QPointer<SplitShell> self(this);
  const int source = PaneScope::indexOf(context);
  const int target = 1 - source;
  const bool wasSingle = !_axis;
  if (!wasSingle && !beside(target).empty() && beside(target).back() == doc.id) {
    if (_expandedPane) {
      _expandedPane.reset();
      requestLayout();
    }
    co_return;
  }
  std::shared_ptr<int> token;
  if (wasSingle) {
    token = std::make_shared<int>(0);
    _ratio = 0.5;
    _axis =
        split_layout::resolveSplitAxis(std::nullopt, window() ? QSizeF(window()->size()) : QSizeF(size()));
    _swapped = false;
    _focusedPane = target;
    _splitToken = token;
    _deployCtl.stop();
    _deployCtl.setValue(0);
    ensurePane(1);
    requestLayout();
    _persistSplit();
    co_await ui::afterNextFrame();
    if (!self) co_return;
  } else {
    _expandedPane.reset();
    _focusedPane = target;
    requestLayout();
  }
  ui::Navigator* navigator = self->navigator(target);
  if (!navigator || navigator->routes().empty()) co_return;
  _beside[target].push_back(doc.id);
  if (wasSingle) _runDeploy(3);
  OpenDocOptions options;
  options.instant = wasSingle;
  const QString id = doc.id;
  options.onClosing = [self, target, id, token] {
    if (!self) return;
    std::vector<QString>& list = self->_beside[target];
    const auto last = std::find(list.rbegin(), list.rend(), id);
    if (last != list.rend()) list.erase(std::next(last).base());
    if (token && token == self->_splitToken) {
      self->_closeSqueezedSlot(self->paneInSlot(true) == 1);
    } else if (self->_expandedPane == target) {
      self->_expandedPane.reset();
      self->requestLayout();
    }
  };
  QWidget* top = navigator->routes().back()->page();
  co_await open_doc::openDoc(top ? top : navigator, std::move(doc), key, std::move(options));
}

void SplitShell::_persistSplit() {
  ResumeState::noteSplit(_axis ? std::optional<QString>(axisName(*_axis)) : std::nullopt, _ratio, _swapped);
}
