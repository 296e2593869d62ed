/*
 * Ties a tile's widget to the cover store. The view holds one watch on its document, and each new
 * cover value triggers a repaint that reads the cover afresh. Placement, showing and painting all
 * report the needed width to the store, which may then draw a wider cover. Painting picks a halved
 * copy of the cover near the shown size and falls back to the paper colour. The free functions
 * work out that colour and level, and start covers for nearby items.
 */
#include "sketch_covers/sketch_preview.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

#include "base/doc_kinds.h"
#include "ink/ink.h"
#include "repo/doc_preview.h"
#include "sketch_model/sketch_model.h"

SketchPagePreview::Fields SketchPagePreview::Fields::of(const DocPreview& preview) {
  return Fields{preview.summary.id, preview.sketchSettings, preview.sketchPaper, preview.strokes,
                preview.sketchText};
}

SketchPagePreview::SketchPagePreview(Fields fields, QWidget* parent)
    : ui::View(parent), fields_(std::move(fields)) {
  _watch();
}

// The listener goes first: unwatching may drop the store's last hold on the value that cover_
// points to.
SketchPagePreview::~SketchPagePreview() {
  coverSub_.cancel();
  SketchThumbStore::unwatch(fields_.docId);
}

void SketchPagePreview::_watch() {
  paper_ = sketch_preview::_paperOf(fields_.sketchSettings, fields_.sketchPaper);
  // Values go in by position, and CoverSource takes paper before settings, the reverse of Fields.
  const CoverSource source{fields_.sketchPaper, fields_.sketchSettings, fields_.strokes, fields_.text};
  cover_ = &SketchThumbStore::watch(fields_.docId, source);
  coverSub_ = cover_->listen([this](const std::optional<SketchCover>&) { update(); });
  update();
}

void SketchPagePreview::setFields(Fields fields) {
  if (fields.docId == fields_.docId) {
    // Compared before the move below overwrites the old values. New strokes or text alone cause no
    // repaint here; a redrawn cover arrives through the listener.
    const bool paperChanged =
        fields.sketchSettings != fields_.sketchSettings || fields.sketchPaper != fields_.sketchPaper;
    fields_ = std::move(fields);
    if (paperChanged) {
      paper_ = sketch_preview::_paperOf(fields_.sketchSettings, fields_.sketchPaper);
      update();
    }
    return;
  }
  coverSub_.cancel();
  SketchThumbStore::unwatch(fields_.docId);
  fields_ = std::move(fields);
  // An invalid size equals no real box, so the new document's width is told even when the tile
  // keeps its size.
  askedBox_ = {};
  _watch();
  askShownWidth();
}

// The store draws the cover as wide as this view shows it; asked again when the size or the screen's
// scale changes.
void SketchPagePreview::askWidth(QSizeF box, double ratio) {
  if (box == askedBox_ && ratio == askedRatio_) return;
  askedBox_ = box;
  askedRatio_ = ratio;
  const PageSettings page = PageSettings::fromJson(fields_.sketchSettings, fields_.sketchPaper);
  SketchThumbStore::showAt(fields_.docId, sketch_cover::widthToCover(page, box, ratio));
}

// Told once it is placed and shown, before its first paint, so that a cover started meanwhile is drawn at
// this width. A tile is often placed more than once in a turn (shown at one size, then laid out at
// another), so the ask waits for the turn's end and takes the size then.
void SketchPagePreview::resizeEvent(QResizeEvent*) { askShownWidth(); }
void SketchPagePreview::showEvent(QShowEvent*) { askShownWidth(); }

void SketchPagePreview::askShownWidth() {
  if (asking_) return;
  asking_ = true;
  // Queued with this view as context, so the call is dropped if the view is destroyed first. The
  // flag folds several events into one ask.
  QMetaObject::invokeMethod(
      this,
      [this] {
        asking_ = false;
        if (isVisible()) askWidth(QSizeF(size()), devicePixelRatioF());
      },
      Qt::QueuedConnection);
}

void SketchPagePreview::setCornerRadius(double radius) {
  radius_ = radius;
  update();
}

std::optional<QImage> SketchPagePreview::cover() const {
  if (!cover_ || !cover_->value()) return std::nullopt;
  return cover_->value()->image;
}

void SketchPagePreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  if (radius_ > 0) {
    QPainterPath corners;
    corners.addRoundedRect(box, radius_, radius_);
    p.setClipPath(corners);
  }
  const double ratio = devicePixelRatioF();
  // Also catches a changed pixel ratio that came without a resize; an unchanged box and ratio
  // return at once.
  askWidth(box.size(), ratio);
  const std::optional<QImage> image = cover();
  if (!image || image->isNull()) {
    p.fillRect(box, paper_);
    return;
  }
  const int n = sketch_preview::_halvings(image->size(), box.size(), ratio);
  const QImage level = SketchThumbStore::reduced(fields_.docId, *image, n);
  // Covers the box, the overflow cut off below and on both sides.
  const double scale = std::max(box.width() / image->width(), box.height() / image->height());
  const QSizeF shown(image->width() * scale, image->height() * scale);
  // Placed from the full image's size, so rounding in the halved level does not shift it. A
  // 400×400 cover in a 200×300 box is scaled by 0.75 to 300×300 and starts at -50.
  const QRectF target(box.left() + (box.width() - shown.width()) / 2, box.top(), shown.width(),
                      shown.height());
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, level);
}

namespace sketch_preview {

QColor _paperOf(const std::optional<QString>& settings, const QString& paper) {
  const PageSettings page = PageSettings::fromJson(settings, paper);
  return page.bg ? ink::colorOf(*page.bg) : QColor::fromRgba(kDefaultPaper);
}

int _halvings(QSize image, QSizeF box, double devicePixelRatio) {
  if (!std::isfinite(box.width()) || !std::isfinite(box.height())) return 0;
  if (image.width() <= 0 || image.height() <= 0) return 0;
  const double scale = std::max(box.width() / image.width(), box.height() / image.height());
  // For a 1536×1536 image in a 200×100 box at ratio 2, 400 pixels are needed: 768 suffices, 384
  // does not, so the result is 1.
  const double needed = image.width() * scale * devicePixelRatio;
  int n = 0;
  while (n < 4 && (image.width() >> (n + 1)) >= needed) ++n;
  return n;
}

void prefetchSketchCovers(const QList<DocPreview>& items, int index) {
  const auto prefetch = [](const DocPreview& item) {
    SketchThumbStore::prefetch(item.summary.id, CoverSource::of(item));
  };
  const int last = std::min(int(items.size()) - 1, index + kPrefetchReach);
  for (int i = std::max(0, index - kPrefetchReach); i <= last; ++i) {
    const DocPreview& item = items[i];
    if (item.summary.kind == doc_kinds::kSketchpad) {
      prefetch(item);
    } else if (item.summary.kind == doc_kinds::kFolder) {
      // The limit counts children of every kind, so other documents among the first four use up
      // places.
      const int children = std::min(int(item.childPreviews.size()), kPrefetchFolderChildren);
      for (int c = 0; c < children; ++c)
        if (item.childPreviews[c].summary.kind == doc_kinds::kSketchpad) prefetch(item.childPreviews[c]);
    }
  }
}

}  // namespace sketch_preview
