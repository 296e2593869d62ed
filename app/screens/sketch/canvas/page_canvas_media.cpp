// What a page canvas shows of the page's media: the pinned images behind and in
// front of the ink, the layer that selects and edits them, the chips of the
// page's pins and the pulse over an image the attachments list located.
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <algorithm>

#include "base/uncaught.h"
#include "repo/repo.h"
#include "screens/panes/attachments/locate_pulse.h"
#include "screens/sketch/canvas/page_canvas.h"
#include "screens/sketch/canvas/page_chips.h"
#include "screens/sketch/canvas/page_images_overlay.h"
#include "screens/sketch/canvas/sketch_images.h"
#include "screens/sketch/model/page_settings_writes.h"
#include "sketch_model/page_image_cache.h"

// Offered outside text mode on a page with images, unless fingers draw over them.
void PageCanvas::_syncImagesOverlay() {
  // Without tools no layer is built. With drawing on, a pen still shares the page with the layer,
  // while finger drawing removes it.
  SketchToolController* t = params_.tools;
  const bool drawing = t && t->drawingEnabled;
  const bool wanted =
      t && !params_.textMode && !params_.settings.images.isEmpty() && !(drawing && t->fingerMode);
  // A layer belongs to the page index it was built for, so a changed index drops it even when the
  // next page has images too. The index is -1 while no layer exists, which makes the first build
  // pass through here with a null delete.
  if (!wanted || imagesOverlayPage_ != params_.pageIndex) {
    delete imagesOverlay_;
    imagesOverlay_ = nullptr;
    imagesOverlayPage_ = -1;
  }
  if (!wanted) return;
  const bool editable = !t->viewOnly && !Repo::isViewOnly(params_.docId);
  // A kept layer is given only the values set here. Its callbacks need no renewal, because they
  // read params_ through self at the moment they are called.
  if (imagesOverlay_) {
    imagesOverlay_->setPageWidth(params_.pageWidth);
    imagesOverlay_->setEditable(editable);
    imagesOverlay_->setDrawingEnabled(drawing);
    imagesOverlay_->setGeometry(rect());
    return;
  }
  QPointer<PageCanvas> self(this);
  PageImagesOverlay::Inputs in;
  in.docId = params_.docId;
  in.pageIndex = params_.pageIndex;
  // This points at the canvas's own member, so assigning new settings to params_.settings keeps
  // the address valid for the layer.
  in.settings = &params_.settings;
  in.pageWidth = params_.pageWidth;
  in.tools = t;
  in.editable = editable;
  in.drawingEnabled = drawing;
  in.onChanged = [self] {
    if (!self) return;
    self->update();
    if (self->params_.onSettingsStored)
      self->params_.onSettingsStored(self->params_.pageIndex, self->params_.settings);
  };
  in.onEdit = [self](const QString& before, const QString& after) {
    if (self && self->params_.onSettingsEdit) self->params_.onSettingsEdit(before, after);
  };
  in.onImagesMoved = [self] {
    if (self) self->update();
  };
  in.onPreview = [self](const PageImage& image) {
    if (self && self->params_.onPreviewImage) self->params_.onPreviewImage(image);
  };
  in.onUnpin = [self](const PageImage& image) {
    if (self && self->params_.onUnpinImage) self->params_.onUnpinImage(image);
  };
  in.barObstacles = params_.barObstacles;
  imagesOverlay_ = new PageImagesOverlay(std::move(in), this);
  imagesOverlayPage_ = params_.pageIndex;
  imagesOverlay_->setGeometry(rect());
  imagesOverlay_->show();
  // The chips lie above it.
  for (PageChip* chip : std::as_const(chips_)) chip->raise();
}

