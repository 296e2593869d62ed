// The note screen's inline images: adding one (its size read from its
// header before anything is decoded), pinning, unpinning, deleting and
// renaming it, and moving and resizing it over the body's lines.
#include <QBuffer>
#include <QImageReader>
#include <QPointer>
#include <cmath>

#include "base/uncaught.h"
#include "platform/media_store_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "screens/note/note_item_forms.h"
#include "screens/note/note_items.h"
#include "screens/note/note_screen.h"
#include "screens/panes/attachment_pager.h"
#include "screens/sketch/sketch_images.h"
#include "ui/frame_scheduler.h"
#include "ui/popups.h"

// ---- adding and placing images ----

QCoro::Task<> NoteScreen::insertImage(PickedFile file) {
  QPointer<NoteScreen> self(this);
  if (viewOnly()) co_return;
  // The stated size is checked first, so an oversized file is refused before it is read. The bytes
  // actually read are checked again below, as their count may differ.
  if (file.size > kMaxImageBytes) {
    toast(QStringLiteral("That image is larger than 50 MB — please pick a smaller one."));
    co_return;
  }
  const QByteArray bytes = co_await file.readBytes();
  if (!self) co_return;
  if (bytes.size() > kMaxImageBytes) {
    toast(QStringLiteral("That image is larger than 50 MB — please pick a smaller one."));
    co_return;
  }
  // The header gives the size before any pixel is decoded.
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) {
    toast(QStringLiteral("That file could not be read as an image."));
    co_return;
  }
  // The viewer's limits: a picture placed here can be shown there.
  if (size.width() > attachment_pager::kMaxPictureSide || size.height() > attachment_pager::kMaxPictureSide ||
      qint64(size.width()) * size.height() > attachment_pager::kMaxPicturePixels) {
    toast(QStringLiteral("That image is too large to show (%1 × %2 pixels).")
              .arg(size.width())
              .arg(size.height()));
    co_return;
  }
  {
    // A valid header does not prove that the pixels can be read, so the picture is decoded once as
    // a test. The block frees it again before the waits that follow.
    const QImage decoded = reader.read();
    if (decoded.isNull()) {
      toast(QStringLiteral("That file could not be read as an image."));
      co_return;
    }
  }
  const QString id = QStringLiteral("img-") + repo::newId();
  co_await MediaStore::put(id, bytes);
  if (!self) co_return;
  uncaught::launch(Repo::uploadMedia(id, docId_));
  // A type that does not begin with "image/" is replaced by a general one, since the decoding has
  // shown that the file is a picture.
  const QString mime =
      file.mime.startsWith(u"image/", Qt::CaseInsensitive) ? file.mime : QStringLiteral("image/*");
  // The ratio is height over width: 4000 × 3000 pixels give 0.75.
  placeImage(id, bytes.size(), mime, file.name.trimmed(), double(size.height()) / size.width());
}

void NoteScreen::placeImage(const QString& id, std::optional<qint64> len, const QString& mime,
                            const QString& name, double ar) {
  const double h = items_.lineExtent();
  const double w = std::min(items_.contentWidth() - 8, 360.0);
  // Enough whole lines are reserved to hold the picture: 360 wide at a ratio of 0.75 is 270 high,
  // and with lines of 21 that is 12.86, so 13. The tiny subtraction keeps an exact 12 from being
  // rounded up to 13 by floating-point error.
  const int count = std::clamp(int(std::ceil(w * ar / h - 1e-9)), 2, 30);
  int line = pinTargetLine();
  const QString& text = ctrl_.text();
  // A line that has text is left whole, and the image goes below it.
  if (line < NoteLines::lineCount(text) && !NoteLines::lineText(text, line).isEmpty()) ++line;
  NoteImage image;
  image.id = id;
  image.line = line;
  image.lines = count;
  image.ar = std::clamp(ar, 0.05, 8.0);
  image.name = name.isEmpty() ? QStringLiteral("Image") : name;
  image.mime = mime;
  image.len = len;
  lines_.attachmentEdit([&] {
    // The blank lines go in before the image joins the list; its line number is already that of
    // the first new line.
    lines_.insertBlankLines(line, count);
    lines_.images.append(image);
    lines_.imagesDirty = true;
  });
  save();
  items_.held.selected = id;
  attRev_.set(attRev_.value() + 1);
  rebuildPanel();
  items_.queueItemsLayout();
  QPointer<NoteScreen> self(this);
  ui::FrameScheduler::addPostFrameCallback([self, line](qint64) {
    if (self) self->body_->revealOffset(NoteLines::lineStartOffset(self->ctrl_.text(), line));
  });
  // Asks for a frame so that the callback above runs even if nothing else needs painting.
  ui::FrameScheduler::scheduleFrame();
}

