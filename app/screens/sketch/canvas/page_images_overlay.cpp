/*
 * Turns the pointer stream over a sketch page into selection and edits of its pinned images. An
 * event runs first through the tap and long-press detector, then through the edit tracker, where a
 * press sets a pending mode and enough travel hands it to the PageImageEditor. The editor changes
 * the shared page settings in place at every step, and lifting a pointer ends the edit and writes
 * the difference. The selected id, the crop flag and the page width decide what is shown:
 * rebuild() derives the frame, handles and bar from them, so it has to run after they change.
 */
#include "screens/sketch/canvas/page_images_overlay.h"

#include <QtCore/QLineF>
#include <QtCore/QMetaObject>
#include <QtWidgets/QApplication>
#include <algorithm>

#include "kit/escape_stack.h"
#include "kit/selection_bar.h"
#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "screens/sketch/canvas/sketch_bar_host.h"
#include "screens/sketch/canvas/sketch_handles.h"
#include "screens/sketch/model/page_settings_writes.h"
#include "ui/icons.h"
#include "ui/pointer_router.h"

namespace {

const QString kFrontIcon = icons::text(icons::toFront);
const QString kBehindIcon = icons::text(icons::toBack);
const QString kCropIcon = icons::text(icons::crop);
const QString kUnpinIcon = icons::text(icons::unpin);
const QString kDoneIcon = icons::text(icons::check);

}  // namespace

PageImagesOverlay::PageImagesOverlay(Inputs inputs, QWidget* parent)
    : ui::View(parent), in_(std::move(inputs)), editor_(*in_.settings, in_.editable) {
  content_ = new ui::View;
  portal_ = new SelectionBarPortal(content_, this);
  frame_ = new PageImageFrame(content_);
  selectionLayer_ =
      new EscapeLayer(this, 100, QStringLiteral("page image selection"), [this] { deselect(); });
  // Its callback only leaves crop mode and keeps the image selected, while the selection layer's
  // callback drops the selection as a whole. rebuild() decides which of the two are active.
  cropLayer_ = new EscapeLayer(content_, 200, QStringLiteral("image crop mode"), [this] {
    cropMode_ = false;
    rebuild();
  });
  holdTimer_.setCallback([this] { holdFired(); });
  longPressTimer_.setCallback([this] { longPressStart(); });
  // The route delivers pointers that belong to other widgets as well, so a press has to pass
  // takesDown() before it is followed.
  route_ = ui::PointerRouter::addGlobalRoute([this](const ui::PointerEvent& e) { onRoute(e); });
  // Must come last: rebuild() uses the portal, the frame and both escape layers without testing
  // them for null.
  rebuild();
}

PageImagesOverlay::~PageImagesOverlay() {
  // The subscription ends first, so that no pointer event reaches an overlay that is being torn
  // down.
  route_ = {};
  // Going away while holding the claim releases it at once.
  if (claimed_ && in_.tools) in_.tools->claimed = false;
}

// The images and pendingGrab_ are kept in page-width units, so a new width needs only a fresh
// rebuild() of the pixel geometry.
void PageImagesOverlay::setPageWidth(double pageWidth) {
  in_.pageWidth = pageWidth;
  rebuild();
}

void PageImagesOverlay::setEditable(bool editable) {
  if (in_.editable == editable) return;
  in_.editable = editable;
  editor_.setEditable(editable);
  if (!editable) {
    // Nothing stays selected, pending or claimed in a view-only document.
    editPointers_.clear();
    pending_ = Pending::none;
    cancelHold();
    unclaim();
    selectedId_.reset();
    cropMode_ = false;
  }
  rebuild();
}

void PageImagesOverlay::setDrawingEnabled(bool drawingEnabled) {
  in_.drawingEnabled = drawingEnabled;
  rebuild();
}

QRectF PageImagesOverlay::boxPx(const PageImage& image, double w) {
  // Heights scale by the page width too. An image at x 0.1, y 0.2 with w 0.5 and h 0.25 on a page
  // 400 wide spans (40, 80) to (240, 180).
  return QRectF(QPointF(image.x * w, image.y * w), QPointF((image.x + image.w) * w, (image.y + image.h) * w));
}

