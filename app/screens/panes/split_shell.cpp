/*
 * Keeps one or two panes on screen and turns the split state (axis, ratio, swap, expansion,
 * keyboard strip) into their geometry. Commands and divider callbacks change that state and
 * request a layout; layoutChildren passes it to split_layout::frame, places the panes and the
 * grip, and stores the travel and strip extent that the next drag step reads. A release runs the
 * settle animation, whose end records the split, closes a pane or expands one. Slots are positions
 * on screen and pane indices are identities; paneInSlot maps one to the other, and a single shell
 * keeps its pane at index 0.
 */
#include "screens/panes/split_shell.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <algorithm>

#include "base/uncaught.h"
#include "platform/resume_state.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "screens/panes/open_doc.h"
#include "screens/panes/pane_scope.h"
#include "theme/theme_controller.h"
#include "ui/after_frame.h"
#include "ui/frame_scheduler.h"
#include "ui/navigator.h"
#include "ui/pointer_router.h"
#include "ui/route.h"

using split_layout::Axis;

namespace {

// Built on first use, so the factory can be set before a shell exists. A pane reads it when it is
// created, so one made earlier gets an empty function.
SplitShell::HomeFactory& homeFactory() {
  static SplitShell::HomeFactory factory;
  return factory;
}

// These names go into the resume record. The constructor reads "vertical" back and takes other
// text as horizontal, so both places must change together.
QString axisName(Axis axis) {
  return axis == Axis::horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical");
}

}  // namespace

// ---- the scope ----

std::optional<SplitScope> SplitScope::maybeOf(const QWidget* context) {
  const auto* scope = ui::Scope<SplitScope>::maybeOf(context);
  if (!scope) return std::nullopt;
  return scope->value();
}

// While a pane is expanded, the answer is the axis the split returns to, because the toggle then
// just ends the expansion. Otherwise the same resolver as in _toggleSplit is asked.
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

// Follows a drag of the strip, since peek() is the extent the user chose; without a shell the
// default strip counts.
double SplitScope::keyboardPaneTop() const {
  return (shell ? shell->peek() : split_layout::kPeek) + split_layout::kDivider;
}

// ---- the shell ----

void SplitShell::setHomeFactory(HomeFactory factory) { homeFactory() = std::move(factory); }

SplitShell::SplitShell(AppThemeKey key, QWidget* parent)
    : View(parent),
      key_(key),
      settle_(
          [this](double ratio) {
            _ratio = ratio;
            requestLayout();
          },
          [this](double ratio) {
            // _release leaves the drag flag set, so until this callback runs the panes keep the
            // drag's layout and the settling divider just moves clips.
            _ratio = ratio;
            _dragging = false;
            requestLayout();
          }) {
  setAttribute(Qt::WA_TranslucentBackground);
  // The deploy runs from 0 to 1 and 1 means fully open, so a restored split appears in place
  // without an entrance.
  _deployCtl.setValue(1);
  keep(_deployCtl.listen([this] { requestLayout(); }));
  // A pane opened later starts in the theme chosen meanwhile; the homes follow a change themselves.
  keep(ThemeController::notifier().listen([this](AppThemeKey key) { key_ = key; }));
  panes_[0] = new SplitPane(0, key_, homeFactory(), this);
  grip_ = new SplitGrip({.dragStart = [this] { _dragStart(); },
                         .dragUpdate = [this](double delta) { _dragUpdate(delta); },
                         .dragEnd = [this] { _dragEnd(); },
                         .swap = [this] { _swap(); }},
                        this);
  grip_->hide();
  // A record without an axis stands for a single pane; its ratio and swap are then left unused.
  if (const std::optional<SplitLayout> saved = ResumeState::takeSplit(); saved && saved->axis) {
    _axis = *saved->axis == u"vertical" ? Axis::vertical : Axis::horizontal;
    _ratio = saved->ratio;
    _swapped = saved->swapped;
    ensurePane(1);
  }
  // Presses are heard through the router because the panes' child widgets would take them before
  // the shell. Hidden panes are skipped, as they keep their old geometry and would still match.
  pointerRoute_ = ui::PointerRouter::addGlobalRoute([this](const ui::PointerEvent& event) {
    if (event.phase != ui::PointerPhase::Down) return;
    for (int index = 0; index < 2; ++index) {
      SplitPane* pane = panes_[index];
      if (!pane || !pane->isVisible()) continue;
      const QRect global(pane->mapToGlobal(QPoint(0, 0)), pane->size());
      if (global.contains(event.globalPosition.toPoint())) focusPane(index);
    }
  });
  // Under the keyboard in a top/bottom split the strip follows the caret's pane.
  focusConnection_ = QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget*) {
    if (_axis != Axis::vertical) return;
    // Compared with the pane the last layout used, so focus moving within one pane costs no
    // layout.
    if (caretPane() != _lastCaretPane) requestLayout();
  });
  publishScope();
}

