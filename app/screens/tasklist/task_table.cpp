#include "screens/tasklist/task_table.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/clock.h"
#include "base/uncaught.h"
#include "kit/glass_buttons.h"
#include "kit/keyboard_settle.h"
#include "kit/scroll_behavior.h"
#include "kit/scroll_room.h"
#include "platform/prefs_io.h"
#include "screens/tasklist/completed_header.h"
#include "screens/tasklist/row_add_drop.h"
#include "screens/tasklist/row_swipe.h"
#include "screens/tasklist/task_bottom_bar.h"
#include "screens/tasklist/task_header_band.h"
#include "screens/tasklist/task_notices.h"
#include "tasks/amount_format.h"
#include "theme/theme_controller.h"
#include "ui/after_frame.h"
#include "ui/backdrop.h"
#include "ui/curves.h"
#include "ui/drag_gestures.h"
#include "ui/glass_pane.h"
#include "ui/navigator.h"
#include "ui/pointer_event.h"
#include "ui/scroll_view.h"
#include "ui/scrollbar.h"
#include "ui/theme.h"
#include "ui/ui_idle.h"
#include "ui/uncovered_scroll.h"

namespace {

// A widget being shown posts a request to draw it, and one for each child shown with it. Shown in posted
// work after a frame was already asked for, the requests arrive after that frame has drawn the widget and
// draw it all again in the next one; delivered now, they join the frame on its way.
void drawWithComingFrame(QWidget* shown) {
  QCoreApplication::sendPostedEvents(shown, QEvent::UpdateLater);
  for (QWidget* child : shown->findChildren<QWidget*>())
    QCoreApplication::sendPostedEvents(child, QEvent::UpdateLater);
}

// Carries out a row's slide; a parent that got its first sub-task plays the fold demo after the next
// frame. `alive` keeps the list's parts until the slide is done.
QCoro::Task<> slideThenDemo([[maybe_unused]] std::shared_ptr<const void> alive, RowSlide& slide, TaskRow task,
                            QPointer<TaskTable> table) {
  auto sliding = slide.commit(std::move(task));
  const std::optional<QString> parent = co_await sliding;
  if (!parent || !table) co_return;
  ui::afterNextFrame(table, [table, id = *parent] {
    if (table) table->playFoldDemo(id);
  });
}

// The rows' column: as tall as its rows, laid out by the table. The vertical scroll view moves it; it
// shows nothing itself, its rows lie in the rows' port.
class Column : public QWidget {
 public:
  explicit Column(QWidget* parent) : QWidget(parent) {}
  QSize sizeHint() const override { return {width(), extent}; }
  int extent = 0;
};

constexpr double kTableGap = 24;
constexpr qint64 kRevealMs = 250;
constexpr double kTableSlop = 18;
constexpr double kAutoScrollZone = 40;
constexpr qint64 kAutoScrollMs = 16;
constexpr double kFooterGap = 36;
// How far above the sideways bar's bottom a press counts as one on its thumb.
constexpr double kThumbZone = 28;

// A press of a finger or pen; Qt gives it as a mouse press made from the touch or tablet events.
bool byFingerOrPen(const QMouseEvent* event) {
  const QPointingDevice* device = event->pointingDevice();
  if (!device) return false;
  const QInputDevice::DeviceType type = device->type();
  return type == QInputDevice::DeviceType::TouchScreen || type == QInputDevice::DeviceType::Stylus ||
         type == QInputDevice::DeviceType::Airbrush;
}

// A finger's or pen's sideways pan of the table. It wins only when the movement is clearly sideways
// (one and a half times as far as up or down) and the table can move that way: a drag that goes up or
// down past the slop first scrolls the rows, and a slide at the table's edge is left to the row. A press
// on the sideways thumb is left to the scrollbar.
class TablePanDrag : public ui::DominantHorizontalDrag {
 public:
  std::function<bool(double dx)> canPan;
  std::function<bool(QPointF global)> onThumb;

 protected:
  void addAllowedPointer(const ui::PointerEvent& down) override {
    if (onThumb && onThumb(down.globalPosition)) return;
    DominantHorizontalDrag::addAllowedPointer(down);
  }
  bool givesUp(QPointF travel, double slop) const override {
    return std::abs(travel.y()) > slop || (std::abs(travel.x()) > slop && canPan && !canPan(travel.x()));
  }
};

QColor thumbFill(const QWidget* widget) {
  QColor c = ui::Theme::of(widget).colors.onSurface;
  c.setAlphaF(0.45f);
  return c;
}

// How long what lies behind the rows' port is trusted to stay as it was last seen.
constexpr qint64 kBackdropTrustMs = 500;
constexpr qint64 kLookAfterPressMs = 16;
// From how many rows going up or down together one scroll of all moves them.
constexpr qsizetype kScrollShiftedRows = 8;

// The one opaque colour of the image; none when it holds more than one or any translucency.
std::optional<QColor> flatColour(const QImage& image) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
  const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const auto* top = reinterpret_cast<const QRgb*>(pixels.constScanLine(0));
  const QRgb first = top[0];
  if (qAlpha(first) != 255) return std::nullopt;
  // Each line below the first is compared with it whole: the image is as large as the rows' view.
  const int width = pixels.width();
  if (!std::all_of(top, top + width, [first](QRgb pixel) { return pixel == first; })) return std::nullopt;
  const size_t lineBytes = size_t(width) * sizeof(QRgb);
  for (int y = 1; y < pixels.height(); ++y)
    if (std::memcmp(pixels.constScanLine(y), top, lineBytes) != 0) return std::nullopt;
  return QColor::fromRgba(first);
}

}  // namespace