QCoro::Task<> NoteScreen::ensureImageLoaded(QString id) {
  if (imageLoadTried_.contains(id)) co_return;
  // The id is marked before the first wait, so a second call returns at once even while the first
  // is still loading. A failed id stays marked until pinImageAtt removes it for a new try.
  imageLoadTried_.insert(id);
  QPointer<NoteScreen> self(this);
  std::optional<QImage> picture = co_await SketchImageCache::load(id);
  if (!picture && Repo::canFetchMedia(id)) {
    const bool fetched = co_await Repo::fetchMedia(id, docId_);
    if (!fetched) co_return;
    picture = co_await SketchImageCache::load(id);
  }
  // The frame is looked up after the waits, because it may have come or gone in the meantime.
  if (picture && self)
    if (NoteImageFrame* frame = self->imageFrame(id)) frame->update();
}

QCoro::Task<> NoteScreen::pinImageAtt(TaskAtt att) {
  QPointer<NoteScreen> self(this);
  if (viewOnly()) co_return;
  if (!SketchImageCache::cached(att.id)) {
    imageLoadTried_.remove(att.id);
    co_await ensureImageLoaded(att.id);
  }
  if (!self) co_return;
  const std::optional<QImage> picture = SketchImageCache::cached(att.id);
  // The width is a divisor below, so a picture without one is refused together with a missing one.
  if (!picture || picture->width() <= 0) {
    toast(QStringLiteral("That image isn't available on this device yet."));
    co_return;
  }
  placeImage(att.id, att.len, att.mime, att.name, double(picture->height()) / picture->width());
  lines_.atts.entries.removeIf([&](const MediaEntry& e) { return TaskCellMedia::idOf(e) == att.id; });
  writeAtts();
  rebuildPanel();
}

void NoteScreen::unpinImage(const QString& id) {
  const int at = lines_.imageIndex(id);
  if (viewOnly() || at < 0) return;
  // A copy is needed, since the image is removed from the list before its lines and fields are
  // used.
  const NoteImage image = lines_.images[at];
  lines_.attachmentEdit([&] {
    lines_.images.removeIf([&](const NoteImage& i) { return i.id == id; });
    lines_.removeReservedLines(image.line, image.ownedLines());
    if (items_.held.selected == id) items_.held.selected.reset();
    lines_.imagesDirty = true;
    TaskAtt att = note_item_forms::fileOf(image);
    // The new entry takes the image's ratio and line count with it.
    att.ar = image.ar;
    att.nl = image.lines;
    lines_.atts.entries.prepend(att);
  });
  // Two writes are needed: save covers the text and the image list, writeAtts the entry that has
  // just been added.
  save();
  writeAtts();
  rebuildPanel();
  items_.queueItemsLayout();
  toast(QStringLiteral("Removed from the text — still in Attachments"));
}

QCoro::Task<> NoteScreen::deleteImage(QString id, bool confirmed) {
  if (viewOnly()) co_return;
  QPointer<NoteScreen> self(this);
  if (!confirmed) {
    const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Remove")};
    const QVariant answer =
        co_await ui::showDialog(this, QStringLiteral("Remove this image?"),
                                QStringLiteral("The image will be removed from the note."), actions);
    // Index 1 is the Remove button. A dialog that closes without an answer returns an invalid
    // value and counts as a refusal.
    if (!self || !answer.isValid() || answer.toInt() != 1) co_return;
  }
  // The position is looked up only after the dialog, as the images may have changed while it was
  // open.
  const int at = lines_.imageIndex(id);
  if (at < 0) co_return;
  const NoteImage image = lines_.images[at];
  lines_.attachmentEdit([&] {
    lines_.images.removeAt(at);
    lines_.removeReservedLines(image.line, image.ownedLines());
    items_.held.selected.reset();
    lines_.imagesDirty = true;
  });
  save();
  attRev_.set(attRev_.value() + 1);
  rebuildPanel();
  items_.queueItemsLayout();
}

void NoteScreen::renameImage(const QString& id, const QString& name) {
  const int at = lines_.imageIndex(id);
  if (viewOnly() || at < 0 || name.trimmed().isEmpty()) return;
  lines_.images[at].name = name.trimmed();
  lines_.imagesDirty = true;
  save();
  attRev_.set(attRev_.value() + 1);
  rebuildPanel();
}

// ---- moving and resizing images ----