// Looks the id up afresh on each call instead of keeping a pointer. The id can stay set after its
// image has left the page, so callers test the result, not selectedId_.
PageImage* PageImagesOverlay::selected() { return selectedId_ ? editor_.image(*selectedId_) : nullptr; }

std::optional<QRectF> PageImagesOverlay::selectedBox() {
  if (PageImage* image = selected()) return boxPx(*image, in_.pageWidth);
  return std::nullopt;
}

bool PageImagesOverlay::absorbs() { return selected() && !in_.drawingEnabled; }

void PageImagesOverlay::layoutChildren() {
  portal_->setGeometry(rect());
  frame_->setGeometry(rect());  // the portal's child fills the overlay too
}

// ---- pointers ----

bool PageImagesOverlay::takesDown(const ui::PointerEvent& e) const {
  // Only the press is tested for window and place. Later moves and the release are matched by
  // pointer id, so a drag that leaves the page goes on.
  if (!isVisible() || !e.window || e.window != window()) return false;
  return QRectF(rect()).contains(e.localPosition(this));
}

void PageImagesOverlay::onRoute(const ui::PointerEvent& e) {
  // Both stages can reach callbacks of the screen, such as onPreview or onEdit, which may delete
  // this overlay. The second stage therefore runs only if it is still there.
  const QPointer<PageImagesOverlay> alive(this);
  switch (e.phase) {
    case ui::PointerPhase::Down: {
      if (!takesDown(e)) return;
      const QPointF p = e.localPosition(this);
      gestureDown(e, p);
      if (alive) pointerDown(e, p);
      return;
    }
    case ui::PointerPhase::Move: {
      const QPointF p = e.localPosition(this);
      gestureMove(e, p);
      if (alive) pointerMove(e, p);
      return;
    }
    case ui::PointerPhase::Up:
    case ui::PointerPhase::Cancel: {
      gestureEnd(e, e.localPosition(this));
      if (alive) pointerRelease(e);
      return;
    }
    default:
      return;
  }
}

// The result points into editPointers_ and is good only until that vector changes.
QPointF* PageImagesOverlay::editPointer(int pointer) {
  for (auto& [id, at] : editPointers_)
    if (id == pointer) return &at;
  return nullptr;
}

// Decides what a press may become: an edit of the selected image, a hold that selects an image, or
// a tap beside the selection that drops it. Nothing moves yet; pointerMove() starts the edit once
// the pointer has travelled.
void PageImagesOverlay::pointerDown(const ui::PointerEvent& e, QPointF p) {
  // Pens and mice belong to the ink while drawing.
  if (in_.drawingEnabled && e.device != ui::PointerDevice::Touch) return;
  pointers_[e.pointer] = p;
  // A second pointer means neither a hold nor a tap, so both are given up for the first one too.
  if (pointers_.size() > 1) {
    cancelHold();
    tapPointer_.reset();
  }
  const double w = in_.pageWidth;
  if (editPointers_.empty() && pointers_.size() < 2) {
    const bool onToolbar = toolbarRect_ && toolbarRect_->contains(p);
    const std::optional<QRectF> box = selectedBox();
    std::optional<int> corner;
    if (box && !onToolbar) corner = sketch_handles::sketchCornerAt(*box, p);
    Pending mode = Pending::none;
    if (box && !onToolbar) {
      // A corner wins over the body, since a handle's touch area may overlap the box and a press
      // there must resize or crop, not move.
      if (corner)
        mode = cropMode_ ? Pending::crop : Pending::resize;
      else if (box->contains(p))
        mode = Pending::move;
    }
    if (in_.drawingEnabled) {
      if (mode == Pending::none) armHold(e.pointer, p);
      if (selected() && mode == Pending::none && !onToolbar) {
        tapPointer_ = e.pointer;
        tapAt_ = p;
        tapTime_ = e.timeMs;
      }
    }
    if (mode != Pending::none && in_.editable) {
      editPointers_.push_back({e.pointer, p});
      pending_ = mode;
      pendingCorner_ = corner.value_or(0);
      // Stored in page widths: a press at 120 px on a page 400 wide becomes 0.3, and pointerMove()
      // multiplies it back to measure the travel.
      pendingGrab_ = p / w;
      claim();
      if (in_.drawingEnabled) {
        // The viewport tells palms from fingers when it gets this same event, after us.
        const int pointer = e.pointer;
        QMetaObject::invokeMethod(
            this,
            [this, pointer] {
              // By now the pointer may have lifted or an edit may have begun, so only a press that
              // still waits gives up its claim.
              if (editPointer(pointer) && editor_.mode() == PageImageEditor::Mode::none && ignored(pointer))
                unclaim();
            },
            Qt::QueuedConnection);
      }
    }
    return;
  }
  // pending_ keeps its value while a drag runs, so a second finger turns a waiting or a running
  // move into a pinch. A resize or a crop ignores it.
  if (editPointers_.size() == 1 && pending_ == Pending::move && selected() &&
      !ignored(editPointers_.front().first)) {
    editPointers_.push_back({e.pointer, p});
    beginPinch();
  }
}