// The rows' view, as large as the vertical scroll view: the built rows lie in it at their place in the
// column less the scroll position. A scroll moves what is drawn and draws only the strip that came into
// view (and what the bars over it cover) when what lies behind the rows is one flat colour, which the
// port then paints itself; over a picture or a wallpaper every row is drawn again.
class RowsPort : public QWidget {
 public:
  explicit RowsPort(QWidget* parent) : QWidget(parent) {}
  // The scroll position the rows are placed for.
  int top() const { return top_; }
  // What lies behind the port may have changed (another theme): the next scroll looks again.
  void lookAgain() { checked_ = false; }
  // A press on a row (a tick, a drag, a slide) may move the rows soon: what lies behind is looked at a
  // frame later, so that neither the press's frame nor the frame that moves the rows pays for it.
  void lookSoon() { look_.start(kLookAfterPressMs); }
  // Hides a row view let go without drawing its place yet: rows moved over it bring their pixels
  // there (moveRows), and the rest is drawn with those moves or by drawGone().
  void hideQuietly(QWidget* view) {
    if (!view->isVisible()) return;
    gone_ += view->geometry();
    view->setAttribute(Qt::WA_UpdatesDisabled, true);
    view->hide();
    view->setAttribute(Qt::WA_UpdatesDisabled, false);
  }
  // Draws what the hidden views left that no move covered.
  void drawGone() {
    update(gone_);
    gone_ = {};
  }
  // Moves the rows and what they drew to the scroll position `top`.
  void scrollTo(int top) {
    const int dy = top_ - top;
    if (dy == 0) return;
    // What the hidden views left is drawn where it is, before the scroll moves it.
    drawGone();
    top_ = top;
    if (Clock::nowMs() - checkedMs_ > kBackdropTrustMs || !checked_) checkBackdrop();
    const QRegion clear = flat_ ? ui::scrollUncovered(this, QRegion(rect()), dy) : QRegion();
    // The glass near the port blurs what it moves.
    ui::GlassPane::redrawReaching(this, rect());
    if (clear.isEmpty()) {
      scroll(0, dy);
      return;
    }
    // Qt moves pixels only where no widget lies over them: the clear parts move and draw the strip
    // that came into view, the rows move without drawing, and what the bars cover is drawn again.
    setAttribute(Qt::WA_UpdatesDisabled, true);
    scroll(0, dy);
    setAttribute(Qt::WA_UpdatesDisabled, false);
    update(QRegion(rect()) - clear);
  }
  struct Move {
    QWidget* view;
    QRect to;
  };
  // Puts the shown rows at their new places. Over a flat colour, the most rows that go up or down by
  // the same distance take what they drew with them instead of drawing again (as a scroll does); a
  // row that only gets wider or narrower draws only what it gained; the others are placed and drawn
  // again.
  void moveRows(const QList<Move>& moves) {
    if (moves.isEmpty()) return;
    if (Clock::nowMs() - checkedMs_ > kBackdropTrustMs || !checked_) checkBackdrop();
    const int dy = flat_ ? commonShift(moves) : 0;
    const auto kept = [](const Move& m) {
      return m.to.left() == m.view->x() && m.to.height() == m.view->height();
    };
    const auto shifted = [&](const Move& m) { return dy != 0 && kept(m) && m.to.top() - m.view->y() == dy; };
    // Which moves shift, told before any row moves.
    std::vector<bool> shifts;
    QSet<const QWidget*> going;
    for (const Move& m : moves) {
      shifts.push_back(shifted(m));
      if (shifts.back()) going.insert(m.view);
    }
    QRegion from, to;
    for (qsizetype i = 0; i < moves.size(); ++i) {
      const Move& m = moves[i];
      if (shifts[size_t(i)]) {
        from += m.view->geometry();
        to += m.to;
      } else if (!kept(m) || m.to.top() != m.view->y()) {
        m.view->setGeometry(m.to);
      }
    }
    const QRect band = (from | to).boundingRect();
    // Qt moves pixels only where no widget lies over them: see scrollTo.
    const QRegion clear = to.isEmpty() ? QRegion() : ui::scrollUncovered(this, QRegion(band), dy);
    const bool moved = !clear.isEmpty();
    QRegion lost;
    QList<std::pair<QWidget*, QRect>> gained;
    setAttribute(Qt::WA_UpdatesDisabled, true);
    // Many rows going the same way move with one scroll of every child; the shown ones that do not
    // shift are put back at once, each as it was.
    if (going.size() >= kScrollShiftedRows) {
      QList<QWidget*> staying;
      for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && w->isVisible() && !going.contains(w))
          staying.push_back(w);
      scroll(0, dy);
      for (QWidget* w : staying) {
        w->setAttribute(Qt::WA_UpdatesDisabled, true);
        w->move(w->x(), w->y() - dy);
        w->setAttribute(Qt::WA_UpdatesDisabled, false);
      }
    }
    for (qsizetype i = 0; i < moves.size(); ++i) {
      const Move& m = moves[i];
      const bool shifting = shifts[size_t(i)];
      if (!shifting && !(kept(m) && m.to.top() == m.view->y())) continue;
      const int was = m.view->width();
      if (m.to.width() > was) gained.push_back({m.view, QRect(was, 0, m.to.width() - was, m.to.height())});
      if (m.to.width() < was && !shifting)
        lost += QRect(m.to.right() + 1, m.to.top(), was - m.to.width(), m.to.height());
      if (m.view->geometry() == m.to) continue;
      m.view->setAttribute(Qt::WA_UpdatesDisabled, true);
      m.view->setGeometry(m.to);
      m.view->setAttribute(Qt::WA_UpdatesDisabled, false);
    }
    setAttribute(Qt::WA_UpdatesDisabled, false);
    // Everything in the band but the moved rows is drawn again, and so is all of it when the pixels
    // could not move; so is what the hidden views left outside the moved rows.
    const QRegion covered = moved ? to & clear : QRegion();
    if (!to.isEmpty()) lost += QRegion(band) - covered;
    lost += gone_ - covered;
    gone_ = {};
    update(lost);
    ui::GlassPane::redrawReaching(this, band);
    for (const auto& [view, part] : gained) view->update(part);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (!flat_) return;
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : event->region()) p.fillRect(r, *flat_);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Grown past the window's edge, the part that is seen stays as it was.
    if (visibleRegion().boundingRect() != seen_) checked_ = false;
  }
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    checked_ = false;
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) checked_ = false;
  }

 private:
  // The distance that the most of the moves go up or down by without changing their height.
  static int commonShift(const QList<Move>& moves) {
    QHash<int, int> count;
    for (const Move& m : moves)
      if (m.to.height() == m.view->height() && m.to.left() == m.view->x()) ++count[m.to.top() - m.view->y()];
    int best = 0;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
      if (it.key() != 0 && (best == 0 || it.value() > count.value(best))) best = it.key();
    return best;
  }
  void checkBackdrop() {
    checked_ = true;
    checkedMs_ = Clock::nowMs();
    // Only the part inside the window is drawn: a table wider than the window reaches past it.
    seen_ = visibleRegion().boundingRect();
    const std::optional<QColor> flat =
        isVisible() && !seen_.isEmpty() ? flatColour(ui::backdrop::captureBehind(this, seen_)) : std::nullopt;
    if (flat == flat_) return;
    // What is drawn over the colour just found stays right; over a colour that changed it does not.
    const bool redraw = flat_.has_value();
    flat_ = flat;
    setAttribute(Qt::WA_OpaquePaintEvent, flat_.has_value());
    if (redraw) update();
  }

  int top_ = 0;
  QRegion gone_;  // the places of hidden views not drawn yet
  QRect seen_;    // the part inside the window when the backdrop was last looked at
  std::optional<QColor> flat_;
  bool checked_ = false;
  Timer look_{[this] {
    if (isVisible()) checkBackdrop();
  }};
  qint64 checkedMs_ = 0;
};

