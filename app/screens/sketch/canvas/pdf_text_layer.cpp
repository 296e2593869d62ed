/*
 * Lies over a PDF page as a widget that paints find matches and the selection, and turns mouse,
 * touch and keys into selection events. The text is loaded asynchronously, and once it is there
 * and the route has settled, the widget's mask is cut to the text lines, so that pointers
 * elsewhere reach the page below. Input goes through _dispatch() to selectable_, after which
 * _selectionChanged() updates the copied text, the lift that is reported to the owner and the
 * watch for presses outside. Find marks are kept in page units and scaled when painted.
 */
#include "screens/sketch/canvas/pdf_text_layer.h"

#include <QtCore/QLineF>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtWidgets/QApplication>

#include "base/uncaught.h"
#include "pdf/pdf_text_cache.h"
#include "text/styled_text.h"
#include "ui/after_frame.h"
#include "ui/navigator.h"
#include "ui/pointer_router.h"
#include "ui/popups.h"
#include "ui/route.h"
#include "ui/theme.h"

using pdf_selection::Event;
using pdf_selection::Granularity;

PdfTextLayer::PdfTextLayer(Params params, QWidget* parent)
    : ui::View(parent),
      params_(std::move(params)),
      selectable_([this](QPointF global) { return std::optional<QPointF>(mapFromGlobal(global)); }) {
  // The layer starts out letting all pointers through; _syncHitArea() changes that once there are
  // lines to hit.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Focus comes from the setFocus call in _mouseDown(), so the layer is not a stop for the Tab
  // key.
  setFocusPolicy(Qt::NoFocus);
  selectable_.onRepaint = [this] { update(); };
  selectable_.onGeometryChanged = [this] { update(); };
  auto* detector = new ui::GestureDetector(this);
  detector->onPointer = [this](const ui::PointerEvent& e) { _onPointer(e); };
  detector->onHover = [this](const ui::PointerEvent&) {
    if (params_.selectable && params_.selectable())
      setCursor(Qt::IBeamCursor);
    else
      unsetCursor();
  };
  holdTimer_.setCallback([this] {
    if (!press_ || press_->device != ui::PointerDevice::Touch) return;
    // From here on, moves of this finger drag the selection instead of being watched for a pan.
    // The word granularity makes the drag go on by whole words.
    press_->held = true;
    press_->granularity = Granularity::word;
    _dispatch(Event{.kind = Event::Kind::selectWord, .global = press_->downGlobal});
  });
  uncaught::launch(_load());
}

PdfTextLayer::~PdfTextLayer() {
  holdTimer_.stop();
  // A selection dragged when the page goes: the sketchpad takes its gestures back.
  if (lifted_ && params_.onLift) params_.onLift(false);
}

void PdfTextLayer::setParams(Params params) {
  // Both comparisons have to be made before params_ is overwritten.
  const bool other = params.pdfId != params_.pdfId || params.pdfPage != params_.pdfPage;
  const bool findChanged = params.find != params_.find || params.matchBase != params_.matchBase;
  params_ = std::move(params);
  if (other) {
    text_.reset();
    // Dropping the text also resets the selection, which must happen before _selectionChanged()
    // reads it. The marks of the new page are found by _load() once its text is there.
    selectable_.setText(nullptr);
    marks_.clear();
    _selectionChanged();
    _syncHitArea();
    update();
    uncaught::launch(_load());
    return;
  }
  if (findChanged) {
    _findMarks();
    update();
  }
}

QCoro::Task<> PdfTextLayer::_load() {
  // Each load takes a new number, so that of two loads under way only the latest may store its
  // text.
  const int gen = ++loadGen_;
  // Copied because setParams() may replace params_ while the load is suspended; the copies are
  // compared with the present values afterwards.
  const QString pdfId = params_.pdfId;
  const int page = params_.pdfPage;
  QPointer<PdfTextLayer> self(this);
  QCoro::Task<PdfPageTextPtr> loading = PdfTextCache::load(pdfId, page);
  PdfPageTextPtr text = co_await std::move(loading);
  // An answer for the page shown before is dropped.
  if (!self || !text || gen != loadGen_ || pdfId != params_.pdfId || page != params_.pdfPage) co_return;
  text_ = std::move(text);
  selectable_.setText(text_);
  _findMarks();
  _syncHitArea();
  update();
}

void PdfTextLayer::showEvent(QShowEvent* event) {
  ui::View::showEvent(event);
  // Only the first show starts the wait; hiding and showing the layer again does not.
  if (std::exchange(routeWatched_, true)) return;
  uncaught::launch(_awaitRoute());
}