void PageImagesOverlay::pointerMove(const ui::PointerEvent& e, QPointF p) {
  auto it = pointers_.find(e.pointer);
  if (it == pointers_.end()) return;
  it->second = p;
  // Up to 18 px of tremble is allowed for both the hold and the tap; beyond that neither can fire
  // any more.
  if (holdPointer_ == e.pointer && QLineF(p, holdAt_).length() > kHoldSlop) cancelHold();
  if (tapPointer_ == e.pointer && QLineF(p, tapAt_).length() > kHoldSlop) tapPointer_.reset();
  QPointF* at = editPointer(e.pointer);
  if (!at) return;
  *at = p;
  const PageImageEditor::Mode mode = editor_.mode();
  if (mode == PageImageEditor::Mode::pinch) {
    pinchTo();
  } else if (mode != PageImageEditor::Mode::none) {
    dragTo(p);
  } else if (pending_ != Pending::none && editPointers_.size() < 2) {
    if (ignored(e.pointer)) {
      // The edit pointer stays on the list, so the question is put again at the next move.
      unclaim();
    } else if (QLineF(p, pendingGrab_ * in_.pageWidth).length() >= kDragSlop) {
      // Claims again, since an earlier move or the queued check may have given the claim up while
      // the pointer counted as a palm.
      claim();
      beginDrag();
      dragTo(p);
    }
  }
}

void PageImagesOverlay::pointerRelease(const ui::PointerEvent& e) {
  auto it = pointers_.find(e.pointer);
  if (it == pointers_.end()) return;
  pointers_.erase(it);
  if (holdPointer_ == e.pointer) cancelHold();
  if (tapPointer_ == e.pointer) {
    tapPointer_.reset();
    // A lift after 349 ms is still a tap and one after 350 ms is not.
    if (e.phase == ui::PointerPhase::Up && !ignored(e.pointer) && e.timeMs - tapTime_ < kTapMs) deselect();
  }
  const auto edit = std::find_if(editPointers_.begin(), editPointers_.end(),
                                 [&](const auto& entry) { return entry.first == e.pointer; });
  if (edit != editPointers_.end()) {
    editPointers_.erase(edit);
    // Lifting either finger of a pinch ends and saves it. The other finger then has no pending
    // mode and moves nothing, but the claim stays up until it lifts too.
    finishEdit();
    pending_ = Pending::none;
    if (editPointers_.empty()) unclaim();
  }
}

// ---- tap and long press (drawing off) ----