TaskTable::TaskTable(Parts parts, bool viewOnly, QWidget* parent)
    : ui::View(parent),
      rowParts_(std::move(parts.rows)),
      model_(rowParts_.model),
      cells_(rowParts_.cells),
      typing_(rowParts_.typing),
      addToTask_(rowParts_.addToTask),
      reorder_(rowParts_.reorder),
      active_(rowParts_.activeRow),
      dropTab_(rowParts_.dropTab),
      view_(rowParts_.view),
      loads_(parts.loads),
      fitting_(parts.fitting),
      sizing_(parts.sizing),
      pinSettle_(parts.pinSettle),
      selectionMode_(parts.selectionMode),
      slide_(parts.slide),
      viewOnly_(viewOnly) {
  // The wheel and fingers scroll the table; a mouse drag selects text and slides rows.
  hScroll_ = new ui::ScrollView(ui::ScrollAxis::Horizontal, this);
  hScroll_->setDragDevices({ui::PointerDevice::Touch});
  inner_ = new QWidget(hScroll_);
  hScroll_->setContent(inner_);
  header_ = new TaskHeaderBand({}, inner_);
  vScroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, inner_);
  vScroll_->setDragDevices({ui::PointerDevice::Touch});
  rowsBox_ = new Column(vScroll_);
  vScroll_->setContent(rowsBox_);
  rowsBox_->hide();
  port_ = new RowsPort(vScroll_);
  port_->stackUnder(vScroll_->scrollbar());
  // The table made wider or narrower (a column added, the completed section shown) draws only what it
  // gained: what lies in these keeps its place from the left edge. The header band draws again what
  // it shows differently itself (TaskHeaderBand::refresh).
  for (QWidget* w : {static_cast<QWidget*>(inner_), static_cast<QWidget*>(header_),
                     static_cast<QWidget*>(vScroll_), static_cast<QWidget*>(port_)})
    w->setAttribute(Qt::WA_StaticContents);
  // The rows move with the scroll before anything else hears of it: what is drawn can only be moved
  // while nothing over it waits to be drawn again (the thumbs do once they hear).
  new ui::ScrollNotificationListener(vScroll_, [this](const ui::ScrollNotification& n) {
    if (n.source == vScroll_ && n.kind == ui::ScrollNotification::Kind::Update) port_->scrollTo(scrollTop());
    return false;
  });
  keep(ThemeController::notifier().listen([this](const AppThemeKey&) { port_->lookAgain(); }));
  completedHeader_ = new CompletedHeader({}, port_);
  // Sideways drags of a finger or pen are the pan's; the view's own drag takes only what is left once
  // a finger has gone three times as far, so that a row's slide at the table's edge wins first.
  hScroll_->setDragSlop(3 * kTableSlop);
  auto pan = std::make_unique<TablePanDrag>();
  pan->supportedDevices = {ui::PointerDevice::Touch, ui::PointerDevice::Stylus, ui::PointerDevice::Eraser};
  pan->touchSlop = kTableSlop;
  pan->canPan = [this](double dx) {
    const ui::ScrollMetrics m = hScroll_->metrics();
    // A finger moving right brings the table's start into view.
    return dx > 0 ? m.pixels > 0.5 : m.pixels < m.maxExtent - 0.5;
  };
  pan->onThumb = [this](QPointF global) { return onSidewaysThumb(global); };
  hScroll_->addDrag(std::move(pan));
  // The rows scroll with the page physics; they hold still under a row a finger has lifted or slides.
  const auto locked = [this] { return fingerHoldArmed() || (swipe_ && swipe_->active); };
  vScroll_->setPhysics(std::make_shared<LockableScrollPhysics>(DocPagePhysics::topLevel(), locked));
  hScroll_->setPhysics(
      std::make_shared<LockableScrollPhysics>(AppScrollBehavior().getScrollPhysics(hScroll_), locked));
  _holdTimer.setCallback([this] {
    if (!hold_ || hold_->armed) return;
    hold_->armed = true;
    if (!model_.canMoveRows()) return;
    reorder_.holdArmed();
  });
  // The full-height thumb stands in for the rows' own scrollbar, which is hidden, so that it lies over no
  // row; the sideways bar widens under the mouse.
  ui::ScrollbarStyle hidden;
  hidden.opacity = 0;
  hidden.interactive = false;
  vScroll_->scrollbar()->setStyle(hidden);
  vScroll_->scrollbar()->hide();
  scroll_room::_hookMouse();
  FullTrackScrollbar::Options bar;
  bar.color = thumbFill(this);
  bar.shown = &scroll_room::mouseMoving();
  // On a touch screen the thumb only shows where the rows are; a finger scrolls the rows themselves.
  bar.draggable = !prefs_io::isTouchScreen();
  vBar_ = new FullTrackScrollbar(vScroll_, bar);
  AppScrollBehavior().buildScrollbar(hScroll_);
  keep(vScroll_->changes().listen([this] { layoutRows(); }));
  autoScroll_.setCallback([this] { autoScroll(); });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && isAncestorOf(now)) {
      scheduleKeepInView();
    } else if (kbRoom_ > 0) {
      // The room an edit added below the rows goes with the edit.
      kbRoom_ = 0;
      layoutRows();
    }
  });
  context_ = makeContext({}, {});
  keep(model_.revision().listen([this](const int&) {
    dirty_ = true;
    requestLayout();
  }));
  keep(model_.rows().listenChanges([this] {
    rowsDirty_ = true;
    requestLayout();
  }));
  keep(loads_.revision().listen([this](const int&) { rebuild(); }));
  // The totals follow typing in the amount cells before the cells are saved.
  keep(cells_.amountTyped().listen([this] {
    totals_.clear();
    doneTotals_.clear();
    header_->refresh();
    completedHeader_->update();
  }));
  keep(KeyboardSettle::settled().listen([this](const double& height) { keyboardSettled(height); }));
  // The rows under an on-screen keyboard at rest are built ahead as far again as it is tall.
  aheadExtent_ = KeyboardSettle::listCacheExtent();
  viewportTrack_ = KeyboardSettle::trackViewport(vScroll_, {}, [this](double extent) {
    if (extent == aheadExtent_) return;
    aheadExtent_ = extent;
    layoutRows();
  });
  keep(active_.listen([this](const std::optional<QString>& now) { activeRowChanged(now); }));
  if (!viewOnly_) {
    addHint_ = new AddButtonHint(QStringLiteral("Click "),
                                 QStringLiteral(" to add a new task below the highlighted row."), port_);
    addHint_->hide();
    keep(hScroll_->changes().listen([this] { placeAddHint(); }));
    drop_ = new RowAddDrop(this);
    drop_->onPress = [this](QString id, std::function<std::optional<QPointF>()> origin) {
      openAddToTask(id, std::move(origin));
    };
    drop_->onHover = [this](std::optional<QString> row) { dropTab_.setHover(row); };
    drop_->onScrollBy = [this](double dy) { vScroll_->jumpTo(vScroll_->pixels() - dy, true); };
    keep(dropTab_.panelPressRow().listen([this](const std::optional<QString>&) { syncDrop(); }));
  }
  qApp->installEventFilter(this);
}

TaskTable::~TaskTable() {
  KeyboardSettle::untrackViewport(viewportTrack_);
  qApp->removeEventFilter(this);
}

bool TaskTable::onSidewaysThumb(QPointF global) const {
  const ui::ScrollMetrics m = hScroll_->metrics();
  const double w = width();
  if (w <= 0 || height() <= 0 || m.maxExtent <= 0) return false;
  // The thumb runs along the bottom of the rows' view, above the floating bottom bar.
  const QPointF at = mapFromGlobal(global);
  const double bottom = hScroll_->scrollbar()->geometry().bottom() + 1;
  if (at.y() < bottom - kThumbZone) return false;
  const double length = std::clamp(w * w / (m.maxExtent + w), 18.0, w);
  const double fraction = std::clamp(m.pixels / m.maxExtent, 0.0, 1.0);
  const double centre = fraction * (w - length) + length / 2;
  return std::abs(at.x() - centre) <= std::max(length / 2, 24.0);
}

double TaskTable::widthOf(const QString& key) const { return context_->width(key); }

std::shared_ptr<task_table::Context> TaskTable::makeContext(const QList<TaskRow>& open,
                                                            const QList<TaskRow>& completed) const {
  auto c = std::make_shared<task_table::Context>();
  c->viewOnly = viewOnly_;
  for (const ColDef& col : model_.columns().all())
    if (col.shown) c->columns.append(col);
  QList<TaskRow> measured = open;
  if (model_.listView().showCompleted()) measured += completed;
  fitting_.refit();
  model_.rows().refitDone();
  sizing_.fit(font(), c->columns, measured);
  for (const ColDef& col : c->columns) c->widths.insert(col.key, fitting_.width(col));
  // The title alone takes the view's width.
  if (c->columns.size() == 1 && c->columns.first().key == u"title")
    c->widths.insert(QStringLiteral("title"), std::clamp(width() - 92.5, 100.0, 4000.0));
  c->completedWidth = sizing_.completedWidth(font());
  c->later = [](std::function<void()> step) { QTimer::singleShot(0, qApp, std::move(step)); };
  return c;
}

void TaskTable::rebuild() {
  dirty_ = false;
  rowsDirty_ = false;
  model_.rows().forgetChanges();
  if (!model_.loaded()) return;
  // The first frame of the rows draws the ones in view; building those just below can wait.
  if (!warming_) {
    inViewOnly_ = true;
    inViewTop_ = vScroll_->pixels();
  }
  startWarming();
  model_.rows().derive();
  model_.rows().takeSteps();
  const QList<TaskRow> open = model_.rows().open().shown;
  const QList<TaskRow> completed = model_.rows().completed().shown;
  applyRows(makeContext(open, completed), open, completed);
}

bool TaskTable::takeRows() {
  rowsDirty_ = false;
  if (!model_.loaded()) return false;
  if (model_.rows().takeMoved()) {
    std::optional<QSet<QString>> changed = model_.rows().deriveTouched();
    const std::optional<QList<ShownStep>> steps = model_.rows().takeSteps();
    const QSet<QString> restyled = model_.rows().takeRestyled();
    if (changed) *changed += restyled;
    const QList<TaskRow>& open = model_.rows().open().shown;
    const QList<TaskRow>& completed = model_.rows().completed().shown;
    if (model_.rows().refitDue())
      applyRows(makeContext(open, completed), open, completed);
    else
      applyRows(context_, open, completed, changed, changed ? steps : std::nullopt);
    return true;
  }
  // Only the look of some rows changed: just their views are told.
  const QSet<QString> restyled = model_.rows().takeRestyled();
  for (const QList<Entry>* section : {&open_, &done_}) {
    const bool doneSection = section == &done_;
    for (qsizetype i = 0; i < section->size(); ++i) {
      const Entry& e = section->at(i);
      if (!restyled.contains(e.row.id)) continue;
      if (TaskRowView* view = rowView(e.row.id, doneSection)) view->setRow(e.row, int(i));
    }
  }
  return false;
}