void NoteScreen::dropImage(const QString& id) {
  const int at = lines_.imageIndex(id);
  std::optional<int> target;
  if (at >= 0) {
    const NoteImage& image = lines_.images[at];
    target = items_.dropGap(image.line, image.lines, items_.frameHeight(image, false), items_.held.imageDy,
                            lineTopY(image.line) + items_.held.imageDy);
  }
  items_.held.image.reset();
  items_.held.imageDy = 0;
  if (target && at >= 0) {
    int t = *target;
    lines_.attachmentEdit([&] {
      // The image leaves the list while its old lines are removed and new ones inserted, then
      // returns with its new line number.
      NoteImage image = lines_.images.takeAt(at);
      const int a = image.line, b = image.lines;
      const int removed = lines_.removeReservedLines(a, b);
      if (a + b < t) t = std::max(0, t - removed);
      // This comes after the shift, because the gap must be checked against the text as it stands
      // without the image's old lines.
      t = lines_.snapOutOfBlocks(t);
      lines_.insertBlankLines(t, b);
      image.line = t;
      lines_.images.append(image);
      lines_.imagesDirty = true;
    });
    save();
  }
  items_.layoutItems();
  items_.queueItemsLayout();
}

void NoteScreen::resizeStart(const QString& id) {
  const int at = lines_.imageIndex(id);
  if (at < 0) return;
  // No undo snapshot exists yet. One is taken when the number of lines first changes, so a drag
  // that changes no lines leaves no step behind.
  lines_.resizeSnapped = false;
  lines_.attEditing = true;
  items_.held.resizeH = items_.frameHeight(lines_.images[at], false);
}

void NoteScreen::resizeUpdate(const QString& id, double delta) {
  const int at = lines_.imageIndex(id);
  if (at < 0 || !items_.held.resizeH) return;
  const double lh = items_.lineExtent();
  NoteImage& image = lines_.images[at];
  // The height is limited by 40 lines and by the content width. The outer max keeps this limit
  // from falling below two lines, since std::clamp needs its lower bound not to exceed the upper.
  const double hMax = std::max(2 * lh, std::min(40 * lh, (items_.contentWidth() - 8) * image.ar));
  items_.held.resizeH = std::clamp(*items_.held.resizeH + delta, 2 * lh, hMax);
  // Four pixels are added to the height: 100 pixels with lines of 21 give 104 / 21 = 4.95, so 5
  // lines.
  const int n =
      std::clamp(int(std::ceil((*items_.held.resizeH + 4) / items_.realLineH(image) - 1e-9)), 2, 40);
  // During the drag, lines are only ever added; resizeEnd takes out those no longer needed.
  if (n > image.lines) {
    lines_.ensureResizeSnapshot();
    const int line = image.line, grow = n - image.lines;
    lines_.insertBlankLines(line + image.lines, grow);
    // The index is looked up afresh after the insertion, which works on the same note data.
    const int now = lines_.imageIndex(id);
    lines_.images[now].lines = n;
    lines_.imagesDirty = true;
    save();
  }
  items_.layoutItems();
}

void NoteScreen::resizeEnd(const QString& id) {
  const int at = lines_.imageIndex(id);
  if (at < 0) {
    resizeCancel();
    return;
  }
  const double lineH = items_.realLineH(lines_.images[at]);
  // Without a held height, the current lines give it: 5 lines of 21 make 105, and (105 + 4) / 21
  // rounds up to 6, so nothing is removed below.
  const double h = items_.held.resizeH.value_or(lines_.images[at].lines * lineH);
  const int n = std::clamp(int(std::ceil((h + 4) / lineH - 1e-9)), 2, 40);
  items_.held.resizeH.reset();
  if (n < lines_.images[at].lines) {
    lines_.ensureResizeSnapshot();
    const NoteImage image = lines_.images[at];
    const int removed = lines_.removeReservedLines(image.line + n, image.lines - n);
    // The count drops by the number of lines really removed, which may be less than asked for.
    lines_.images[lines_.imageIndex(id)].lines -= removed;
  }
  lines_.attEditing = false;
  if (lines_.resizeSnapped) {
    // The resize changed the text itself. Clearing this flag keeps those changes from counting as
    // later typing, so that undo still takes back the resize first.
    lines_.textEditedSinceAtt = false;
    lines_.imagesDirty = true;
    save();
  }
  items_.layoutItems();
  items_.queueItemsLayout();
}

void NoteScreen::resizeCancel() {
  items_.held.resizeH.reset();
  lines_.attEditing = false;
  // If a snapshot was taken, it is the newest undo entry. It is taken off the stack and restored,
  // so a cancelled resize leaves no step; without one, dropping the held height is enough.
  if (lines_.resizeSnapped && !lines_.attUndo.empty()) {
    const NoteState before = lines_.attUndo.back();
    lines_.attUndo.pop_back();
    lines_.restore(before);
  }
  items_.layoutItems();
}