void PageImagesOverlay::gestureDown(const ui::PointerEvent& e, QPointF p) {
  if (gesturePointer_) {
    // A second pointer makes it neither a tap nor a long press.
    gesturePointer_.reset();
    longPressTimer_.stop();
    return;
  }
  // The bar lies over the page but is no part of it: its presses are neither taps nor holds here.
  if (toolbarRect_ && toolbarRect_->contains(p)) return;
  gesturePointer_ = e.pointer;
  gestureAt_ = p;
  gestureSlop_ = ui::gesture_settings::hitSlop(e.device);
  longPressFired_ = false;
  // The long press selects, so it needs an editable page with drawing off; with drawing on
  // armHold() does that job. The tap is followed regardless, which keeps the preview working in a
  // view-only document.
  if (in_.editable && !in_.drawingEnabled) longPressTimer_.start(ui::gesture_settings::kLongPressTimeoutMs);
}

void PageImagesOverlay::gestureMove(const ui::PointerEvent& e, QPointF p) {
  // Once the long press has fired, travel belongs to the edit and no longer counts against the
  // slop.
  if (gesturePointer_ != e.pointer || longPressFired_) return;
  if (QLineF(p, gestureAt_).length() > gestureSlop_) {
    gesturePointer_.reset();
    longPressTimer_.stop();
  }
}

void PageImagesOverlay::gestureEnd(const ui::PointerEvent& e, QPointF p) {
  if (gesturePointer_ != e.pointer) return;
  gesturePointer_.reset();
  longPressTimer_.stop();
  if (e.phase == ui::PointerPhase::Up && !longPressFired_ && !in_.drawingEnabled) tapUp(p);
}

void PageImagesOverlay::tapUp(QPointF p) {
  const std::optional<QRectF> box = selectedBox();
  // A tap on a handle of the selected image neither opens the preview nor drops the selection.
  if (box && sketch_handles::sketchCornerAt(*box, p)) return;
  if (PageImage* image = imageAt(p)) {
    // A copy, so that the callback's image stays valid even if the callback changes the page's
    // images.
    const PageImage shown = *image;
    if (in_.onPreview) in_.onPreview(shown);
    return;
  }
  if (selectedId_) deselect();
}

void PageImagesOverlay::longPressStart() {
  if (!gesturePointer_ || !in_.editable || in_.drawingEnabled) return;
  // Set before the remaining checks, so that the lift is no tap even when the long press finds no
  // image.
  longPressFired_ = true;
  if (!editPointers_.empty() || pointers_.size() != 1) return;
  const int pointer = pointers_.begin()->first;
  // The current place, not the one of the press: the drag starts from here and the image does not
  // jump by the drift so far.
  const QPointF p = pointers_.begin()->second;
  if (PageImage* image = imageAt(p)) enterEdit(*image, pointer, p);
}

// ---- hold to select (drawing on, fingers) ----

void PageImagesOverlay::armHold(int pointer, QPointF p) {
  cancelHold();
  if (!in_.editable) return;
  // Without an image under the finger there is nothing to select, and no timer runs.
  if (!imageAt(p)) return;
  holdPointer_ = pointer;
  holdAt_ = p;
  holdTimer_.start(kHoldMs);
}

void PageImagesOverlay::cancelHold() {
  holdTimer_.stop();
  holdPointer_.reset();
}

void PageImagesOverlay::holdFired() {
  // Taken and cleared in one step, so a hold fires once. The finger must still be the only pointer
  // down and must not have turned out to be a palm.
  const std::optional<int> held = std::exchange(holdPointer_, std::nullopt);
  if (!held || !isVisible() || !editPointers_.empty() || pointers_.size() != 1 ||
      pointers_.begin()->first != *held || ignored(*held))
    return;
  // The image is the one under the first touch, but it is grabbed at the finger's present place.
  if (PageImage* image = imageAt(holdAt_)) enterEdit(*image, *held, pointers_.begin()->second);
}

// ---- edits ----

PageImage* PageImagesOverlay::imageAt(QPointF p) {
  // Guards the division below while the page has no width yet.
  if (in_.pageWidth <= 0) return nullptr;
  return editor_.imageAt(p / in_.pageWidth);
}