bool TaskTable::stepEntries(QList<Entry>& entries, const QList<TaskRow>& rows, const QList<ShownStep>& steps,
                            bool doneSection, QHash<QString, qsizetype>& placed) {
  for (const ShownStep& step : steps) {
    if (step.done != doneSection) continue;
    if (step.at < 0 || step.at > entries.size() - (step.insert ? 0 : 1)) return false;
    for (qsizetype& at : placed)
      if (at > step.at || (step.insert && at == step.at)) at += step.insert ? 1 : -1;
    if (step.insert) {
      // The row's content is taken once every step is done: later steps may move it.
      Entry entry;
      entry.row.id = step.id;
      entries.insert(step.at, std::move(entry));
      placed.insert(step.id, step.at);
    } else {
      if (entries[step.at].row.id != step.id) return false;
      placed.remove(step.id);
      entries.remove(step.at);
    }
  }
  if (entries.size() != rows.size()) return false;
  for (auto it = placed.cbegin(); it != placed.cend(); ++it) {
    if (rows[it.value()].id != it.key()) return false;
    entries[it.value()] = {rows[it.value()]};
  }
  return true;
}

void TaskTable::applyRows(std::shared_ptr<const task_table::Context> context, const QList<TaskRow>& open,
                          const QList<TaskRow>& completed, const std::optional<QSet<QString>>& changed,
                          const std::optional<QList<ShownStep>>& steps) {
  const bool newContext = context != context_;
  context_ = context;
  // When only some rows changed, the others keep their order: their keys are taken from the entries
  // before, skipping the changed rows there, instead of being made anew for every row. `carried` tells
  // where each entry before went (-1: not carried over), `placed` where the rows made anew went.
  // A row carried over as it was moves its entry over instead of copying the row: over thousands of
  // rows that touches none of their shared data.
  const auto same = [](const TaskRow& a, const TaskRow& b) {
    return a.fields.isSharedWith(b.fields) && a.completed == b.completed && a.order == b.order &&
           a.id == b.id;
  };
  const auto entries = [&](const QList<TaskRow>& rows, QList<Entry> before, std::vector<qsizetype>& carried,
                           QHash<QString, qsizetype>& placed) {
    QList<Entry> out;
    out.reserve(rows.size());
    if (changed) carried.assign(size_t(before.size()), -1);
    qsizetype j = 0;
    for (const TaskRow& row : rows) {
      while (changed && j < before.size() && before[j].row.id != row.id &&
             changed->contains(before[j].row.id))
        ++j;
      if (changed && j < before.size() && before[j].row.id == row.id) {
        carried[size_t(j)] = out.size();
        Entry& was = before[j++];
        if (same(was.row, row))
          out.push_back({std::move(was.row)});
        else
          out.push_back({row});
      } else {
        out.push_back({row});
        if (changed) placed.insert(row.id, out.size() - 1);
      }
    }
    return out;
  };
  std::vector<qsizetype> carried[2];
  QHash<QString, qsizetype> placed[2];
  // The built rows' places before, when the entries take the steps: where they went is worked out from
  // the steps for each of them.
  const bool stepped = changed && steps && stepEntries(open_, open, *steps, false, placed[0]) &&
                       stepEntries(done_, completed, *steps, true, placed[1]);
  if (!stepped) {
    placed[0].clear();
    placed[1].clear();
    open_ = entries(open, std::move(open_), carried[0], placed[0]);
    done_ = entries(completed, std::move(done_), carried[1], placed[1]);
  }
  // Where the entry of `id` at `was` before the steps is after them; -1: taken out, -2: some other row
  // was there.
  const auto steppedTo = [&](qsizetype was, const QString& id, bool doneSection) {
    for (const ShownStep& step : *steps) {
      if (step.done != doneSection) continue;
      if (step.insert) {
        if (was >= step.at) ++was;
      } else if (was == step.at) {
        return step.id == id ? qsizetype(-1) : qsizetype(-2);
      } else if (was > step.at) {
        --was;
      }
    }
    return was;
  };
  // The built rows take the new content in place; those no longer in the table go to the pools.
  QSet<QString> kept[2];
  const auto take = [&](TaskRowView* view, const Entry& e, qsizetype i, int s) {
    kept[s].insert(e.row.id);
    if (!newContext && changed && !changed->contains(e.row.id)) {
      view->setIndex(int(i));
      return;
    }
    view->setContext(context);
    view->setRow(e.row, int(i));
  };
  for (int s : {0, 1}) {
    const QList<Entry>& section = s ? done_ : open_;
    if (changed) {
      // A built row is found from its place before, not by a look-up for every row of the list.
      for (auto it = rowViews_[s].cbegin(); it != rowViews_[s].cend(); ++it) {
        const qsizetype was = it.value()->index();
        qsizetype at = stepped ? (was >= 0 ? steppedTo(was, it.key(), s == 1) : -2)
                       : was >= 0 && size_t(was) < carried[s].size() ? carried[s][size_t(was)]
                                                                     : -1;
        // Taken out by a step and not put back: no longer in the section.
        const bool gone = stepped && at == -1;
        if (at >= section.size()) at = -1;
        if (at < 0 || section[at].row.id != it.key()) at = placed[s].value(it.key(), -1);
        if (at < 0 && !gone) {
          const auto found =
              std::ranges::find(section, it.key(), [](const Entry& e) -> const QString& { return e.row.id; });
          at = found == section.end() ? -1 : qsizetype(found - section.begin());
        }
        if (at >= 0) take(it.value(), section[at], at, s);
      }
    } else if (!rowViews_[s].isEmpty()) {
      for (qsizetype i = 0; i < section.size(); ++i)
        if (TaskRowView* view = rowViews_[s].value(section[i].row.id)) take(view, section[i], i, s);
    }
    for (auto it = rowViews_[s].begin(); it != rowViews_[s].end();) {
      TaskRowView* view = it.value();
      if (kept[s].contains(it.key())) {
        ++it;
        continue;
      }
      if (newContext) view->setContext(context);
      port_->hideQuietly(view);
      view->release();
      pool_[s].push_back(view);
      it = rowViews_[s].erase(it);
    }
  }
  if (newContext)
    for (QList<TaskRowView*>& pool : pool_)
      for (TaskRowView* view : pool) view->setContext(context);

  const auto width = [context](const QString& key) { return context->width(key); };
  TaskHeaderBand::Config band;
  band.columns = context->columns;
  band.width = width;
  band.sort = model_.sort().column();
  band.lineSpacing = model_.listView().lineSpacing();
  band.scheduleShown = model_.columns().scheduleShown();
  band.onSort = [this](const QString& key) { pinSettle_.sortBy(key); };
  // Widths are this device's own, so a view-only list is resized too.
  band.onResize = [this](const QString& key, double travel) { sizing_.resize(key, travel); };
  band.onSaveWidths = [this] { sizing_.saveWidths(); };
  band.onResetWidth = [this](const QString& key) { sizing_.reset(key, hScroll_->width()); };
  band.symbolOf = [alive = rowParts_.alive, &model = model_](const QString& key) {
    return model.formats().symbolOf(key);
  };
  // A total walks every row: it is worked out once until a row or an amount changes, not on every frame.
  totals_.clear();
  doneTotals_.clear();
  band.totalOf = [this](const QString& key) {
    if (!totals_.contains(key)) fillTotals(key);
    return totals_.value(key);
  };
  header_->setConfig(std::move(band));
  CompletedHeader::Config done;
  done.columns = context->columns;
  done.width = width;
  done.count = int(completed.size() - model_.rows().completed().ghosts.size());
  done.shown = model_.listView().showCompleted();
  done.showDate = model_.listView().showCompletedDate();
  done.oldestFirst = model_.sort().completedOldestFirst();
  done.dateWidth = context->completedWidth;
  done.lineSpacing = model_.listView().lineSpacing();
  done.onToggleShown = [this] {
    model_.listView().setShowCompleted(!model_.listView().showCompleted());
    uncaught::launch(model_.saveSettings());
    rebuild();
  };
  done.amountTotal = [this](const QString& key) {
    if (!doneTotals_.contains(key)) fillTotals(key);
    return doneTotals_.value(key);
  };
  done.onFlipOrder = [this] {
    model_.sort().flipCompleted();
    uncaught::launch(model_.saveSettings());
    rebuild();
  };
  completedHeader_->setConfig(std::move(done));
  double total = task_table::kCheckColumn + task_table::kTrailing;
  for (const ColDef& col : context->columns) total += context->width(col.key);
  if (!completed.isEmpty() && model_.listView().showCompletedDate()) total += context->completedWidth;
  tableWidth_ = total;
  // The cells are on the controllers of now: the ones a change of rows let go can go.
  cells_.releaseRetired();
  layoutChildren();
}

