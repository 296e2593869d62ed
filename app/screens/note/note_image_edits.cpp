// The note screen's inline images: adding one (its size read from its
// header before anything is decoded), pinning, unpinning, deleting and
// renaming it, and moving and resizing it over the body's lines.
#include "screens/note/note_image_edits.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>
#include <cmath>

#include "base/uncaught.h"
#include "editor/text_editor.h"
#include "platform/media_store_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "screens/note/note_attachments.h"
#include "screens/note/note_attachments_panel.h"
#include "screens/note/note_context.h"
#include "screens/note/note_document.h"
#include "screens/note/note_item_forms.h"
#include "screens/note/note_item_layout.h"
#include "screens/note/note_items.h"
#include "screens/panes/attachments/attachment_pager.h"
#include "sketch_model/page_image_cache.h"
#include "ui/frame_scheduler.h"
#include "ui/popups.h"
#include "ui/view.h"

// The size is checked as the file gives it, before anything is read, and again on the bytes that
// arrived. The screen can close during a wait, so `self` is tested after each one before `c_` is
// used again.
QCoro::Task<> NoteImageEdits::insertImage(PickedFile file) {
  QPointer<QWidget> self(c_.screen);
  if (c_.viewOnly()) co_return;
  if (file.size > kMaxImageBytes) {
    c_.toast(QStringLiteral("That image is larger than 50 MB — please pick a smaller one."));
    co_return;
  }
  const QByteArray bytes = co_await file.readBytes();
  if (!self) co_return;
  if (bytes.size() > kMaxImageBytes) {
    c_.toast(QStringLiteral("That image is larger than 50 MB — please pick a smaller one."));
    co_return;
  }
  // The header gives the size before any pixel is decoded.
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  // An empty size is refused too, so the height / width at the end never divides by zero.
  if (!size.isValid() || size.isEmpty()) {
    c_.toast(QStringLiteral("That file could not be read as an image."));
    co_return;
  }
  // The viewer's limits: a picture placed here can be shown there.
  if (size.width() > attachment_pager::kMaxPictureSide || size.height() > attachment_pager::kMaxPictureSide ||
      qint64(size.width()) * size.height() > attachment_pager::kMaxPicturePixels) {
    c_.toast(QStringLiteral("That image is too large to show (%1 × %2 pixels).")
                 .arg(size.width())
                 .arg(size.height()));
    co_return;
  }
  {
    // A whole decode shows that the pixels can be read, not just the header. The block frees the
    // picture before the waits below.
    const QImage decoded = reader.read();
    if (decoded.isNull()) {
      c_.toast(QStringLiteral("That file could not be read as an image."));
      co_return;
    }
  }
  const QString id = QStringLiteral("img-") + repo::newId();
  // The bytes are stored under the new id before the note gets an image that names it. The upload
  // runs on its own; placing the image does not wait for it.
  co_await MediaStore::put(id, bytes);
  if (!self) co_return;
  uncaught::launch(Repo::uploadMedia(id, c_.docId));
  const QString mime =
      file.mime.startsWith(u"image/", Qt::CaseInsensitive) ? file.mime : QStringLiteral("image/*");
  placeImage(id, bytes.size(), mime, file.name.trimmed(), double(size.height()) / size.width());
}

void NoteImageEdits::placeImage(const QString& id, std::optional<qint64> len, const QString& mime,
                                const QString& name, double ar) {
  const double h = c_.items->lineExtent();
  const double w = std::min(c_.items->contentWidth() - 8, 360.0);
  // Enough lines to hold the picture at its shown width: with w 360, ar 0.75 and lines of 24, 270
  // / 24 = 11.25 gives 12. The 1e-9 keeps an exact quotient such as 10 from becoming 11 over a
  // floating-point remainder.
  const int count = std::clamp(int(std::ceil(w * ar / h - 1e-9)), 2, 30);
  int line = c_.atts->pinTargetLine();
  const QString& text = c_.ctrl.text();
  // A line with text stays above the picture, which goes in under it; an empty line, or one past
  // the end, is taken as it is.
  if (line < NoteLines::lineCount(text) && !NoteLines::lineText(text, line).isEmpty()) ++line;
  NoteImage image;
  image.id = id;
  image.line = line;
  image.lines = count;
  image.ar = std::clamp(ar, 0.05, 8.0);
  image.name = name.isEmpty() ? QStringLiteral("Image") : name;
  image.mime = mime;
  image.len = len;
  c_.lines.attachmentEdit([&] {
    c_.lines.insertBlankLines(line, count);
    c_.lines.images.append(image);
    c_.lines.imagesDirty = true;
  });
  c_.document->save();
  c_.items->held.selected = id;
  c_.attsChanged();
  c_.panel->rebuild();
  c_.items->queueItemsLayout();
  QPointer<QWidget> self(c_.screen);
  // Scrolling waits until a frame has passed since the text grew. The offset is worked out from
  // the text as it is then, and not at all if the screen has gone.
  ui::FrameScheduler::addPostFrameCallback([this, self, line](qint64) {
    if (self) c_.body->revealOffset(NoteLines::lineStartOffset(c_.ctrl.text(), line));
  });
  ui::FrameScheduler::scheduleFrame();
}