// The text shows once the route that shows the page has come in, so that the entrance never waits for it.
QCoro::Task<> PdfTextLayer::_awaitRoute() {
  QPointer<PdfTextLayer> self(this);
  // Looks again once per frame. The guarded pointer ends the loop if the layer is destroyed
  // meanwhile, and a layer outside any route does not wait at all.
  while (self) {
    ui::Route* route = ui::Navigator::routeOf(self);
    if (!route || route->animation().status() == ui::AnimationStatus::Completed) break;
    co_await ui::afterNextFrame();
  }
  if (!self) co_return;
  routeSettled_ = true;
  _syncHitArea();
  update();
}

void PdfTextLayer::_findMarks() {
  marks_.clear();
  if (!text_ || params_.find.query.isEmpty()) return;
  int i = 0;
  for (const styled_text::FindRange& match :
       styled_text::findMatchRanges(text_->text(), params_.find.query)) {
    // Match numbers run over the whole document, and matchBase is the number of this page's first
    // match: with a base of 5 and an active index of 7, the third match here (i = 2) is the
    // current one.
    const bool current = i + params_.matchBase == params_.find.activeIndex;
    // A match can give several rectangles, which all carry the same flag.
    for (const QRectF& r : text_->rectsFor(match.start, match.end)) marks_.append({r, current});
    ++i;
  }
}

// Pointers reach the layer only over lines of text; everywhere else they reach the page below.
void PdfTextLayer::_syncHitArea() {
  // shown() has to imply that there is a text, since text_ is used right after it without a check.
  if (!shown() || text_->lines().empty() || width() <= 0) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    clearMask();
    return;
  }
  QRegion area;
  // Rounded outwards to whole pixels, so that a partly covered pixel still belongs to the line.
  for (const QRectF& box : selectable_.boundingBoxes()) area += box.toAlignedRect();
  // A widget mask limits painting as well as input, so whatever paintEvent() draws outside these
  // boxes is not seen.
  setMask(area);
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

bool PdfTextLayer::hits(QPointF local) const {
  const double w = width();
  if (w <= 0 || !shown()) return false;
  const QPointF p = local / w;
  for (const PdfTextLine& line : text_->lines()) {
    const QRectF& r = line.rect;
    const double q = r.height() / 4;
    if (r.left() - q <= p.x() && p.x() < r.right() + q && r.top() - q <= p.y() && p.y() < r.bottom() + q)
      return true;
  }
  return false;
}

bool PdfTextLayer::takes(const ui::PointerEvent& down) const {
  // Other devices, such as a pen, are never taken and so cannot select text.
  if (down.device != ui::PointerDevice::Mouse && down.device != ui::PointerDevice::Touch) return false;
  if (!params_.selectable || !params_.selectable()) return false;
  return hits(down.localPosition(this));
}

void PdfTextLayer::resizeEvent(QResizeEvent* event) {
  ui::View::resizeEvent(event);
  // The width has to be set first, because _syncHitArea() builds the mask from boxes scaled by it.
  selectable_.setWidth(width());
  _syncHitArea();
}

// ---- input ----

void PdfTextLayer::_onPointer(const ui::PointerEvent& e) {
  switch (e.phase) {
    case ui::PointerPhase::Down:
      if (!takes(e)) return;
      // Counted before _mouseDown(), because _selectionChanged() reports a lift only while a
      // pointer is down.
      ++pointers_;
      if (e.device == ui::PointerDevice::Mouse) {
        _mouseDown(e);
      } else if (!press_) {
        // Only the first finger becomes the press; further ones are just counted.
        press_ = Press{.pointer = e.pointer, .device = e.device, .downGlobal = e.globalPosition};
        holdTimer_.start(ui::gesture_settings::kLongPressTimeoutMs);
      }
      return;
    case ui::PointerPhase::Move: {
      if (!press_ || press_->pointer != e.pointer) return;
      if (press_->device == ui::PointerDevice::Touch && !press_->held) {
        // A finger that moves before its hold pans the pages.
        if (QLineF(e.globalPosition, press_->downGlobal).length() > ui::gesture_settings::kTouchSlop) {
          holdTimer_.stop();
          press_.reset();
        }
        return;
      }
      if (!press_->dragging) {
        if (QLineF(e.globalPosition, press_->downGlobal).length() < ui::gesture_settings::kPreciseHitSlop)
          return;
        press_->dragging = true;
        // By character, the selection begins where the button went down, not where the slop was
        // passed. Presses by word or line have already selected their unit, and a start edge here
        // would move it.
        if (press_->granularity == Granularity::character)
          _dispatch(Event{.kind = Event::Kind::startEdge, .global = press_->downGlobal});
      }
      _dispatch(Event{
          .kind = Event::Kind::endEdge, .global = e.globalPosition, .granularity = press_->granularity});
      return;
    }
    case ui::PointerPhase::Up:
    case ui::PointerPhase::Cancel:
      if (press_ && press_->pointer == e.pointer) {
        holdTimer_.stop();
        press_.reset();
      }
      _lift();
      return;
    default:
      return;
  }
}