void TaskTable::fillTotals(const QString& key) {
  const TaskAmounts::Sums sums = model_.amounts().sums(key);
  totals_.insert(key, amount_format::formatAmount(model_.formats().decimalsOf(key), sums.open));
  doneTotals_.insert(key, model_.formats().amountText(key, sums.completed));
}

int TaskTable::scrollTop() const { return int(std::lround(vScroll_->pixels())); }

double TaskTable::approxRowHeight() const {
  return std::ceil(task_table::rowHeight(model_.listView().lineSpacing()));
}

void TaskTable::setVisible(bool visible) {
  const bool showing = visible && isHidden();
  ui::View::setVisible(visible);
  if (showing) drawWithComingFrame(this);
}

void TaskTable::layoutChildren() {
  if (dirty_) {
    rebuild();
    return;
  }
  if (rowsDirty_ && takeRows()) return;
  hScroll_->setGeometry(rect());
  // The sideways bar runs above the floating bottom bar.
  double footer = 0;
  if (const std::optional<double> top = footerTop ? footerTop() : std::nullopt)
    footer = std::clamp(mapToGlobal(QPointF(0, height())).y() - *top, 0.0, TaskBottomBar::kHeight);
  AppScrollBehavior::setScrollbarPadding(hScroll_, QMarginsF(0, 0, 0, footer));
  const int w = int(std::ceil(std::max(double(width()), tableWidth_ + dropRoom_)));
  inner_->resize(w, height());
  const int headerH = header_->sizeHint().height();
  header_->setGeometry(0, 0, w, headerH);
  vScroll_->setGeometry(0, headerH, w, std::max(0, height() - headerH));
  port_->setGeometry(vScroll_->rect());
  layoutRows();
  if (vScroll_->height() != viewportH_) {
    viewportH_ = vScroll_->height();
    if (editedCell()) scheduleKeepInView();
  }
}

double TaskTable::placeEntries(QList<Entry>& entries, double y, bool visible) {
  const bool find = !model_.rows().findQuery().isEmpty();
  const bool doneSection = &entries == &done_;
  const QSet<QString>& collapsed = model_.folds().of(doneSection);
  const QHash<QString, QString>& parents =
      doneSection ? model_.rows().completed().parentOf : model_.rows().open().parentOf;
  const std::optional<QString> dragged = draggedRow();
  const qsizetype drop = dragged && !doneSection ? dropIndex() : -1;
  double dragH = 0;
  qsizetype restIndex = 0;
  foldClip_.follow(doneSection, collapsed, doneSection ? std::nullopt : model_.folds().dragFold());
  const bool folds = !find && (!collapsed.isEmpty() || foldClip_.moving(doneSection));
  for (Entry& e : entries) {
    double share = 1;
    if (folds) {
      const auto parent = parents.constFind(e.row.id);
      if (parent != parents.constEnd())
        share = foldClip_.share(doneSection, *parent, collapsed.contains(*parent));
    }
    e.hidden = !visible || share <= 0;
    e.full = heights_[doneSection ? 1 : 0].value(e.row.id, approxRowHeight());
    e.h = e.hidden ? 0 : e.full * share;
    if (dragged && !doneSection && e.row.id == *dragged) {
      dragH = e.h;
      continue;
    }
    // The room the dragged row will drop into.
    if (restIndex++ == drop) y += heights_[0].value(*dragged, approxRowHeight());
    e.y = y;
    y += e.h;
  }
  if (drop >= restIndex) y += dragH;
  if (dragged && !doneSection) {
    for (Entry& e : entries) {
      if (e.row.id != *dragged) continue;
      const double top = rowsBox_->mapFromGlobal(hold_->at).y() - hold_->grab;
      e.y = std::clamp(top, 0.0, std::max(0.0, y - e.h));
    }
  }
  return y;
}

void TaskTable::layoutRows() {
  // Resizing the rows' column moves the scroll position, which lays the rows out again.
  if (building_) return;
  building_ = true;
  for (int pass = 0; pass < 3; ++pass) {
    port_->scrollTo(scrollTop());
    double y = placeEntries(open_, 0, true);
    if (showsAddHint()) {
      addHintY_ = y;
      y += addHint_->sizeHint().height();
    }
    completedHeader_->setVisible(!done_.isEmpty());
    if (!done_.isEmpty()) {
      y += kTableGap;
      completedHeaderY_ = y;
      y += completedHeader_->sizeHint().height();
    }
    y = placeEntries(done_, y, model_.listView().showCompleted());
    // The end room: some room under the last row, more when the floating bar covers the rows' bottom.
    const double footer = viewOnly_ ? 0 : TaskBottomBar::kHeight + kFooterGap;
    const double room = std::max(scroll_room::endScrollRoom(vScroll_->height()), footer) + kbRoom_;
    auto* column = static_cast<Column*>(rowsBox_);
    column->extent = int(std::ceil(y + room));
    rowsBox_->resize(inner_->width(), std::max(column->extent, vScroll_->height()));
    // A shorter column may have moved the scroll position back.
    port_->scrollTo(scrollTop());
    if (!buildNearView()) break;
    if (editedCell()) scheduleKeepInView();
  }
  if (!done_.isEmpty())
    completedHeader_->setGeometry(0, int(completedHeaderY_) - port_->top(), inner_->width(),
                                  completedHeader_->sizeHint().height());
  port_->drawGone();
  placeAddHint();
  if (vBar_) vBar_->raise();
  building_ = false;
  syncDrop();
}

bool TaskTable::showsAddHint() const {
  return addHint_ && model_.rows().findQuery().isEmpty() && model_.rows().all().size() < 3 &&
         std::ranges::any_of(open_, [](const Entry& e) { return !e.hidden; });
}

void TaskTable::placeAddHint() {
  if (!addHint_) return;
  const bool shown = showsAddHint();
  addHint_->setVisible(shown);
  if (shown)
    addHint_->setGeometry(int(std::round(hScroll_->pixels())), int(std::round(addHintY_)) - port_->top(),
                          hScroll_->width(), addHint_->sizeHint().height());
}

void TaskTable::startWarming() {
  if (warming_) return;
  warming_ = true;
  QPointer<TaskTable> self(this);
  scroll_room::warmCacheExtent([self] { return !self.isNull(); },
                               [self](double extent) {
                                 if (!self) return;
                                 self->warmExtent_ = extent;
                                 // A drag keeps its rows as they are until it ends.
                                 if (!self->hold_ || !self->hold_->dragging) self->buildWarmRows();
                               },
                               [self] {
                                 if (!self) return false;
                                 ui::Route* route = ui::Navigator::routeOf(self);
                                 return !route || route->isCurrent();
                               });
}

void TaskTable::buildWarmRows() {
  buildingWarm_ = true;
  inViewOnly_ = false;
  layoutRows();
  buildingWarm_ = false;
}