SplitShell::~SplitShell() {
  // Qt deletes the child widgets after this body, which can still move the keyboard focus; the
  // handler would then read members that are already gone.
  QObject::disconnect(focusConnection_);
  pointerRoute_.cancel();
}

// The reference points into the map that _closeSqueezedSlot clears, so it must not be held across
// a close. A pane without entries gets a shared empty list, and asking adds nothing to the map.
const std::vector<QString>& SplitShell::beside(int pane) const {
  static const std::vector<QString> none;
  const auto found = _beside.find(pane);
  return found == _beside.end() ? none : found->second;
}

SplitPane* SplitShell::pane(int index) const { return index == 0 || index == 1 ? panes_[index] : nullptr; }

SplitPane* SplitShell::ensurePane(int index) {
  if (!panes_[index]) {
    panes_[index] = new SplitPane(index, key_, homeFactory(), this);
    // A new child is stacked above its siblings and would cover the grip.
    grip_->raise();
  }
  return panes_[index];
}

ui::Navigator* SplitShell::backNavigator() const {
  // Single (or expanded), the pane on screen takes Back; split, the focused one.
  const int active = !_axis ? 0 : _focusedPane;
  // Expansion needs no case of its own: _expand also focuses the pane it expands, and presses on
  // the hidden pane do not count.
  SplitPane* shown = pane(active);
  return shown && shown->takesBack() ? shown->navigator() : nullptr;
}