// Selects the image and starts a move at once, without waiting for kDragSlop, so the finger that
// held can drag on without lifting. Crop mode survives only if the same image was selected
// already.
void PageImagesOverlay::enterEdit(const PageImage& image, int pointer, QPointF p) {
  if (!in_.editable) return;
  if (selectedId_ != image.id) cropMode_ = false;
  selectedId_ = image.id;
  editPointers_ = {{pointer, p}};
  pending_ = Pending::move;
  pendingGrab_ = p / in_.pageWidth;
  claim();
  beginDrag();
  rebuild();
}

void PageImagesOverlay::beginDrag() {
  if (!selected() || pending_ == Pending::none) return;
  const PageImageEditor::Mode mode = pending_ == Pending::move     ? PageImageEditor::Mode::move
                                     : pending_ == Pending::resize ? PageImageEditor::Mode::resize
                                                                   : PageImageEditor::Mode::crop;
  editor_.begin(*selectedId_, mode, pendingGrab_, pendingCorner_);
}

// One live step: the settings change and the screen is told, but nothing is written until
// finishEdit().
void PageImagesOverlay::dragTo(QPointF p) {
  if (!selected() || editor_.mode() == PageImageEditor::Mode::none) return;
  editor_.dragTo(p / in_.pageWidth);
  rebuild();
  if (in_.onImagesMoved) in_.onImagesMoved();
}

void PageImagesOverlay::beginPinch() {
  if (!selected() || editPointers_.size() < 2) return;
  const double w = in_.pageWidth;
  if (!editor_.beginPinch(*selectedId_, editPointers_[0].second / w, editPointers_[1].second / w)) return;
  claim();
}

void PageImagesOverlay::pinchTo() {
  if (editPointers_.size() < 2) return;
  const double w = in_.pageWidth;
  editor_.pinchTo(editPointers_[0].second / w, editPointers_[1].second / w);
  rebuild();
  if (in_.onImagesMoved) in_.onImagesMoved();
}

void PageImagesOverlay::finishEdit() {
  if (editor_.mode() == PageImageEditor::Mode::none) return;
  // A press that never began a drag has nothing to write.
  if (std::optional<PageImageEditor::Saved> saved = editor_.finish()) save(saved->before);
}

void PageImagesOverlay::save(const QString& before) {
  // The settings were already edited in place, so their present text is the state after the edit,
  // and `before` has to come from the caller.
  const QString after = in_.settings->toJson();
  // Only what this overlay changed is written over what the page holds now.
  QCoro::Task<> write = page_settings_writes::writeViewChange(in_.docId, in_.pageIndex, before, after);
  Q_UNUSED(write);
  const QPointer<PageImagesOverlay> alive(this);
  // Only a real difference becomes an undo step, while onChanged runs either way. onEdit may
  // delete the overlay, hence the check before the next member is read.
  if (before != after && in_.onEdit) in_.onEdit(before, after);
  if (alive && in_.onChanged) in_.onChanged();
}

void PageImagesOverlay::claim() {
  claimed_ = true;
  if (in_.tools) in_.tools->claimed = true;
}

void PageImagesOverlay::unclaim() {
  if (!claimed_) return;
  claimed_ = false;
  // After the event, so that the viewport's handling of the same pointer still sees the claim.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Tests claimed_ again, because a new press may have claimed between the release and this
        // queued call; the old release must not take that claim away.
        if (!claimed_ && in_.tools) in_.tools->claimed = false;
      },
      Qt::QueuedConnection);
}

bool PageImagesOverlay::ignored(int pointer) const {
  // Without a controller or a palm test, no pointer counts as a palm.
  return in_.tools && in_.tools->isPalm && in_.tools->isPalm(pointer);
}

void PageImagesOverlay::deselect() {
  selectedId_.reset();
  cropMode_ = false;
  rebuild();
}

// ---- the bar ----

void PageImagesOverlay::togglePin() {
  PageImage* image = selected();
  if (!image) return;
  if (std::optional<PageImageEditor::Saved> saved = editor_.togglePin(image->id)) {
    save(saved->before);
    rebuild();
  }
}