bool TaskTable::buildNearView() {
  const double soon = aheadExtent_;
  const double cache = soon + warmExtent_;
  const double top = vScroll_->pixels() - cache;
  const double bottom = vScroll_->pixels() + vScroll_->height() + cache;
  // Until idle time first comes, the rows just out of view wait for it with the warm ones; once the rows
  // scroll, they are built as they come near again.
  if (inViewOnly_ && vScroll_->pixels() != inViewTop_) inViewOnly_ = false;
  const double building = inViewOnly_ ? 0 : soon;
  const double soonTop = vScroll_->pixels() - building;
  const double soonBottom = vScroll_->pixels() + vScroll_->height() + building;
  QWidget* focused = QApplication::focusWidget();
  const std::optional<QString> dragged = draggedRow();
  // Rows that stay built wherever they are: the one with the focus, the dragged one, the sliding one.
  const auto kept = [&](const TaskRowView* view) {
    return (focused && view->isAncestorOf(focused)) ||
           (dragged && !view->doneSection() && view->row().id == *dragged) || (swipe_ && swipe_->row == view);
  };
  // The rows to build; the views of all others go to the pools first, so the new rows reuse them.
  const auto near = [&](const Entry& e) { return e.y + e.h >= top && e.y <= bottom; };
  // The entries' tops and bottoms grow down a section, so its near ones are found by halving, not by a
  // walk over every row; a dragged row may be anywhere, and then the whole section is walked.
  const auto nearSpan = [&](const QList<Entry>& entries) -> std::pair<qsizetype, qsizetype> {
    if (dragged) return {0, entries.size()};
    const auto first =
        std::partition_point(entries.begin(), entries.end(), [&](const Entry& e) { return e.y + e.h < top; });
    const auto last =
        std::partition_point(first, entries.end(), [&](const Entry& e) { return e.y <= bottom; });
    return {first - entries.begin(), last - entries.begin()};
  };
  const std::pair<qsizetype, qsizetype> span[2] = {nearSpan(open_), nearSpan(done_)};
  // By section and task id.
  QSet<QString> keptIds[2];
  for (int s : {0, 1})
    for (auto it = rowViews_[s].cbegin(); it != rowViews_[s].cend(); ++it)
      if (kept(it.value())) keptIds[s].insert(it.key());
  QSet<QString> wanted[2] = {keptIds[0], keptIds[1]};
  // A row that only the warm extent brings near is built in idle time, not in the frame that brought
  // it near (a tick or a scroll step).
  bool later = false;
  for (int s : {0, 1}) {
    const QList<Entry>& entries = s ? done_ : open_;
    for (qsizetype i = span[s].first; i < span[s].second; ++i) {
      const Entry& e = entries[i];
      if (!near(e)) continue;
      if (!buildingWarm_ && (e.y + e.h < soonTop || e.y > soonBottom) && !rowViews_[s].contains(e.row.id)) {
        later = true;
        continue;
      }
      wanted[s].insert(e.row.id);
    }
  }
  if (later && !warmQueued_) {
    warmQueued_ = true;
    QPointer<TaskTable> self(this);
    UiIdle::run([self] {
      if (!self) return;
      // Idle time that has come already answers inside this build: the rows are built after it.
      QMetaObject::invokeMethod(
          self,
          [self] {
            if (!self) return;
            self->warmQueued_ = false;
            if (!self->hold_ || !self->hold_->dragging) self->buildWarmRows();
          },
          Qt::QueuedConnection);
    });
  }
  for (int s : {0, 1}) {
    for (auto it = rowViews_[s].begin(); it != rowViews_[s].end();) {
      if (wanted[s].contains(it.key())) {
        ++it;
        continue;
      }
      port_->hideQuietly(it.value());
      it.value()->release();
      pool_[s].push_back(it.value());
      it = rowViews_[s].erase(it);
    }
  }
  QHash<QString, TaskRowView*> built[2];
  bool changed = false;
  // Rows already shown move with what they drew, unless a drag or a slide lays rows over others.
  const bool moveDrawn = !dragged && !swipe_;
  QList<RowsPort::Move> moves;
  const auto place = [&](const Entry& e, bool doneSection) {
    const int s = doneSection ? 1 : 0;
    const QString& id = e.row.id;
    if ((!near(e) && !keptIds[s].contains(id)) || !wanted[s].contains(id)) return;
    TaskRowView* view = viewFor(e, doneSection, built[s]);
    if (e.hidden) {
      view->hide();
      return;
    }
    const double h = view->sizeHint().height();
    if (heights_[s].value(id, approxRowHeight()) != h) {
      heights_[s].insert(id, h);
      changed = true;
    }
    const QRect to = placeOf(e);
    if (moveDrawn && view->isVisible() && view->geometry() != to)
      moves.push_back({view, to});
    else
      view->setGeometry(to);
    // A sub-task row of a parent folding or unfolding shows its top part only.
    if (e.h < e.full)
      view->setMask(QRect(0, 0, to.width(), int(std::ceil(e.h))));
    else if (!view->mask().isEmpty())
      view->clearMask();
    placeView(view, e);
  };
  const auto build = [&](const QList<Entry>& entries, bool doneSection) {
    const int s = doneSection ? 1 : 0;
    for (qsizetype i = span[s].first; i < span[s].second; ++i) place(entries[i], doneSection);
    // A kept row far from the view stays built where it is.
    for (const QString& id : std::as_const(keptIds[s])) {
      if (built[s].contains(id)) continue;
      const auto it =
          std::ranges::find(entries, id, [](const Entry& e) -> const QString& { return e.row.id; });
      if (it != entries.end()) place(*it, doneSection);
    }
  };
  build(open_, false);
  build(done_, true);
  port_->moveRows(moves);
  rowViews_[0] = built[0];
  rowViews_[1] = built[1];
  return changed;
}

TaskRowView* TaskTable::viewFor(const Entry& entry, bool doneSection, QHash<QString, TaskRowView*>& built) {
  TaskRowView* view = rowViews_[doneSection ? 1 : 0].take(entry.row.id);
  if (!view) {
    QList<TaskRowView*>& pool = pool_[doneSection ? 1 : 0];
    view = pool.isEmpty() ? new TaskRowView(rowParts_, context_, doneSection, port_) : pool.takeLast();
    const QList<Entry>& section = doneSection ? done_ : open_;
    view->setRow(entry.row, int(&entry - section.constData()));
  }
  built.insert(entry.row.id, view);
  return view;
}

QRect TaskTable::placeOf(const Entry& entry) const {
  return {0, int(std::round(entry.y)) - port_->top(), inner_->width(), int(entry.full)};
}

void TaskTable::placeView(TaskRowView* view, const Entry& entry) {
  view->setDimmed(reorder_.sortBand() && !view->doneSection() &&
                  !reorder_.sortBand()->contains(entry.row.id));
  if (view->isHidden()) {
    view->show();
    drawWithComingFrame(view);
  }
  const bool lifted = draggedRow() == entry.row.id && !view->doneSection();
  view->setLifted(lifted);
  if (lifted) view->raise();
}

TaskRowView* TaskTable::rowView(const QString& id, bool doneSection) const {
  return rowViews_[doneSection ? 1 : 0].value(id);
}

qsizetype TaskTable::rowCount(bool doneSection) const { return doneSection ? done_.size() : open_.size(); }

std::optional<QRectF> TaskTable::rowBox(const QString& id, bool doneSection) const {
  for (const Entry& e : doneSection ? done_ : open_)
    if (e.row.id == id) return QRectF(0, e.y, inner_->width(), e.h);
  return std::nullopt;
}

void TaskTable::revealRow(const QString& id, bool doneSection) {
  const std::optional<QRectF> box = rowBox(id, doneSection);
  if (!box) return;
  const ui::ScrollMetrics m = vScroll_->metrics();
  const double target = std::clamp(box->y() - 0.3 * vScroll_->height(), 0.0, std::max(0.0, m.maxExtent));
  vScroll_->animateTo(target, kRevealMs, ui::curves::easeOutCubic);
}

QList<TaskRowView*> TaskTable::rows(bool doneSection) const {
  QList<TaskRowView*> out;
  for (const Entry& e : doneSection ? done_ : open_)
    if (TaskRowView* view = rowView(e.row.id, doneSection)) out.push_back(view);
  return out;
}

void TaskTable::activeRowChanged(const std::optional<QString>& now) {
  // Only the rows that lose and gain the tint are drawn again.
  for (const std::optional<QString>& id : {std::exchange(shownActive_, now), now}) {
    if (!id) continue;
    for (const bool done : {false, true})
      if (TaskRowView* row = rowView(*id, done)) row->update();
  }
  if (!now) giveBackDropRoom();
  syncDrop();
}