bool SplitShell::event(QEvent* event) {
  // The enclosing route and the insets depend on where the shell sits in the widget tree, which
  // may not be settled at construction. Both calls can be repeated, since each remembers what it
  // has hooked.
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
  // The route can outlive the shell. Once the shell is gone, the handlers fall back to what the
  // route had before, where an unset canPopBySelf counts as permission.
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

// At most one of axis and expandedAxis is set. The ratio and the strip extent are not part of the
// scope, so the layouts of a drag publish equal values.
void SplitShell::publishScope() {
  SplitScope scope;
  scope.shell = this;
  scope.axis = _expandedPane ? std::nullopt : _axis;
  scope.expanded = _expandedPane.has_value();
  scope.expandedAxis = _expandedPane ? _axis : std::nullopt;
  ui::Scope<SplitScope>::provide(this, scope);
}

// Unswapped, the first slot gives true != false, so pane 0; swapped, true != true is false, so
// pane 1.
int SplitShell::paneInSlot(bool firstSlot) const { return firstSlot != _swapped ? 0 : 1; }

void SplitShell::focusPane(int index) {
  if (_focusedPane == index) return;
  _focusedPane = index;
  // The focused pane stands in for the caret's pane when neither pane holds the keyboard focus, so
  // this can move the strip.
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
      SplitPane* pane = panes_[index];
      if (!pane) continue;
      const bool solo = _expandedPane ? *_expandedPane == index : index == 0;
      if (!solo || (index == 1 && !_axis)) {
        // Hidden and not deleted: the pane behind an expanded one keeps its navigator and screens
        // for when the expansion ends.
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
  // A dragged strip lasts for one showing of the keyboard; with the inset back at 0 the default
  // returns.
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
  // Kept for the handlers that run between layouts: _dragUpdate divides by the travel, and
  // _release passes on the travel and the first slot's minimum.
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
    // With a travel of 800 and a first slot of 300, a free drag lays the pane out at 800 and clips
    // it to 300.
    const double extent = freeDrag ? frame.travel : along;
    return vertical ? QSizeF(slot.width(), extent) : QSizeF(extent, slot.height());
  };
  SplitPane* first = ensurePane(paneInSlot(true));
  SplitPane* second = ensurePane(paneInSlot(false));
  first->place(frame.rects.first, laid(frame.rects.first, frame.firstLaidOut), frame.dimFirst);
  second->place(frame.rects.second, laid(frame.rects.second, frame.secondLaidOut), frame.dimSecond);
  // The shell has made room for the keyboard; the window's bottom padding stays
  // only where a slot reaches the bottom with no keyboard up.
  for (bool firstSlot : {true, false}) {
    MediaInsets slot = around;
    slot.bottomViewInset = 0;
    // Side by side, both slots touch the bottom edge; one above the other, just the second does.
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
    // For a side by side split 800 high, the held band is 44 high around the centre, from 378 to
    // 422.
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

// ---- drag, release and settle ----

void SplitShell::_swap() {
  // Pane indices stay as they are, so focus and the beside lists still fit. The ratio belongs to
  // the first slot: at 0.3 that slot keeps its share and shows the other pane.
  _swapped = !_swapped;
  requestLayout();
  _persistSplit();
}

void SplitShell::_dragStart() {
  // Stopped first, so a settle still under way does not pull the ratio against the new drag.
  settle_.stop();
  _dragStartRatio = _ratio;
  // Exactly one of the two flags is set, by the layout in force at the press. If the keyboard goes
  // away during a strip drag, further updates do nothing.
  _dragging = !_keyboard;
  _peekDrag = _keyboard;
  grip_->setHeld(true);
  grip_->setHandle(true);
}

void SplitShell::_dragUpdate(double delta) {
  if (_peekDrag && _keyboard) {
    // Under the keyboard the divider moves the strip; it is the lower pane when the caret is above.
    const double along = _caretFirst ? -delta : delta;
    // Starts from the extent the last layout showed, which can differ from _peek. Writing
    // _shownPeek back lets several updates before the next layout add up.
    _peek = split_layout::peekExtent(_shownPeek + along, _travel + split_layout::kDivider);
    _shownPeek = _peek;
    requestLayout();
    return;
  }
  if (!_dragging || _travel <= 0) return;
  // With a travel of 800, a delta of 40 turns 0.5 into 0.55. Both ends are allowed, as the release
  // decides whether a squeezed pane closes.
  _ratio = std::clamp(_ratio + delta / _travel, 0.0, 1.0);
  requestLayout();
}

void SplitShell::_dragEnd() {
  // The band again before the release reaches the widgets, so the pointer is still over it.
  grip_->setHeld(false);
  if (_axis && !_expandedPane) layoutChildren();
  if (_peekDrag) {
    _peekDrag = false;
    // Nothing to settle or record here: the strip's extent is not part of the saved split.
    grip_->setHandle(true, SplitGrip::kReleaseHideMs);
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

// A close first settles the ratio to 0 or 1, so the pane is squeezed out before _dragClose acts on
// it.
void SplitShell::_release() {
  const split_layout::Release release = split_layout::release(_travel, _ratio, _minFirst);
  switch (release.kind) {
    case split_layout::Release::closeFirst:
      settle_.start(_ratio, 0, _travel, [this] { _dragClose(true); });
      break;
    case split_layout::Release::closeSecond:
      settle_.start(_ratio, 1, _travel, [this] { _dragClose(false); });
      break;
    case split_layout::Release::settle:
      settle_.start(_ratio, release.target, _travel, [this] {
        grip_->setHandle(true, SplitGrip::kReleaseHideMs);
        _persistSplit();
      });
      break;
  }
}

void SplitShell::_dragClose(bool firstSqueezed) {
  const int kept = paneInSlot(!firstSqueezed);
  // If the kept pane still lists documents opened beside, the squeezed pane is covered and not
  // closed. The ratio from before the drag comes back, so ending the expansion does not reveal a
  // slot without extent.
  if (!beside(kept).empty()) {
    _ratio = _dragStartRatio;
    grip_->setHandle(false);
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
    // The survivor must become pane 0, the one a single shell shows. After the exchange the
    // closing pane sits at index 1 in both branches, so one deletion serves both.
    std::swap(panes_[0], panes_[1]);
    panes_[0]->setIndex(0);
    if (panes_[1]) panes_[1]->setIndex(1);
    ResumeState::clearPane(0);
    ResumeState::movePane();
  }
  // The closed pane's navigator goes with it: every route on it completes,
  // and the openings awaiting them run their steps after closing.
  delete std::exchange(panes_[1], nullptr);
  // The value 1 also ends a _runDeploy that is still counting frames.
  _deployCtl.stop();
  _deployCtl.setValue(1);
  _axis.reset();
  _swapped = false;
  grip_->setHandle(false);
  _ratio = 0.5;
  _expandedPane.reset();
  _focusedPane = 0;
  // With the token gone, a late onClosing from this split no longer matches and cannot close a
  // later one.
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
  // From here the split no longer depends on the document that opened it, so closing that document
  // leaves the pane in place.
  _splitToken.reset();
  requestLayout();
  _persistSplit();
}

// The axis stays set and the expansion is not recorded, so a restart shows the split again.
void SplitShell::_expand(int pane) {
  if (!_axis) return;
  _expandedPane = pane;
  _focusedPane = pane;
  requestLayout();
}

// Holds the deploy at 0 for the given number of frames, so the new pane can be laid out before the
// animation starts. With 2, the steps run with 2, 1 and 0 left, and the last one starts it.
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
  // The document opened last in the other pane is not opened twice; ending an expansion is enough
  // to show it.
  if (!wasSingle && !beside(target).empty() && beside(target).back() == doc.id) {
    if (_expandedPane) {
      _expandedPane.reset();
      requestLayout();
    }
    co_return;
  }
  std::shared_ptr<int> token;
  if (wasSingle) {
    // Marks the split as made for this document; onClosing compares it to learn whether that split
    // is still in force.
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
    // Gives the new pane a frame before a screen is pushed into it. The shell may be destroyed
    // meanwhile, so self is checked before members are used again.
    co_await ui::afterNextFrame();
    if (!self) co_return;
  } else {
    _expandedPane.reset();
    _focusedPane = target;
    requestLayout();
  }
  // Looked up after the wait, because the split may have been closed during it; the opening then
  // ends without a trace in _beside.
  SplitPane* opening = self->pane(target);
  ui::Navigator* navigator = opening ? opening->navigator() : nullptr;
  if (!navigator || navigator->routes().empty()) co_return;
  _beside[target].push_back(doc.id);
  if (wasSingle) _runDeploy(3);
  OpenDocOptions options;
  options.instant = wasSingle;
  const QString id = doc.id;
  options.onClosing = [self, target, id, token] {
    if (!self) return;
    std::vector<QString>& list = self->_beside[target];
    // An id can be listed more than once, so the newest entry goes: from a, b, a the last a is
    // removed. The base of the next reverse iterator points at the found element itself.
    const auto last = std::find(list.rbegin(), list.rend(), id);
    if (last != list.rend()) list.erase(std::next(last).base());
    if (token && token == self->_splitToken) {
      // Pane 1 is the one to close, and the comparison tells whether it sits in the first slot.
      self->_closeSqueezedSlot(self->paneInSlot(true) == 1);
    } else if (self->_expandedPane == target) {
      self->_expandedPane.reset();
      self->requestLayout();
    }
  };
  // The target pane's top page replaces the caller's context, which lies in the source pane.
  QWidget* top = navigator->routes().back()->page();
  co_await open_doc::openDoc(top ? top : navigator, std::move(doc), key, std::move(options));
}

// Called once a change is final, not on drag steps. Without an axis the record says single.
void SplitShell::_persistSplit() {
  ResumeState::noteSplit(_axis ? std::optional<QString>(axisName(*_axis)) : std::nullopt, _ratio, _swapped);
}