QCoro::Task<> NoteImageEdits::ensureImageLoaded(QString id) {
  // The id is marked before the first wait, so a second call during the load returns at once. The
  // mark stays when the fetch fails; pinImageAtt takes it off to try again.
  if (imageLoadTried_.contains(id)) co_return;
  imageLoadTried_.insert(id);
  QPointer<QWidget> self(c_.screen);
  std::optional<QImage> picture = co_await SketchImageCache::load(id);
  if (!picture && Repo::canFetchMedia(id)) {
    const bool fetched = co_await Repo::fetchMedia(id, c_.docId);
    if (!fetched) co_return;
    picture = co_await SketchImageCache::load(id);
  }
  if (picture && self)
    if (NoteImageFrame* frame = c_.items->imageFrame(id)) frame->update();
}

QCoro::Task<> NoteImageEdits::pinImageAtt(TaskAtt att) {
  QPointer<QWidget> self(c_.screen);
  if (c_.viewOnly()) co_return;
  // A mark left by an earlier try would make ensureImageLoaded return at once, so it is removed
  // first. That call hands back no picture, so the cache is asked again for the result.
  if (!SketchImageCache::cached(att.id)) {
    imageLoadTried_.remove(att.id);
    co_await ensureImageLoaded(att.id);
  }
  if (!self) co_return;
  const std::optional<QImage> picture = SketchImageCache::cached(att.id);
  if (!picture || picture->width() <= 0) {
    c_.toast(QStringLiteral("That image isn't available on this device yet."));
    co_return;
  }
  placeImage(att.id, att.len, att.mime, att.name, double(picture->height()) / picture->width());
  c_.lines.atts.entries.removeIf([&](const MediaEntry& e) { return TaskCellMedia::idOf(e) == att.id; });
  c_.document->writeAtts();
  c_.panel->rebuild();
}

void NoteImageEdits::unpinImage(const QString& id) {
  const int at = c_.lines.imageIndex(id);
  if (c_.viewOnly() || at < 0) return;
  // A copy, as the list element is gone before its line and line count are used.
  const NoteImage image = c_.lines.images[at];
  c_.lines.attachmentEdit([&] {
    c_.lines.images.removeIf([&](const NoteImage& i) { return i.id == id; });
    c_.lines.removeReservedLines(image.line, image.ownedLines());
    if (c_.items->held.selected == id) c_.items->held.selected.reset();
    c_.lines.imagesDirty = true;
    TaskAtt att = note_item_forms::fileOf(image);
    att.ar = image.ar;
    att.nl = image.lines;
    c_.lines.atts.entries.prepend(att);
  });
  c_.document->save();
  c_.document->writeAtts();
  c_.panel->rebuild();
  c_.items->queueItemsLayout();
  c_.toast(QStringLiteral("Removed from the text — still in Attachments"));
}

QCoro::Task<> NoteImageEdits::deleteImage(QString id, bool confirmed) {
  if (c_.viewOnly()) co_return;
  QPointer<QWidget> self(c_.screen);
  if (!confirmed) {
    const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Remove")};
    const QVariant answer =
        co_await ui::showDialog(c_.screen, QStringLiteral("Remove this image?"),
                                QStringLiteral("The image will be removed from the note."), actions);
    // A dialog closed without an answer counts as Cancel; 1 is the place of Remove in the actions.
    if (!self || !answer.isValid() || answer.toInt() != 1) co_return;
  }
  // Looked up only now: the list can have changed while the dialog was open, and an index from
  // before could name another image.
  const int at = c_.lines.imageIndex(id);
  if (at < 0) co_return;
  const NoteImage image = c_.lines.images[at];
  c_.lines.attachmentEdit([&] {
    c_.lines.images.removeAt(at);
    c_.lines.removeReservedLines(image.line, image.ownedLines());
    c_.items->held.selected.reset();
    c_.lines.imagesDirty = true;
  });
  c_.document->save();
  c_.attsChanged();
  c_.panel->rebuild();
  c_.items->queueItemsLayout();
}

void NoteImageEdits::renameImage(const QString& id, const QString& name) {
  const int at = c_.lines.imageIndex(id);
  if (c_.viewOnly() || at < 0 || name.trimmed().isEmpty()) return;
  c_.lines.images[at].name = name.trimmed();
  c_.lines.imagesDirty = true;
  c_.document->save();
  c_.attsChanged();
  c_.panel->rebuild();
}