void TaskTable::syncDrop() {
  if (!drop_) return;
  const std::optional<QString> target = dropTab_.target();
  drop_->setTarget(target);
  // The tab stands beside a built row that is no ghost; it keeps to that row while it slides back.
  std::optional<double> centre;
  if (const std::optional<QString>& id = drop_->tabRow()) {
    for (const bool done : {false, true}) {
      TaskRowView* row = rowView(*id, done);
      const bool ghost =
          done ? model_.rows().completed().ghosts.contains(*id) : model_.rows().open().ghosts.contains(*id);
      if (!row || !row->isVisible() || ghost) continue;
      centre = row->mapTo(this, QPointF(0, (row->height() - 1) / 2.0)).y();
      break;
    }
  }
  drop_->place(centre, header_->height() + 10, height(), width());
}

void TaskTable::openAddToTask(const QString& id, std::function<std::optional<QPointF>()> origin) {
  const TaskRow* row = model_.rows().byId(id);
  if (!row) return;
  const TaskRow task = *row;
  // The row stays lit while the sheet is open.
  std::function<QCoro::Task<>()> adding = [alive = rowParts_.alive, &add = addToTask_, task,
                                           origin = std::move(origin)] { return add.open(task, origin); };
  uncaught::launch(typing_.holdLit(task.id, adding));
}

bool TaskTable::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::Enter || type == QEvent::Leave) && drop_ && !dropQueued_ &&
      dynamic_cast<TaskRowView*>(watched)) {
    // The row under the mouse changes once the row has taken the event.
    dropQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      dropQueued_ = false;
      syncDrop();
    });
    return false;
  }
  if (type == QEvent::KeyPress && hold_ && hold_->dragging &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    cancelDrag();
    return true;
  }
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
    return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !isAncestorOf(widget)) return false;
  TaskRowView* row = nullptr;
  for (QWidget* w = widget; w && w != this && !row; w = w->parentWidget())
    row = dynamic_cast<TaskRowView*>(w);
  const auto* mouse = static_cast<QMouseEvent*>(event);
  // A right click opens the row's menu and starts no gesture.
  if (type != QEvent::MouseMove && mouse->button() == Qt::RightButton) return false;
  const QPointF at = mouse->globalPosition();
  if (type == QEvent::MouseButtonPress) pressByFinger_ = byFingerOrPen(mouse);
  if (type == QEvent::MouseButtonRelease && reorder_.holdPlayedHaptic()) {
    // The check circle's tap of this release plays no second haptic; the next press plays one.
    QTimer::singleShot(0, this, [this] { reorder_.pressEnded(); });
  }
  if (selectionEvent(type, row, at)) return true;
  if (type == QEvent::MouseButtonRelease && hold_ && (hold_->dragging || hold_->cancelled)) {
    active_.pointerUp();
  }
  if (reorderEvent(type, row, at)) return true;
  if (type == QEvent::MouseButtonPress) {
    tapDownAt_ = at;
    active_.pointerDown();
    if (row) {
      rowPressed(row);
      port_->lookSoon();
    } else if (vScroll_->isAncestorOf(widget) || widget == vScroll_)
      pressOutsideRows();
  } else if (type == QEvent::MouseButtonRelease) {
    active_.pointerUp();
    pinSettle_.settleSoon();
    if (row && mouse->button() == Qt::LeftButton) noteCellTap(row, at);
  }
  return swipeEvent(type, row, at);
}

bool TaskTable::selectionEvent(QEvent::Type type, TaskRowView* row, QPointF at) {
  if (type == QEvent::MouseButtonRelease) {
    longPress_.stop();
    return std::exchange(swallowRelease_, false);
  }
  if (type == QEvent::MouseMove) {
    if (longPressRow_ && QLineF(at, longPressAt_).length() > 18) longPress_.stop();
    return swallowRelease_;
  }
  longPress_.stop();
  if (!row) return false;
  const QString id = row->row().id;
  // In selection mode a press anywhere on a row flips its selection and does nothing else.
  if (model_.selection().active()) {
    selectionMode_.toggle(id);
    swallowRelease_ = true;
    // The press gave its focus before any filter saw it: a cell of the row takes no typing meanwhile.
    if (QWidget* focused = QApplication::focusWidget(); focused && row->isAncestorOf(focused))
      focused->clearFocus();
    return true;
  }
  const bool ghost = row->doneSection() ? model_.rows().completed().ghosts.contains(id)
                                        : model_.rows().open().ghosts.contains(id);
  if (viewOnly_ || ghost || row->mapFromGlobal(at).x() < task_table::kCheckColumn) return false;
  longPressRow_ = id;
  longPressAt_ = at;
  longPress_.setCallback([this] {
    if (!longPressRow_) return;
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
      focused->clearFocus();
    selectionMode_.longPress(*std::exchange(longPressRow_, std::nullopt));
    swallowRelease_ = true;
  });
  longPress_.start(ui::gesture_settings::kLongPressTimeoutMs);
  return false;
}

void TaskTable::rowPressed(TaskRowView* row) {
  const QString& id = row->row().id;
  dropTab_.panelPressRow().set(std::nullopt);
  const bool ghost = row->doneSection() ? model_.rows().completed().ghosts.contains(id)
                                        : model_.rows().open().ghosts.contains(id);
  if (ghost) return;
  if (active_.editLocked() && active_.editingRow() && *active_.editingRow() != id) return;
  if (active_.editingRow() != id) active_.clearEditing();
  active_.set(id);
}

void TaskTable::pressOutsideRows() {
  if (active_.editLocked() && active_.editingRow()) return;
  if (hScroll_->isScrolling() || vScroll_->isScrolling()) return;
  active_.clearEditing();
  active_.set(std::nullopt);
}

QString TaskTable::swipeLabel() const {
  if (swipe_->folds) return swipe_->hides ? QStringLiteral("Hide") : QStringLiteral("Show");
  if (swipe_->act.allowed)
    return swipe_->act.makeSub ? QStringLiteral("Sub-task") : QStringLiteral("Own task");
  const TaskRow& row = swipe_->row->row();
  return model_.rows().open().kids.value(row.id).isEmpty() ? QStringLiteral("Nothing above")
                                                           : QStringLiteral("Has sub-tasks");
}

FoldDemo::Host TaskTable::foldDemoHost() {
  return {.sliding = [this] { return swipe_ && swipe_->active; },
          .isParent =
              [this](const QString& id) {
                const TaskRow* row = model_.rows().byId(id);
                return row && !row->completed && slide_.isHead(*row, false);
              },
          .folded = [this](const QString& id) { return model_.folds().isFolded(id, false); },
          .flip =
              [this](const QString& id) {
                model_.folds().toggle(id, false);
                model_.rowsChanged({id}, false);
              },
          .show = [this](const QString& id, const FoldDemo::Frame& frame) { showFoldDemo(id, frame); }};
}

void TaskTable::showFoldDemo(const QString& id, const FoldDemo::Frame& frame) {
  TaskRowView* row = rowViews_[0].value(id);
  if (!row) return;
  row->setTouch(frame.touch);
  if (frame.shift <= 0) {
    row->setSwipe(0);
    return;
  }
  using Glyph = TaskRowView::SwipeHint::Glyph;
  row->setSwipe(frame.shift, {.label = frame.hides ? QStringLiteral("Hide") : QStringLiteral("Show"),
                              .glyph = frame.hides ? Glyph::hide : Glyph::show,
                              .allowed = true,
                              .armed = frame.flipped,
                              .threshold = row_swipe::kFold.threshold});
}