// One chip per pin, in pin order, its visible corner on the pin point.
void PageCanvas::_syncChips() {
  const QList<PageAudio>& pins = params_.settings.audio;
  // Surplus chips go from the end, before ids are compared. If pins A, B, C become B, C, chip C is
  // dropped here, and then slots 0 and 1 are both rebuilt, since they still hold A and B.
  while (chips_.size() > pins.size()) {
    // A chip may be the one whose click rebuilt the page.
    PageChip* gone = chips_.takeLast();
    // Hidden at once, because the deletion waits for the event loop and the chip would stay
    // visible until then.
    gone->hide();
    gone->deleteLater();
  }
  const double w = params_.pageWidth;
  QPointer<PageCanvas> self(this);
  for (int i = 0; i < pins.size(); ++i) {
    const QString id = pins[i].id;
    PageChip::Inputs in;
    in.id = id;
    in.tools = params_.tools;
    in.scale = params_.scale;
    in.pageWidth = w;
    if (params_.chipInfo) in.info = params_.chipInfo(id);
    in.onTap = [self, id] {
      if (self && self->params_.onOpenChip) self->params_.onOpenChip(id);
    };
    // The pin list may have been replaced since the chip was given this callback, so both the
    // index and the id must still match before the pin is moved.
    in.onMove = [self, i, id](QPointF delta) {
      if (!self || i >= self->params_.settings.audio.size()) return;
      PageAudio& pin = self->params_.settings.audio[i];
      if (pin.id != id) return;
      const double pw = self->params_.pageWidth;
      // Both coordinates are fractions of the page width, the vertical one too. On a page 800
      // pixels wide, a drag of 40 pixels adds 0.05 to either one. The clamp keeps the pin within
      // the chip limits.
      pin.x = std::clamp(pin.x + delta.x() / pw, 0.0, PageChip::kMaxX);
      pin.y = std::clamp(pin.y + delta.y() / pw, 0.0, PageChip::kMaxY);
      if (i < self->chips_.size())
        self->chips_[i]->move(
            QPointF(pin.x * pw - PageChip::kMargin, pin.y * pw - PageChip::kMargin).toPoint());
    };
    // A moved chip is written where it is dropped; moving one is not undone.
    in.onDrop = [self, id] {
      if (self) uncaught::launch(self->_storeChipPlace(id));
    };
    // A chip whose id still matches its slot keeps its widget, and with it a press or hold in
    // progress. Another id in the slot gets a new chip, and the old one is deleted later.
    if (i < chips_.size() && chips_[i]->id() == id) {
      chips_[i]->setInputs(std::move(in));
    } else {
      auto* chip = new PageChip(std::move(in), this);
      if (i < chips_.size()) {
        chips_[i]->hide();
        chips_[i]->deleteLater();
        chips_[i] = chip;
      } else {
        chips_.append(chip);
      }
      chip->show();
    }
    PageChip* chip = chips_[i];
    chip->move(QPointF(pins[i].x * w - PageChip::kMargin, pins[i].y * w - PageChip::kMargin).toPoint());
    // Raising in pin order puts later pins above earlier ones where they overlap, and all of them
    // above the images layer.
    chip->raise();
  }
}

// Only the pin's place is written, into what the page holds now: what another device changed on the
// page while the chip was held stays.
QCoro::Task<> PageCanvas::_storeChipPlace(QString id) {
  // The pin is copied before the write starts, so a later change to the settings cannot alter what
  // is stored. A pin that has gone from the page writes nothing.
  std::optional<PageAudio> moved;
  for (const PageAudio& pin : std::as_const(params_.settings.audio))
    if (pin.id == id) moved = pin;
  if (!moved) co_return;
  const int page = params_.pageIndex;
  QPointer<PageCanvas> self(this);
  QCoro::Task<PageSettings> write = page_settings_writes::storePinPlace(params_.docId, page, *moved);
  // The canvas may be destroyed or shown another page during this wait. Hence the page index taken
  // beforehand and the check of self before the result is reported.
  const PageSettings written = co_await std::move(write);
  if (self && self->params_.onSettingsStored) self->params_.onSettingsStored(page, written);
}

bool PageCanvas::imagePulsing() const { return imagePulse_->playing(); }

// The whole widget counts as the chip, including the margin around its painted box.
bool PageCanvas::_onChip(QPointF local) const {
  for (const PageChip* chip : chips_)
    if (chip->isVisible() && chip->geometry().contains(local.toPoint())) return true;
  return false;
}