void PdfTextLayer::_mouseDown(const ui::PointerEvent& e) {
  // An exact comparison: a press with several buttons down neither opens the menu nor selects.
  if (e.buttons == Qt::RightButton) {
    _showMenu(e.localPosition(this));
    return;
  }
  if (e.buttons != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  const bool again = lastClick_.count > 0 &&
                     e.timeMs - lastClick_.atMs <= ui::gesture_settings::kDoubleTapTimeoutMs &&
                     QLineF(e.globalPosition, lastClick_.at).length() <= kMultiClickSlop;
  // The count runs 1, 2, 3 and back to 1, so a fourth quick click acts as a single one. It must be
  // worked out from the old click before that is overwritten.
  lastClick_ = Click{e.timeMs, e.globalPosition, again ? lastClick_.count % 3 + 1 : 1};
  Press press{.pointer = e.pointer, .device = e.device, .downGlobal = e.globalPosition};
  const bool extend = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier) && selectable_.start();
  if (extend) {
    // Marked as dragging at once, so that the next move goes on from the kept start instead of
    // setting a new one at the press.
    press.dragging = true;
    _dispatch(Event{.kind = Event::Kind::endEdge, .global = e.globalPosition});
  } else if (lastClick_.count == 2) {
    press.granularity = Granularity::word;
    _dispatch(Event{.kind = Event::Kind::selectWord, .global = e.globalPosition});
  } else if (lastClick_.count == 3) {
    // The word of the double click gives way to its line.
    press.granularity = Granularity::paragraph;
    // Needed because a press on selected text keeps the selection, so the line would not replace
    // the word. It bypasses _dispatch() so that the cleared state in between is not reported.
    selectable_.dispatchSelectionEvent(Event{.kind = Event::Kind::clear});
    _dispatch(Event{.kind = Event::Kind::selectParagraph, .global = e.globalPosition});
  } else {
    _dispatch(Event{.kind = Event::Kind::clear});
  }
  press_ = press;
}

void PdfTextLayer::_showMenu(QPointF local) {
  QStringList items;
  if (selected_ && !selected_->isEmpty()) items << QStringLiteral("Copy");
  items << QStringLiteral("Select all");
  // The menu hangs from an empty anchor at the point.
  if (!menuAnchor_) menuAnchor_ = new QWidget(this);
  // The anchor is made once as a child of the layer and only moved for later menus.
  menuAnchor_->setGeometry(QRect(local.toPoint(), QSize(1, 0)));
  // The menu may outlive the layer, hence the guarded pointer. The items are copied along because
  // the index depends on them: without a selection, 0 means "Select all".
  QPointer<PdfTextLayer> self(this);
  ui::showMenu(menuAnchor_, items).then([self, items](const QVariant& chosen) {
    if (!self || !chosen.isValid()) return;
    const int i = chosen.toInt();
    if (i < 0 || i >= items.size()) return;
    if (items[i] == u"Copy")
      self->copy();
    else
      self->selectAll();
  });
}

void PdfTextLayer::keyPressEvent(QKeyEvent* event) {
  if (!shown()) {
    // An ignored key event goes on to the parent widget.
    event->ignore();
    return;
  }
  if (event->matches(QKeySequence::Copy)) {
    copy();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
    return;
  }
  struct Step {
    QKeySequence::StandardKey key;
    bool forward;
    Granularity granularity;
  };
  // These are the platform's standard shortcuts. Each moves the end edge, since isEnd keeps its
  // default of true.
  static const Step steps[] = {
      {QKeySequence::SelectNextChar, true, Granularity::character},
      {QKeySequence::SelectPreviousChar, false, Granularity::character},
      {QKeySequence::SelectNextWord, true, Granularity::word},
      {QKeySequence::SelectPreviousWord, false, Granularity::word},
      {QKeySequence::SelectEndOfLine, true, Granularity::line},
      {QKeySequence::SelectStartOfLine, false, Granularity::line},
      {QKeySequence::SelectEndOfDocument, true, Granularity::document},
      {QKeySequence::SelectStartOfDocument, false, Granularity::document},
  };
  for (const Step& step : steps) {
    if (!event->matches(step.key)) continue;
    _dispatch(Event{.kind = Event::Kind::extendBy, .granularity = step.granularity, .forward = step.forward});
    return;
  }
  const bool down = event->matches(QKeySequence::SelectNextLine);
  if (down || event->matches(QKeySequence::SelectPreviousLine)) {
    const auto& end = selectable_.geometry().end;
    // The x comes from the end caret as it stands now; no column is remembered from earlier steps.
    // With nothing selected the origin will do, because the event then changes nothing.
    const QPointF at = mapToGlobal(end ? end->at : QPointF());
    _dispatch(Event{
        .kind = Event::Kind::extendTo,
        .global = at,
        .direction = down ? pdf_selection::Direction::nextLine : pdf_selection::Direction::previousLine});
    return;
  }
  event->ignore();
}