bool TaskTable::swipeEvent(QEvent::Type type, TaskRowView* row, QPointF at) {
  if (type == QEvent::MouseButtonPress) {
    swipe_.reset();
    if (!row || !model_.rows().findQuery().isEmpty() || model_.selection().active()) return false;
    const TaskRow& task = row->row();
    const bool head = slide_.isHead(task, row->doneSection());
    const bool onHandle = row->mapFromGlobal(at).x() < task_table::kCheckColumn;
    const bool editing = active_.editing(task.id);
    if (!head && (row->doneSection() || !model_.canMoveRows())) return false;
    if (!onHandle && !(head && !editing)) return false;
    Swipe s;
    s.row = row;
    s.needsHold = !head && pressByFinger_;
    s.down = s.last = at;
    s.lastMs = Clock::nowMs();
    swipe_ = s;
    return false;
  }
  if (!swipe_ || !swipe_->row) return false;
  Swipe& s = *swipe_;
  const QPointF d = at - s.down;
  if (type == QEvent::MouseMove) {
    if (!s.active) {
      if (std::abs(d.y()) > kTableSlop && std::abs(d.x()) < 1.5 * std::abs(d.y())) {
        swipe_.reset();
        return false;
      }
      if (d.x() < -8 || d.x() <= kTableSlop || std::abs(d.x()) < 1.5 * std::abs(d.y())) return false;
      if (s.needsHold && !fingerHoldArmed()) {
        // A quick sideways touch on a plain task's handle is the table's to scroll.
        swipe_.reset();
        return false;
      }
      if (hScroll_->pixels() > 0.5) {
        swipe_.reset();
        return false;
      }
      s.active = true;
      foldDemo_.stop();
      const TaskRow& task = s.row->row();
      s.folds = slide_.isHead(task, s.row->doneSection());
      const QSet<QString>& folded = model_.folds().of(s.row->doneSection());
      s.hides = !folded.contains(task.id);
      s.act = s.folds ? RowSlide::Act{true, false} : slide_.action(task);
    }
    const qint64 now = Clock::nowMs();
    if (now > s.lastMs) s.velocity = (at.x() - s.last.x()) * 1000.0 / double(now - s.lastMs);
    s.last = at;
    s.lastMs = now;
    const row_swipe::Band& band = s.folds ? row_swipe::kFold : row_swipe::kSub;
    s.raw = std::clamp(d.x(), 0.0, 2000.0);
    const double shift = row_swipe::visible(s.raw, band);
    using Glyph = TaskRowView::SwipeHint::Glyph;
    const Glyph glyph = s.folds          ? (s.hides ? Glyph::hide : Glyph::show)
                        : !s.act.allowed ? Glyph::refused
                        : s.act.makeSub  ? Glyph::makeSub
                                         : Glyph::liftOut;
    s.row->setSwipe(shift, {.label = swipeLabel(),
                            .glyph = glyph,
                            .allowed = s.act.allowed,
                            .armed = s.act.allowed && shift >= band.threshold,
                            .threshold = band.threshold});
    return true;
  }
  // The release.
  const bool active = s.active;
  const Swipe done = s;
  swipe_.reset();
  if (!active) return false;
  const row_swipe::Band& band = done.folds ? row_swipe::kFold : row_swipe::kSub;
  const double shift = done.row->swipeShift();
  done.row->setSwipe(0);
  const TaskRow task = done.row->row();
  const bool doneSection = done.row->doneSection();
  if (row_swipe::due(shift, done.velocity, band)) {
    if (done.folds) {
      slide_.toggleFold(task.id, doneSection);
    } else if (done.act.allowed) {
      QTimer::singleShot(
          0, this, [this, task] { uncaught::launch(slideThenDemo(rowParts_.alive, slide_, task, this)); });
    } else if (const std::optional<QString> why = slide_.blockedWhy(task); why && onNotice) {
      onNotice(*why);
    }
  }
  return true;
}

// ---- moving a row by its handle

std::optional<QString> TaskTable::draggedRow() const {
  if (!hold_ || !hold_->dragging) return std::nullopt;
  return hold_->id;
}

qsizetype TaskTable::dropIndex() const {
  if (!hold_ || !hold_->dragging) return -1;
  const double h = heights_[0].value(hold_->id, approxRowHeight());
  const double centre = rowsBox_->mapFromGlobal(hold_->at).y() - hold_->grab + h / 2;
  // The rows without the dragged one, laid out without the gap: the drop goes after every row
  // whose middle lies above the dragged row's middle; rows folded away go with the row before them.
  qsizetype count = 0;
  double y = 0;
  bool counted = true;
  for (const Entry& e : open_) {
    if (e.row.id == hold_->id) continue;
    if (e.h > 0) counted = y + e.h / 2 < centre;
    if (!counted) break;
    ++count;
    y += e.h;
  }
  return count;
}

bool TaskTable::reorderEvent(QEvent::Type type, TaskRowView* row, QPointF at) {
  if (type == QEvent::MouseButtonPress) {
    hold_.reset();
    _holdTimer.stop();
    autoScroll_.stop();
    if (!row || row->doneSection() || !model_.canMoveRows()) return false;
    if (row->mapFromGlobal(at).x() >= task_table::kCheckColumn) return false;
    const auto it =
        std::ranges::find(open_, row->row().id, [](const Entry& e) -> const QString& { return e.row.id; });
    if (it == open_.end() || model_.rows().open().ghosts.contains(row->row().id)) return false;
    Hold h;
    h.id = row->row().id;
    h.index = qsizetype(it - open_.begin());
    h.down = h.at = at;
    h.locked = !reorder_.canDrag(h.index);
    if (h.locked && !reorder_.lockReason(h.index)) return false;
    h.finger = pressByFinger_;
    h.armed = !h.finger;
    hold_ = h;
    if (!h.armed) _holdTimer.start(RowReorder::kHoldMs);
    return false;
  }
  if (!hold_) return false;
  if (hold_->cancelled) {
    if (type == QEvent::MouseButtonRelease) hold_.reset();
    return true;
  }
  Hold& h = *hold_;
  h.at = at;
  const QPointF d = at - h.down;
  if (type == QEvent::MouseMove && !h.armed) {
    // Moved too far before the hold armed: the press scrolls or slides, and never lifts the row.
    if (QLineF(at, h.down).length() > kTableSlop) {
      _holdTimer.stop();
      hold_.reset();
    }
    return false;
  }
  if (type == QEvent::MouseMove) {
    if (h.dragging) {
      layoutRows();
      const double y = vScroll_->mapFromGlobal(at).y();
      if (y < kAutoScrollZone || y > vScroll_->height() - kAutoScrollZone)
        autoScroll_.startPeriodic(kAutoScrollMs);
      return true;
    }
    if (std::abs(d.y()) > 2 && !h.locked) reorder_.foldForLift(h.index);
    if (std::abs(d.y()) <= kTableSlop) return false;
    if (h.locked) {
      // A held vertical move on a locked handle explains the lock and scrolls nothing.
      if (!std::exchange(h.explained, true))
        if (const std::optional<QString> why = reorder_.lockReason(h.index)) task_notices::order(view_, *why);
      return true;
    }
    if (std::abs(d.x()) >= 1.5 * std::abs(d.y())) return false;
    TaskRowView* view = rowView(h.id);
    if (!view) return false;
    swipe_.reset();
    h.dragging = true;
    h.grab = view->mapFromGlobal(h.down).y();
    reorder_.dragStart(h.index);
    if (dirty_) rebuild();
    layoutRows();
    return true;
  }
  // The release. The drop place counts the rows without the dragged one, as the model's rows do.
  const qsizetype to = dropIndex();
  const Hold done = h;
  hold_.reset();
  _holdTimer.stop();
  autoScroll_.stop();
  if (!done.dragging) {
    if (!reorder_.liftDragging()) reorder_.unfoldLift();
    return done.locked && done.explained;
  }
  const qsizetype from = done.index;
  reorder_.dragEnd();
  if (to != from) {
    QTimer::singleShot(0, qApp, [alive = rowParts_.alive, &reorder = reorder_, from, to] {
      uncaught::launch(reorder.drop(from, to));
    });
  }
  layoutRows();
  return true;
}

void TaskTable::cancelDrag() {
  hold_->dragging = false;
  hold_->cancelled = true;
  autoScroll_.stop();
  reorder_.dragEnd();
  reorder_.restore();
  layoutRows();
}

void TaskTable::autoScroll() {
  if (!hold_ || !hold_->dragging) {
    autoScroll_.stop();
    return;
  }
  const double y = vScroll_->mapFromGlobal(hold_->at).y();
  double step = 0;
  if (y < kAutoScrollZone) step = -(kAutoScrollZone - y) / 2;
  if (y > vScroll_->height() - kAutoScrollZone) step = (y - vScroll_->height() + kAutoScrollZone) / 2;
  const ui::ScrollMetrics m = vScroll_->metrics();
  const double target = std::clamp(vScroll_->pixels() + step, m.minExtent, m.maxExtent);
  if (step == 0 || target == vScroll_->pixels()) {
    autoScroll_.stop();
    return;
  }
  vScroll_->jumpTo(target);
}