void PageImagesOverlay::toggleCrop() {
  if (!selected() || !in_.editable) return;
  cropMode_ = !cropMode_;
  rebuild();
}

void PageImagesOverlay::unpin() {
  PageImage* image = selected();
  if (!image) return;
  // Copied before deselect(), since the callback needs the image after the selection is gone.
  // Taking it off the page is left to onUnpin.
  const PageImage unpinned = *image;
  deselect();
  if (in_.onUnpin) in_.onUnpin(unpinned);
}

void PageImagesOverlay::keepBarClear() {
  // A running edit rebuilds at each step and so places the bar anew anyway; only a resting bar
  // needs this.
  if (editor_.mode() == PageImageEditor::Mode::none &&
      sketch_handles::barUnderObstacle(toolbar_, in_.barObstacles))
    rebuild();
}

void PageImagesOverlay::rebuild() {
  PageImage* image = selected();
  const bool hittable = image && !in_.drawingEnabled;
  // Only a selected image with drawing off takes the page's pointers; otherwise the overlay watches.
  setAttribute(Qt::WA_TransparentForMouseEvents, !hittable);
  selectionLayer_->setActive(image != nullptr);
  cropLayer_->setActive(image != nullptr && cropMode_);
  for (const QPointer<QWidget>& handle : handles_)
    if (handle) handle->deleteLater();
  handles_.clear();
  if (!image) {
    frame_->set({}, false, false);
    toolbarRect_.reset();
    portal_->setBar({});
    return;
  }
  const QRectF box = boxPx(*image, in_.pageWidth);
  frame_->set(box, cropMode_, hittable);
  for (int corner = 0; corner < 4; ++corner)
    handles_.emplace_back(sketch_handles::sketchHandleAt(content_, box, corner, cropMode_));

  // The aspect is height over width: 1.4 on a page 400 wide gives a height of 560.
  const QSizeF page(in_.pageWidth, in_.settings->aspect() * in_.pageWidth);
  const QPointF origin = sketch_handles::sketchBarOriginClear(
      box, page, kToolbarWidth, sketch_handles::obstaclesIn(this, in_.barObstacles));
  // Kept for the hit tests: the global route reports presses on the bar as well, and pointerDown()
  // and gestureDown() must tell them from presses on the page.
  toolbarRect_ = QRectF(origin, QSizeF(kToolbarWidth, sketch_handles::kBarHeight));

  const bool front = image->front;
  const bool crop = cropMode_;
  // Makes new widgets on each call and holds front and crop by value, so the buttons show the
  // state of this rebuild.
  auto items = [this, front, crop] {
    auto* pin = new SelectionBarButton(front ? kFrontIcon : kBehindIcon,
                                       front ? QStringLiteral("In front of ink — click to send behind")
                                             : QStringLiteral("Behind ink — click to bring in front"));
    pin->onPressed = [this] { togglePin(); };
    auto* cropButton = new SelectionBarButton(
        kCropIcon, crop ? QStringLiteral("Done cropping") : QStringLiteral("Crop"), crop);
    cropButton->onPressed = [this] { toggleCrop(); };
    auto* unpinButton =
        new SelectionBarButton(kUnpinIcon, QStringLiteral("Unpin from the page (stays in Attachments)"));
    unpinButton->onPressed = [this] { unpin(); };
    auto* done = new SelectionBarButton(kDoneIcon, QStringLiteral("Done"));
    done->onPressed = [this] { deselect(); };
    return std::vector<QWidget*>{pin, cropButton, unpinButton, new SelectionBarDivider, done};
  };
  // A bar that already stands gets its new buttons here. The builder below fills one that the
  // portal creates and notes it in toolbar_ for the next rebuild.
  if (toolbar_) toolbar_->set(items());
  const QPointer<PageImagesOverlay> self(this);
  portal_->setBar(
      [self, items] {
        auto* toolbar = new SketchBarHost(kToolbarWidth);
        toolbar->set(items());
        if (self) self->toolbar_ = toolbar;
        return toolbar;
      },
      origin);
}