void NoteImageEdits::dropImage(const QString& id) {
  const int at = c_.lines.imageIndex(id);
  std::optional<int> target;
  if (at >= 0) {
    const NoteImage& image = c_.lines.images[at];
    // The gap is worked out while held.imageDy still has the drag, before the reset below. None
    // means the image was let go over its own lines, and then nothing moves.
    target =
        c_.items->dropGap(image.line, image.lines, c_.items->frameHeight(image, false),
                          c_.items->held.imageDy, c_.items->lineTopY(image.line) + c_.items->held.imageDy);
  }
  c_.items->held.image.reset();
  c_.items->held.imageDy = 0;
  if (target && at >= 0) {
    int t = *target;
    c_.lines.attachmentEdit([&] {
      NoteImage image = c_.lines.images.takeAt(at);
      const int a = image.line, b = image.lines;
      const int removed = c_.lines.removeReservedLines(a, b);
      if (a + b < t) t = std::max(0, t - removed);
      t = c_.lines.snapOutOfBlocks(t);
      c_.lines.insertBlankLines(t, b);
      image.line = t;
      c_.lines.images.append(image);
      c_.lines.imagesDirty = true;
    });
    c_.document->save();
  }
  c_.items->layoutItems();
  c_.items->queueItemsLayout();
}

void NoteImageEdits::resizeStart(const QString& id) {
  const int at = c_.lines.imageIndex(id);
  if (at < 0) return;
  // No snapshot yet in this drag: resizeEnd saves, and resizeCancel restores, only once one has
  // been taken.
  c_.lines.resizeSnapped = false;
  c_.lines.attEditing = true;
  c_.items->held.resizeH = c_.items->frameHeight(c_.lines.images[at], false);
}

void NoteImageEdits::resizeUpdate(const QString& id, double delta) {
  const int at = c_.lines.imageIndex(id);
  if (at < 0 || !c_.items->held.resizeH) return;
  const double lh = c_.items->lineExtent();
  NoteImage& image = c_.lines.images[at];
  // At most 40 lines or the height at full width, whichever is less, but never under 2 lines,
  // which keeps the bounds of the clamp below in order. Lines of 24, a content width of 328 and ar
  // 0.75 give min(960, 240) = 240.
  const double hMax = std::max(2 * lh, std::min(40 * lh, (c_.items->contentWidth() - 8) * image.ar));
  c_.items->held.resizeH = std::clamp(*c_.items->held.resizeH + delta, 2 * lh, hMax);
  const int n =
      std::clamp(int(std::ceil((*c_.items->held.resizeH + 4) / c_.items->realLineH(image) - 1e-9)), 2, 40);
  // During the drag lines are only added; spare ones go in resizeEnd. The image is looked up again
  // after the insertion, not used through the earlier reference.
  if (n > image.lines) {
    c_.lines.ensureResizeSnapshot();
    const int line = image.line, grow = n - image.lines;
    c_.lines.insertBlankLines(line + image.lines, grow);
    const int now = c_.lines.imageIndex(id);
    c_.lines.images[now].lines = n;
    c_.lines.imagesDirty = true;
    c_.document->save();
  }
  c_.items->layoutItems();
}

void NoteImageEdits::resizeEnd(const QString& id) {
  const int at = c_.lines.imageIndex(id);
  if (at < 0) {
    resizeCancel();
    return;
  }
  const double lineH = c_.items->realLineH(c_.lines.images[at]);
  const double h = c_.items->held.resizeH.value_or(c_.lines.images[at].lines * lineH);
  // The 4 is the gap frameHeight leaves out of the block: a height of 100 on lines of 24 needs 104
  // / 24, so 5 lines.
  const int n = std::clamp(int(std::ceil((h + 4) / lineH - 1e-9)), 2, 40);
  c_.items->held.resizeH.reset();
  if (n < c_.lines.images[at].lines) {
    c_.lines.ensureResizeSnapshot();
    const NoteImage image = c_.lines.images[at];
    const int removed = c_.lines.removeReservedLines(image.line + n, image.lines - n);
    // Lowered by the count that was removed, not the count asked for, so that lines that stayed
    // are still the image's own.
    c_.lines.images[c_.lines.imageIndex(id)].lines -= removed;
  }
  c_.lines.attEditing = false;
  if (c_.lines.resizeSnapped) {
    c_.lines.textEditedSinceAtt = false;
    c_.lines.imagesDirty = true;
    c_.document->save();
  }
  c_.items->layoutItems();
  c_.items->queueItemsLayout();
}

void NoteImageEdits::resizeCancel() {
  // The held height goes first, so the layout at the end sizes the image by its lines again. The
  // state is copied before pop_back destroys it.
  c_.items->held.resizeH.reset();
  c_.lines.attEditing = false;
  if (c_.lines.resizeSnapped && !c_.lines.attUndo.empty()) {
    const NoteState before = c_.lines.attUndo.back();
    c_.lines.attUndo.pop_back();
    c_.lines.restore(before);
  }
  c_.items->layoutItems();
}