bool PageCanvas::_onImageLayer(QPointF local) {
  // While drawing is on, the images claim no point, so a stroke can start on top of one.
  if (!imagesOverlay_ || (params_.tools && params_.tools->drawingEnabled)) return false;
  // A layer that absorbs takes every point of the page, not just those inside an image box.
  if (imagesOverlay_->absorbs()) return true;
  for (const PageImage& image : params_.settings.images)
    if (PageImagesOverlay::boxPx(image, params_.pageWidth).contains(local)) return true;
  return false;
}

// Paints one of the two sets of images, those whose front flag equals the argument, so the ink can
// be painted between two calls.
void PageCanvas::_paintImages(QPainter& p, bool front) {
  const double w = params_.pageWidth;
  const qreal ratio = devicePixelRatioF();
  for (const PageImage& image : params_.settings.images) {
    if (image.front != front) continue;
    const QRectF box = PageImagesOverlay::boxPx(image, w);
    // The size wanted in device pixels: a box of 300 by 200 at a ratio of 2 asks for 600 by 400.
    const QSize shown = (box.size() * ratio).toSize();
    auto it = imagePixels_.find(image.id);
    // Larger once the page is zoomed in: the held decode stands in until the larger one is there.
    const bool small =
        it != imagePixels_.end() && it->width() < shown.width() * 0.9 && it->height() < shown.height() * 0.9;
    // A held decode counts as small when both sides are under 90 percent of what is wanted. For
    // 1000 by 800, one of 850 by 700 is small, while 850 by 750 is kept, so slight zoom steps
    // cause no new decode.
    if (it == imagePixels_.end() || small) {
      if (std::optional<QImage> held = SketchImageCache::cached(image.id, shown))
        it = imagePixels_.insert(image.id, *held);
      else if (!imageLoads_.contains(image.id)) {
        // Marked before the launch, so that repaints during the load do not start a second one for
        // the same image.
        imageLoads_.insert(image.id);
        uncaught::launch(_loadImage(image.id, shown));
        // The coroutine runs at once up to its first suspension and may already have inserted
        // pixels, which would leave the earlier iterator stale. It is therefore looked up again.
        it = imagePixels_.find(image.id);
      }
    }
    if (it != imagePixels_.end())
      sketch_images::paintCroppedImage(p, *it, image.crop, box);
    else
      sketch_images::paintImagePlaceholder(p, box);
  }
}

QCoro::Task<> PageCanvas::_loadImage(QString id, QSize shown) {
  QPointer<PageCanvas> self(this);
  QCoro::Task<std::optional<QImage>> load = SketchImageCache::load(id, shown);
  const std::optional<QImage> image = co_await std::move(load);
  if (!self) co_return;
  // Cleared before the result is looked at, so an image that failed to load can be tried again at
  // a later paint. A failure itself asks for no repaint.
  self->imageLoads_.remove(id);
  if (!image) co_return;
  self->imagePixels_.insert(id, *image);
  self->update();
}

// Turns the shared locate request into a mark for this page. A request for an object that is not
// among the page's images clears both the id and the mark.
void PageCanvas::_syncImagePulse() {
  const std::optional<LocateRequest> request = params_.tools ? params_.tools->locate.value() : std::nullopt;
  bool here = false;
  if (request)
    for (const PageImage& image : params_.settings.images) here = here || image.id == request->objectId;
  pulseImageId_ = here ? std::optional<QString>(request->objectId) : std::nullopt;
  imagePulse_->setMark(here ? std::optional<int>(request->sequence) : std::nullopt);
}

// The box is worked out anew at each paint, so the pulse follows an image that moves. If the image
// has left the page meanwhile, nothing is drawn.
void PageCanvas::_paintImagePulse(QPainter& p) {
  if (!pulseImageId_ || !imagePulse_->playing()) return;
  for (const PageImage& image : params_.settings.images) {
    if (image.id != *pulseImageId_) continue;
    const QRectF box = PageImagesOverlay::boxPx(image, params_.pageWidth);
    imagePulse_->paint(p, this, box, sketch_images::sketchImageRadius(box.size()));
    return;
  }
}