void PdfTextLayer::_dispatch(const Event& event) {
  // The answer whether the selection goes on to another page is not used: the layer selects within
  // its own page.
  selectable_.dispatchSelectionEvent(event);
  _selectionChanged();
}

void PdfTextLayer::clearSelection() { _dispatch(Event{.kind = Event::Kind::clear}); }

void PdfTextLayer::selectAll() {
  if (!shown()) return;
  _dispatch(Event{.kind = Event::Kind::selectAll});
}

void PdfTextLayer::copy() {
  // An empty selection leaves the clipboard as it was.
  if (selected_ && !selected_->isEmpty()) QGuiApplication::clipboard()->setText(*selected_);
}

// The selection as the copy menu and the clipboard see it, and the lift of a selection dragged.
void PdfTextLayer::_selectionChanged() {
  std::optional<QString> now = selectable_.getSelectedContent();
  // Compares the selected text, not the edges, so moving to another range with equal text ends
  // here. None and an empty string do differ.
  if (now == selected_) return;
  selected_ = std::move(now);
  if (selected_ && pointers_ > 0 && !lifted_) {
    lifted_ = true;
    if (params_.onLift) params_.onLift(true);
  }
  _watchOutsidePresses();
}

// Counts one pointer off and ends the lift with the last. The callback is copied and run from the
// application object, so that it still arrives if the layer has gone by then.
void PdfTextLayer::_lift() {
  if (pointers_ > 0) --pointers_;
  if (pointers_ >= 1 || !lifted_) return;
  lifted_ = false;
  // After the event, so that the sketchpad's handling of the same pointer still sees the lift.
  if (std::function<void(bool)> onLift = params_.onLift)
    QTimer::singleShot(0, QCoreApplication::instance(), [onLift] { onLift(false); });
}

// While text is selected, a press elsewhere among the pages clears it. The route stays once made: it
// may be called while it is being called.
void PdfTextLayer::_watchOutsidePresses() {
  if (!selected_ || outside_.active()) return;
  QPointer<PdfTextLayer> self(this);
  outside_ = ui::PointerRouter::addGlobalRoute([self](const ui::PointerEvent& e) {
    if (!self || !self->selected_ || e.phase != ui::PointerPhase::Down || !e.window) return;
    // childAt() respects the mask, so a press between the lines finds the widget below and clears
    // the selection, while a press on a line finds this layer and is left to _onPointer().
    QWidget* hit = e.window->childAt(e.position.toPoint());
    if (hit == self) return;
    QWidget* canvas = self->parentWidget();
    QWidget* pages = canvas ? canvas->parentWidget() : nullptr;
    // Presses outside the pages, on a toolbar for example, keep the selection so that it can still
    // be used.
    if (hit && pages && (hit == pages || pages->isAncestorOf(hit))) self->clearSelection();
  });
}

// ---- painting ----

QColor PdfTextLayer::selectionColor() const {
  QColor primary = ui::Theme::of(this).colors.primary;
  if (!primary.isValid()) return QColor::fromRgba(kNoThemeSelection);
  primary.setAlphaF(0.4f);
  return primary;
}

void PdfTextLayer::paintEvent(QPaintEvent*) {
  const double w = width();
  if (w <= 0 || !shown()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto scaled = [w](const QRectF& r) { return QRectF(r.topLeft() * w, r.size() * w); };
  for (const auto& [rect, current] : marks_) {
    const QRectF r = scaled(rect);
    if (!current) {
      p.fillRect(r, QColor::fromRgba(kMatchFill));
      continue;
    }
    p.fillRect(r, QColor::fromRgba(kCurrentFill));
    p.setPen(QPen(QColor::fromRgba(kCurrentOutline), 2));
    p.setBrush(Qt::NoBrush);
    // A pen 2 wide, centred 1 pixel outside the match, covers the 2 pixels around it and leaves
    // the fill itself free.
    p.drawRect(r.adjusted(-1, -1, 1, 1));
  }
  const pdf_selection::Geometry& g = selectable_.geometry();
  // Two equal edges paint nothing, so no caret is drawn.
  if (g.status != pdf_selection::Status::uncollapsed) return;
  const QColor fill = selectionColor();
  for (const QRectF& r : g.rects) p.fillRect(r, fill);
}
