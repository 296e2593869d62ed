// The note screen's inline images, pinned chips and attachments: their
// reads and writes, the views over the body's reserved lines and what the
// user does with them.
#include <QBuffer>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextEdit>
#include <cmath>

#include "audio/audio_tools_io.h"
#include "audio/recording_center.h"
#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "kit/selection_bar.h"
#include "platform/media_store_io.h"
#include "repo/repo.h"
#include "screens/note/note_items.h"
#include "screens/note/note_screen.h"
#include "screens/panes/attachment_controls.h"
#include "screens/panes/attachment_pager.h"
#include "screens/panes/attachments_window.h"
#include "screens/panes/doc_chrome.h"
#include "screens/panes/recording_badge.h"
#include "screens/panes/recording_controls.h"
#include "screens/panes/sketch_audio.h"
#include "screens/panes/sketch_audio_views.h"
#include "screens/sketch/sketch_images.h"
#include "ui/frame_scheduler.h"
#include "ui/popups.h"
#include "ui/theme.h"

namespace {

constexpr double kSide = 12;  // the text column's left edge in the body

// Qt repaints a raised widget's whole rect even when nothing covered it, so an
// item laid out on every keystroke is raised only above a later sibling that
// overlaps it; the stacking that shows is the same.
void raiseIfCovered(QWidget* w) {
  const QObjectList& siblings = w->parentWidget()->children();
  for (qsizetype k = siblings.indexOf(w) + 1; k < siblings.size(); ++k) {
    const auto* other = qobject_cast<const QWidget*>(siblings[k]);
    if (other && other->isVisible() && other->geometry().intersects(w->geometry())) {
      w->raise();
      return;
    }
  }
}

QString clockOf(qint64 ms) {
  const qint64 s = std::max<qint64>(0, ms / 1000);
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QCoro::Task<> done() { co_return; }

// Two 40 px buttons side by side.
class PairRow : public QWidget {
 public:
  PairRow() { setFixedSize(80, 40); }
  QSize sizeHint() const override { return {80, 40}; }
};

QCoro::Task<QByteArray> bytesOf(QByteArray bytes) { co_return bytes; }

// A file already in memory, as a picked one.
PickedFile pickedOf(const audio_tools_io::DeviceFile& file) {
  PickedFile picked;
  picked.name = file.name;
  picked.mime = file.mime;
  picked.size = file.bytes.size();
  const QByteArray bytes = file.bytes;
  picked.readBytes = [bytes] { return bytesOf(bytes); };
  return picked;
}

TaskAtt fileOf(const NoteImage& image) {
  TaskAtt att;
  att.id = image.id;
  att.name = image.name;
  att.mime = image.mime;
  att.len = image.len;
  return att;
}

}  // namespace

// ---- reads and writes ----

QCoro::Task<> NoteScreen::loadItems(bool reload) {
  QPointer<NoteScreen> self(this);
  const QString id = docId_;
  const QString images = co_await Repo::noteProp(id, QStringLiteral("images"));
  const QString recordings = co_await Repo::noteRecordings(id);
  const QString atts = co_await Repo::noteProp(id, QStringLiteral("atts"));
  const QString attLines = co_await Repo::noteProp(id, QStringLiteral("attLines"));
  if (!self) co_return;
  if (!reload || !lines_.imagesDirty) lines_.images = NoteImage::parseList(images);
  if (!reload || !lines_.recsDirty) {
    SketchRecordings read = SketchRecordings::parseList(recordings);
    lines_.recordings = read.items;
    recordingsUnread_ = read.unreadText;
    lines_.attLines = AttLines::parse(attLines);
  }
  lines_.atts = TaskCellMedia::parse(atts);
  if (!attOrder_) {
    attOrder_ = std::make_unique<AttachmentOrder>(docId_);
    uncaught::launch(attOrder_->load(viewOnly()));
  }
  if (!reload) {
    if (!viewOnly()) {
      if (lines_.unwrapImages()) {
        save();
        toast(QStringLiteral("Text doesn't wrap around images here — they now sit on their own lines."));
      }
      lines_.keepAttachmentLinesBlank();
    }
    lines_.resetHistory();
  }
  attRev_.set(attRev_.value() + 1);
  rebuildPanel();
  queueItemsLayout();
}

void NoteScreen::writeItems() {
  if (viewOnly()) return;
  if (lines_.imagesDirty) {
    lines_.imagesDirty = false;
    uncaught::launch(
        Repo::noteSetProp(docId_, QStringLiteral("images"), NoteImage::encodeList(lines_.images)));
  }
  if (lines_.recsDirty) {
    lines_.recsDirty = false;
    SketchRecordings list{lines_.recordings, recordingsUnread_};
    uncaught::launch(Repo::noteSetRecordings(docId_, list.encodeList()));
    uncaught::launch(Repo::noteSetProp(docId_, QStringLiteral("attLines"), lines_.attLines.encode()));
  }
}

void NoteScreen::writeAtts() {
  if (viewOnly()) return;
  uncaught::launch(Repo::noteSetProp(docId_, QStringLiteral("atts"), TaskCellMedia::encode(lines_.atts)));
  attRev_.set(attRev_.value() + 1);
}

// ---- line geometry ----

double NoteScreen::lineExtent() const { return editor_->lineExtent(); }

double NoteScreen::contentWidth() const { return editor_->width() > 24 ? editor_->width() - 24 : 320; }

int NoteScreen::lineStart(int line) const {
  const std::vector<int>& starts = lines_.currentStarts();
  if (line <= 0) return 0;
  return line < int(starts.size()) ? starts[size_t(line)] : int(ctrl_.text().size());
}

double NoteScreen::lineTopY(int line) const {
  const int start = lineStart(line);
  if (const std::optional<double> top = body_->topOfOffset(start)) return *top;
  // The editor cannot tell yet: the estimate is checked again after the coming frames.
  geomPending_ = true;
  return padTop_ + std::clamp(line, 0, lineCount() - 1) * lineExtent();
}

double NoteScreen::blockHeight(int first, int count) const {
  const double h = lineExtent();
  if (first + count >= lineCount()) return count * h;
  const double d = lineTopY(first + count) - lineTopY(first);
  return d > 0 ? d : count * h;
}

int NoteScreen::lineAtContentY(double y) const {
  int lo = 0, hi = lineCount() - 1;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    const std::optional<double> t = body_->topOfOffset(lineStart(mid));
    if (!t) return std::clamp(int(std::max(0.0, y - padTop_) / lineExtent()), 0, hi);
    if (y < *t || std::isnan(*t))
      hi = mid - 1;
    else
      lo = mid;
  }
  return lo;
}

int NoteScreen::pinTargetLine() const {
  const int caret = lines_.caretLine();
  const double viewportH = editor_->field()->viewport()->height();
  if (viewportH <= 0) return caret;
  const double scroll = editor_->scrollOffset();
  const double top = scroll + padTop_;
  const ui::TextSelection sel = ctrl_.value().selection;
  const double caretTop = lineTopY(caret);
  if (sel.base >= 0 && sel.extent >= 0 && top <= caretTop &&
      caretTop < scroll + viewportH - doc_header::docFooterExtent(this) - 8)
    return caret;
  return lineAtContentY(top + 8);
}

// ---- the caret and the body's changes ----

void NoteScreen::caretCheck(int previousLine) {
  if (caretCheckQueued_) return;
  caretCheckQueued_ = true;
  QPointer<NoteScreen> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, previousLine] {
        if (!self) return;
        self->caretCheckQueued_ = false;
        if (!self->bodyFocused_ || self->viewOnly() || self->ctrl_.value().composing.isValid()) return;
        self->lines_.caretOutOfAttachments(previousLine);
      },
      Qt::QueuedConnection);
}

void NoteScreen::queueItemsLayout() {
  if (itemsQueued_) return;
  itemsQueued_ = true;
  QPointer<NoteScreen> self(this);
  ui::FrameScheduler::addPostFrameCallback([self](qint64) {
    if (!self) return;
    self->itemsQueued_ = false;
    self->layoutItems();
  });
  ui::FrameScheduler::scheduleFrame();
}

// ---- the views over the body ----

double NoteScreen::frameHeight(const NoteImage& image, bool live) const {
  const double lh = lineExtent();
  const double target = live && resizeH_ && selectedImage_ == image.id
                            ? *resizeH_
                            : std::max(lh, blockHeight(image.line, image.lines) - 4);
  const double w = std::min(contentWidth() - 8, target / image.ar);
  return image.ar * w;
}

void NoteScreen::layoutItems() {
  if (!loaded_) return;
  const double scroll = editor_->scrollOffset();
  const double viewportH = editor_->field()->viewport()->height();
  layoutImages(scroll, viewportH);
  layoutChips(scroll, viewportH);
  layoutDropBar(scroll);
  layoutSelection(scroll, viewportH);
  attGeom_ = measureAttGeom();
  queueGeomCheck();
}

std::vector<double> NoteScreen::measureAttGeom() const {
  geomPending_ = false;
  std::vector<double> out;
  // The items laid out near the viewport; the others are placed when scrolled to.
  for (const NoteImage& image : lines_.images) {
    const NoteImageFrame* frame = frames_.value(image.id);
    if (!frame || !frame->isVisible()) continue;
    out.push_back(lineTopY(image.line));
    out.push_back(blockHeight(image.line, std::max(image.ownedLines(), 1)));
  }
  for (const NotePin& pin : lines_.pins()) {
    const NotePinChip* chip = pin.line ? chips_.value(pin.id) : nullptr;
    if (!chip || !chip->isVisible()) continue;
    out.push_back(lineTopY(*pin.line));
    out.push_back(blockHeight(*pin.line, 1));
  }
  return out;
}

void NoteScreen::checkAttGeom() {
  if (!loaded_ || (!lines_.hasChips() && lines_.images.isEmpty())) return;
  if (dragImage_ || dragPinId_ || resizeH_) return;
  const std::vector<double> now = measureAttGeom();
  bool changed = now.size() != attGeom_.size();
  for (size_t i = 0; !changed && i < now.size(); ++i) changed = std::abs(now[i] - attGeom_[i]) > 0.5;
  if (changed) {
    geomRetries_ = 0;
    layoutItems();
    return;
  }
  if (geomPending_ && geomRetries_ < kMaxGeomRetries) {
    ++geomRetries_;
    queueGeomCheck();
    ui::FrameScheduler::scheduleFrame();
  }
}

void NoteScreen::queueGeomCheck() {
  if (geomCheckQueued_ || (!lines_.hasChips() && lines_.images.isEmpty())) return;
  geomCheckQueued_ = true;
  QPointer<NoteScreen> self(this);
  ui::FrameScheduler::addPostFrameCallback([self](qint64) {
    if (!self) return;
    self->geomCheckQueued_ = false;
    self->checkAttGeom();
  });
}

void NoteScreen::layoutImages(double scroll, double viewportH) {
  QWidget* viewport = editor_->field()->viewport();
  QSet<QString> seen;
  // Frames are placed from one viewport above to two below; the lines in reach are found once, so
  // that a keystroke measures only the images near it.
  const int firstNear = lineAtContentY(scroll - viewportH - 40) - 1;
  const int lastNear = lineAtContentY(scroll + 2 * viewportH + 40) + 1;
  for (const NoteImage& image : QList<NoteImage>(lines_.images)) {
    seen.insert(image.id);
    NoteImageFrame*& frame = frames_[image.id];
    if (!frame) {
      const QString id = image.id;
      frame = new NoteImageFrame(id, viewport);
      frame->onNeedPicture = [this, id] { uncaught::launch(ensureImageLoaded(id)); };
      frame->gestures.onTap = [this, id] { _previewImage(id, false); };
      const bool editable = !viewOnly();
      if (editable) {
        frame->gestures.onHoldStart = [this, id] {
          selectedImage_ = id;
          dragImage_ = id;
          imageDragDy_ = 0;
          dragScrolled_ = 0;
          layoutItems();
        };
        frame->gestures.onDragStart = [this, id] {
          if (selectedImage_ != id) return false;
          dragImage_ = id;
          imageDragDy_ = 0;
          dragScrolled_ = 0;
          return true;
        };
        frame->gestures.onMove = [this, id](double dy) {
          imageDragDy_ = dy + dragScrolled_;
          layoutItems();
          NoteImageFrame* f = imageFrame(id);
          if (!f) return;
          edgeScrollAt(f->gestures.lastGlobal(), [this](double step) {
            dragScrolled_ += step;
            imageDragDy_ += step;
            layoutItems();
          });
        };
        frame->gestures.onMoveEnd = [this, id](double) {
          edgeStop();
          dropImage(id);
        };
        frame->gestures.onCancel = [this] {
          edgeStop();
          dragImage_.reset();
          imageDragDy_ = 0;
          layoutItems();
        };
      }
      frame->gestures.onScroll = [this](double delta) { body_->dragScroll(delta); };
      frame->show();
    }
    const bool held = selectedImage_ == image.id || dragImage_ == image.id;
    if (!held && (image.line + std::max(image.lines, 1) < firstNear || image.line > lastNear)) {
      frame->setVisible(false);
      continue;
    }
    const double lh = lineExtent();
    double top = lineTopY(image.line);
    if (dragImage_ == image.id) top += imageDragDy_;
    const double target = resizeH_ && selectedImage_ == image.id
                              ? *resizeH_
                              : std::max(lh, blockHeight(image.line, image.lines) - 4);
    const double w = std::min(contentWidth() - 8, target / image.ar);
    const double h = image.ar * w;
    const bool near = top + h + 40 >= scroll - viewportH && top - 40 <= scroll + 2 * viewportH;
    frame->setVisible(near);
    frame->setGeometry(QRectF(kSide, top + 2 - scroll, w, h).toRect());
    frame->setLook(selectedImage_ == image.id, dragImage_ == image.id);
    frame->pulse.setMark(pulseMark_ && pulseMark_->first == image.id ? std::optional<int>(pulseMark_->second)
                                                                     : std::nullopt);
    raiseIfCovered(frame);
  }
  for (auto it = frames_.begin(); it != frames_.end();) {
    if (seen.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->deleteLater();
    it = frames_.erase(it);
  }
}

void NoteScreen::layoutChips(double scroll, double viewportH) {
  QWidget* viewport = editor_->field()->viewport();
  QSet<QString> seen;
  for (const NotePin& pin : lines_.pins()) {
    if (!pin.line) continue;
    seen.insert(pin.id);
    NotePinChip*& chip = chips_[pin.id];
    if (!chip) {
      const QString id = pin.id;
      chip = new NotePinChip(id, viewport);
      chip->gestures.onTap = [this, id] {
        // The running recording's chip opens the panel with its live card.
        if (liveRecId() == id) {
          if (!panelOpen_) toggleAttachmentsPanel();
          return;
        }
        for (const NotePin& p : lines_.pins()) {
          if (p.id != id) continue;
          if (p.kind == NotePin::Kind::recording) {
            openRecordingPin(id);
            return;
          }
          if (viewOnly()) {
            attachments_window::openDocAttEntry(this, lines_.atts.entries[p.index], lines_.atts.entries,
                                                docId_);
            return;
          }
          attachments_window::openDocAttEntry(
              this, lines_.atts.entries[p.index], lines_.atts.entries, docId_,
              [this](TaskAtt e) { return removeAtt(e.id); },
              [this](TaskAtt e, QString name) { return renameAttFile(e.id, name); });
          return;
        }
      };
      if (!viewOnly()) {
        chip->gestures.onDragStart = [this, id] {
          dragPinId_ = id;
          dragDy_ = 0;
          dragScrolled_ = 0;
          return true;
        };
        chip->gestures.onMove = [this, id](double dy) {
          dragDy_ = dy + dragScrolled_;
          layoutItems();
          NotePinChip* c = pinChip(id);
          if (!c) return;
          edgeScrollAt(c->gestures.lastGlobal(), [this](double step) {
            dragScrolled_ += step;
            dragDy_ += step;
            layoutItems();
          });
        };
        chip->gestures.onMoveEnd = [this, id](double) {
          edgeStop();
          dropChip(id);
        };
        chip->gestures.onCancel = [this] {
          edgeStop();
          dragPinId_.reset();
          dragDy_ = 0;
          layoutItems();
        };
      }
      chip->show();
    }
    QString title;
    HeaderIcon icon = HeaderIcon::file;
    NotePinChip::Glyph glyph = NotePinChip::Glyph::icon;
    QString time;
    bool live = false;
    if (pin.kind == NotePin::Kind::recording) {
      const SketchRecording& r = lines_.recordings[pin.index];
      title = r.title;
      glyph = NotePinChip::Glyph::mic;
      time = clockOf(r.dur);
      if (liveRecId() == r.id) {
        live = true;
        glyph = RecordingCenter::state.value()->paused ? NotePinChip::Glyph::pause
                                                       : NotePinChip::Glyph::recordDot;
        time = clockOf(RecordingCenter::elapsedMs.value());
      }
    } else {
      const MediaEntry& entry = lines_.atts.entries[pin.index];
      if (const TaskAtt* att = std::get_if<TaskAtt>(&entry)) {
        title = att->name;
        icon = task_media::isPdfMime(att->mime) ? HeaderIcon::pdf : HeaderIcon::file;
      } else if (const DocLink* link = std::get_if<DocLink>(&entry)) {
        title = attachments_window::linkTitle(*link);
        const QString kind = attachments_window::linkKind(*link);
        icon = kind == doc_kinds::kTaskList     ? HeaderIcon::checklist
               : kind == doc_kinds::kFlashcards ? HeaderIcon::cards
               : kind == doc_kinds::kFolder     ? HeaderIcon::folder
               : kind == doc_kinds::kSketchpad  ? HeaderIcon::pen
                                                : HeaderIcon::note;
      } else {
        title = TaskCellMedia::titleOf(entry);
      }
    }
    title = attachments_window::shownLabel(title);
    const bool dragged = dragPinId_ == pin.id;
    chip->setContent(glyph, icon, title, time, live, dragged, std::max(60.0, contentWidth() - 120));
    chip->pulse.setMark(pulseMark_ && pulseMark_->first == pin.id ? std::optional<int>(pulseMark_->second)
                                                                  : std::nullopt);
    const double h = blockHeight(*pin.line, 1);
    double top = lineTopY(*pin.line);
    if (dragged) top += dragDy_;
    const bool near = top + h >= scroll - viewportH && top - 30 <= scroll + 2 * viewportH;
    chip->setVisible(near);
    const double chipH = std::min(h, 24.0);
    chip->setGeometry(QRectF(kSide, top + (h - chipH) / 2 - scroll,
                             std::min<double>(chip->preferredWidth(), contentWidth()), chipH)
                          .toRect());
    raiseIfCovered(chip);
  }
  for (auto it = chips_.begin(); it != chips_.end();) {
    if (seen.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->deleteLater();
    it = chips_.erase(it);
  }
}

void NoteScreen::layoutDropBar(double scroll) {
  std::optional<int> target;
  if (dragImage_) {
    const int at = lines_.imageIndex(*dragImage_);
    if (at >= 0) {
      const NoteImage& image = lines_.images[at];
      const double top = lineTopY(image.line);
      target = dropGap(image.line, image.lines, frameHeight(image, false), imageDragDy_, top + imageDragDy_);
    }
  } else if (dragPinId_) {
    for (const NotePin& pin : lines_.pins())
      if (pin.id == *dragPinId_ && pin.line)
        target = dropGap(*pin.line, 1, lineExtent(), dragDy_, lineTopY(*pin.line) + dragDy_);
  }
  if (!target) {
    if (dropBar_) dropBar_->hide();
    return;
  }
  if (!dropBar_) dropBar_ = new NoteDropBar(editor_->field()->viewport());
  dropBar_->setGeometry(
      QRectF(kSide, lineTopY(*target) - 1.5 - scroll, editor_->width() - 2 * kSide, 3).toRect());
  dropBar_->show();
  dropBar_->raise();
}

void NoteScreen::layoutSelection(double scroll, double viewportH) {
  const int at = selectedImage_ ? lines_.imageIndex(*selectedImage_) : -1;
  const bool show = at >= 0 && !dragImage_ && !viewOnly();
  if (imageLayer_) imageLayer_->setActive(at >= 0);
  if (!show) {
    if (handle_ && !handle_->active()) handle_->hide();
    if (imageBar_) imageBar_->hide();
    return;
  }
  const NoteImage image = lines_.images[at];
  const QString id = image.id;
  QWidget* viewport = editor_->field()->viewport();
  if (!handle_) {
    handle_ = new NoteResizeHandle(viewport);
    handle_->onStart = [this] {
      if (selectedImage_) resizeStart(*selectedImage_);
    };
    handle_->onUpdate = [this](double delta) {
      if (selectedImage_) resizeUpdate(*selectedImage_, delta);
    };
    handle_->onEnd = [this] {
      if (selectedImage_) resizeEnd(*selectedImage_);
    };
    handle_->onCancel = [this] { resizeCancel(); };
  }
  const QRect frame = frames_.contains(id) ? frames_[id]->geometry() : QRect();
  handle_->move(frame.right() + 1 - NoteResizeHandle::kArea / 2,
                frame.bottom() + 1 - NoteResizeHandle::kArea / 2);
  handle_->show();
  handle_->raise();
  if (!imageBar_ || imageBarFor_ != id) {
    delete imageBar_;
    auto* view = new SelectionBarButton(QStringLiteral("\u2922"), QStringLiteral("View full size"));
    view->onPressed = [this, id] { _previewImage(id, false); };
    auto* unpin = new SelectionBarButton(QStringLiteral("\u2298"),
                                         QStringLiteral("Unpin from the text (stays in Attachments)"));
    unpin->onPressed = [this, id] { unpinImage(id); };
    auto* done = new SelectionBarButton(QStringLiteral("\u2713"), QStringLiteral("Done"));
    done->onPressed = [this] { selectImage(std::nullopt); };
    imageBar_ = new SelectionBar({view, unpin, new SelectionBarDivider, done}, viewport);
    imageBarFor_ = id;
  }
  const QSize size = imageBar_->sizeHint();
  const double frameTop = frame.top() - 2 + scroll;  // content y
  const double a = frameTop - 56, b = frameTop + frame.height() + 10, v = scroll + padTop_ + 10;
  const double y = a >= v ? a : (b + 52 <= scroll + viewportH - 56 ? b : v);
  imageBar_->setGeometry(QRectF(kSide, y - scroll, size.width(), size.height()).toRect());
  imageBar_->show();
  imageBar_->raise();
}

NoteImageFrame* NoteScreen::imageFrame(const QString& id) const { return frames_.value(id); }

NotePinChip* NoteScreen::pinChip(const QString& id) const { return chips_.value(id); }

void NoteScreen::selectImage(std::optional<QString> id) {
  selectedImage_ = std::move(id);
  layoutItems();
}

// ---- adding and placing images ----

QCoro::Task<> NoteScreen::insertImage(PickedFile file) {
  QPointer<NoteScreen> self(this);
  if (viewOnly()) co_return;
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
  const QString mime =
      file.mime.startsWith(u"image/", Qt::CaseInsensitive) ? file.mime : QStringLiteral("image/*");
  placeImage(id, bytes.size(), mime, file.name.trimmed(), double(size.height()) / size.width());
}

void NoteScreen::placeImage(const QString& id, std::optional<qint64> len, const QString& mime,
                            const QString& name, double ar) {
  const double h = lineExtent();
  const double w = std::min(contentWidth() - 8, 360.0);
  const int count = std::clamp(int(std::ceil(w * ar / h - 1e-9)), 2, 30);
  int line = pinTargetLine();
  const QString& text = ctrl_.text();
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
    lines_.insertBlankLines(line, count);
    lines_.images.append(image);
    lines_.imagesDirty = true;
  });
  save();
  selectedImage_ = id;
  attRev_.set(attRev_.value() + 1);
  rebuildPanel();
  queueItemsLayout();
  QPointer<NoteScreen> self(this);
  ui::FrameScheduler::addPostFrameCallback([self, line](qint64) {
    if (self) self->body_->revealOffset(NoteLines::lineStartOffset(self->ctrl_.text(), line));
  });
  ui::FrameScheduler::scheduleFrame();
}

QCoro::Task<> NoteScreen::ensureImageLoaded(QString id) {
  if (imageLoadTried_.contains(id)) co_return;
  imageLoadTried_.insert(id);
  QPointer<NoteScreen> self(this);
  std::optional<QImage> picture = co_await SketchImageCache::load(id);
  if (!picture && Repo::canFetchMedia(id)) {
    const bool fetched = co_await Repo::fetchMedia(id, docId_);
    if (!fetched) co_return;
    picture = co_await SketchImageCache::load(id);
  }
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
  const NoteImage image = lines_.images[at];
  lines_.attachmentEdit([&] {
    lines_.images.removeIf([&](const NoteImage& i) { return i.id == id; });
    lines_.removeReservedLines(image.line, image.ownedLines());
    if (selectedImage_ == id) selectedImage_.reset();
    lines_.imagesDirty = true;
    TaskAtt att = fileOf(image);
    att.ar = image.ar;
    att.nl = image.lines;
    lines_.atts.entries.prepend(att);
  });
  save();
  writeAtts();
  rebuildPanel();
  queueItemsLayout();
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
    if (!self || !answer.isValid() || answer.toInt() != 1) co_return;
  }
  const int at = lines_.imageIndex(id);
  if (at < 0) co_return;
  const NoteImage image = lines_.images[at];
  lines_.attachmentEdit([&] {
    lines_.images.removeAt(at);
    lines_.removeReservedLines(image.line, image.ownedLines());
    selectedImage_.reset();
    lines_.imagesDirty = true;
  });
  save();
  attRev_.set(attRev_.value() + 1);
  rebuildPanel();
  queueItemsLayout();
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

std::optional<int> NoteScreen::dropGap(int line, int span, double itemHeight, double dy,
                                       double probeY) const {
  const double half = lineExtent() / 2;
  const double probe = dy <= 0 ? probeY + half : probeY + itemHeight + half;
  const int g = lineAtContentY(probe);
  if (g < line || g > line + span) return g;
  return std::nullopt;
}

void NoteScreen::dropImage(const QString& id) {
  const int at = lines_.imageIndex(id);
  std::optional<int> target;
  if (at >= 0) {
    const NoteImage& image = lines_.images[at];
    target = dropGap(image.line, image.lines, frameHeight(image, false), imageDragDy_,
                     lineTopY(image.line) + imageDragDy_);
  }
  dragImage_.reset();
  imageDragDy_ = 0;
  if (target && at >= 0) {
    int t = *target;
    lines_.attachmentEdit([&] {
      NoteImage image = lines_.images.takeAt(at);
      const int a = image.line, b = image.lines;
      const int removed = lines_.removeReservedLines(a, b);
      if (a + b < t) t = std::max(0, t - removed);
      t = lines_.snapOutOfBlocks(t);
      lines_.insertBlankLines(t, b);
      image.line = t;
      lines_.images.append(image);
      lines_.imagesDirty = true;
    });
    save();
  }
  layoutItems();
  queueItemsLayout();
}

double NoteScreen::realLineH(const NoteImage& image) const {
  const double lh = lineExtent();
  if (image.wrap || image.lines <= 0) return lh;
  const double m = blockHeight(image.line, image.lines) / image.lines;
  return m > 1 ? std::min(m, lh) : lh;
}

void NoteScreen::resizeStart(const QString& id) {
  const int at = lines_.imageIndex(id);
  if (at < 0) return;
  lines_.resizeSnapped = false;
  lines_.attEditing = true;
  resizeH_ = frameHeight(lines_.images[at], false);
}

void NoteScreen::resizeUpdate(const QString& id, double delta) {
  const int at = lines_.imageIndex(id);
  if (at < 0 || !resizeH_) return;
  const double lh = lineExtent();
  NoteImage& image = lines_.images[at];
  const double hMax = std::max(2 * lh, std::min(40 * lh, (contentWidth() - 8) * image.ar));
  resizeH_ = std::clamp(*resizeH_ + delta, 2 * lh, hMax);
  const int n = std::clamp(int(std::ceil((*resizeH_ + 4) / realLineH(image) - 1e-9)), 2, 40);
  if (n > image.lines) {
    lines_.ensureResizeSnapshot();
    const int line = image.line, grow = n - image.lines;
    lines_.insertBlankLines(line + image.lines, grow);
    const int now = lines_.imageIndex(id);
    lines_.images[now].lines = n;
    lines_.imagesDirty = true;
    save();
  }
  layoutItems();
}

void NoteScreen::resizeEnd(const QString& id) {
  const int at = lines_.imageIndex(id);
  if (at < 0) {
    resizeCancel();
    return;
  }
  const double lineH = realLineH(lines_.images[at]);
  const double h = resizeH_.value_or(lines_.images[at].lines * lineH);
  const int n = std::clamp(int(std::ceil((h + 4) / lineH - 1e-9)), 2, 40);
  resizeH_.reset();
  if (n < lines_.images[at].lines) {
    lines_.ensureResizeSnapshot();
    const NoteImage image = lines_.images[at];
    const int removed = lines_.removeReservedLines(image.line + n, image.lines - n);
    lines_.images[lines_.imageIndex(id)].lines -= removed;
  }
  lines_.attEditing = false;
  if (lines_.resizeSnapped) {
    lines_.textEditedSinceAtt = false;
    lines_.imagesDirty = true;
    save();
  }
  layoutItems();
  queueItemsLayout();
}

void NoteScreen::resizeCancel() {
  resizeH_.reset();
  lines_.attEditing = false;
  if (lines_.resizeSnapped && !lines_.attUndo.empty()) {
    const NoteState before = lines_.attUndo.back();
    lines_.attUndo.pop_back();
    lines_.restore(before);
  }
  layoutItems();
}

// ---- pins and attachment entries ----

void NoteScreen::togglePin(const QString& pinId) {
  if (viewOnly()) return;
  for (const NotePin& pin : lines_.pins()) {
    if (pin.id != pinId) continue;
    if (!pin.line) {
      int line = pinTargetLine();
      if (pin.kind == NotePin::Kind::recording) {
        // A recording goes below the caret's text when the caret stands at its end.
        const QString& text = ctrl_.text();
        const ui::TextSelection sel = ctrl_.value().selection;
        const int caret = sel.base >= 0 && sel.extent >= 0 ? sel.start() : int(text.size());
        const int lineEnd =
            NoteLines::lineStartOffset(text, line) + int(NoteLines::lineText(text, line).size());
        if (line < NoteLines::lineCount(text) && !NoteLines::lineText(text, line).isEmpty() &&
            caret >= lineEnd)
          ++line;
      }
      lines_.attachmentEdit([&] { lines_.setPinLine(pin, lines_.reserveLineAt(line)); });
      const int at = NoteLines::lineStartOffset(ctrl_.text(), line);
      QPointer<NoteScreen> self(this);
      ui::FrameScheduler::addPostFrameCallback([self, at](qint64) {
        if (self) self->body_->revealOffset(at);
      });
      toast(QStringLiteral("Pinned here — drag the chip to move it"));
    } else {
      const int old = *pin.line;
      lines_.attachmentEdit([&] {
        lines_.setPinLine(pin, std::nullopt);
        lines_.removeReservedLines(old, 1);
      });
      toast(QStringLiteral("Removed from the text"));
    }
    lines_.recsDirty = true;
    save();
    attRev_.set(attRev_.value() + 1);
    rebuildPanel();
    queueItemsLayout();
    return;
  }
}

void NoteScreen::dropChip(const QString& pinId) {
  std::optional<NotePin> pin;
  for (const NotePin& p : lines_.pins())
    if (p.id == pinId && p.line) pin = p;
  std::optional<int> target;
  if (pin) target = dropGap(*pin->line, 1, lineExtent(), dragDy_, lineTopY(*pin->line) + dragDy_);
  dragPinId_.reset();
  dragDy_ = 0;
  if (pin && target) {
    int t = *target;
    const int line = *pin->line;
    lines_.attachmentEdit([&] {
      lines_.setPinLine(*pin, std::nullopt);
      const int removed = lines_.removeReservedLines(line, 1);
      if (line < t) t = std::max(0, t - removed);
      lines_.setPinLine(*pin, lines_.reserveLineAt(t));
    });
    lines_.recsDirty = true;
    save();
  }
  layoutItems();
  queueItemsLayout();
}

QCoro::Task<> NoteScreen::_addFile(bool camera) {
  if (viewOnly()) co_return;
  QPointer<NoteScreen> self(this);
  std::optional<PickedFile> picked;
  if (camera) {
    auto taking = audio_tools_io::capturePhoto();
    const std::optional<audio_tools_io::DeviceFile> photo = co_await std::move(taking);
    if (photo) picked = pickedOf(*photo);
  } else if (pickFile) {
    picked = pickFile(this);
  }
  if (!picked || !self) co_return;
  if (camera) {
    co_await insertImage(std::move(*picked));
    co_return;
  }
  co_await addFile(std::move(*picked));
}

QCoro::Task<> NoteScreen::addFile(PickedFile file) {
  if (viewOnly()) co_return;
  if (task_media::isImageMime(file.mime)) {
    co_await insertImage(std::move(file));
    co_return;
  }
  if (task_media::isAudioMime(file.mime)) {
    co_await _insertAudioFile(std::move(file));
    co_return;
  }
  QPointer<NoteScreen> self(this);
  const std::optional<TaskAtt> att =
      co_await attachments_window::storeAttachment(this, std::move(file), docId_);
  if (!att || !self) co_return;
  lines_.attachmentEdit([&] { lines_.atts.entries.prepend(*att); });
  writeAtts();
  rebuildPanel();
}

QCoro::Task<> NoteScreen::_insertAudioFile(PickedFile file) {
  if (viewOnly()) co_return;
  QPointer<NoteScreen> self(this);
  importingAudio_ = true;
  layoutImportSpinner();
  // The spinner goes in every case, also when a step fails.
  struct SpinnerOff {
    QPointer<NoteScreen> screen;
    ~SpinnerOff() {
      if (!screen) return;
      screen->importingAudio_ = false;
      screen->layoutImportSpinner();
    }
  } off{self};
  const QByteArray bytes = co_await file.readBytes();
  if (!self) co_return;
  const QString id = QStringLiteral("rec-") + repo::newId();
  co_await MediaStore::put(id, bytes);
  uncaught::launch(Repo::uploadMedia(id, docId_));
  const double seconds = co_await audio_tools_io::probeAudioDuration(bytes, file.mime);
  QString title = file.name;
  static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z0-9]+$"));
  title.remove(extension);
  title = title.trimmed();
  if (title.isEmpty()) title = QStringLiteral("Audio");
  if (!self) co_return;
  lines_.attachmentEdit([&] {
    SketchRecording r;
    r.id = id;
    r.title = title;
    r.at = Clock::nowMs();
    r.dur = std::llround(seconds * 1000);
    r.mime = file.mime;
    r.len = bytes.size();
    r.line = lines_.reserveLineAt(lines_.caretLine());
    lines_.recordings.append(r);
  });
  // The reserved line is part of the text: both are written now.
  lines_.recsDirty = true;
  saveTimer_.stop();
  savePending_ = false;
  writePending();
  attRev_.set(attRev_.value() + 1);
  rebuildPanel();
  queueItemsLayout();
  toast(QStringLiteral("Audio added at the cursor line — drag its chip to move it"));
}

QCoro::Task<> NoteScreen::_addTileLink() {
  if (viewOnly()) co_return;
  QPointer<NoteScreen> self(this);
  auto picking = attachments_window::pickTileLink(this, docId_);
  const std::optional<DocLink> link = co_await std::move(picking);
  if (!link || !self) co_return;
  co_await addTileLink(*link);
}

QCoro::Task<> NoteScreen::renameAttFile(QString id, QString name) {
  if (viewOnly() || name.trimmed().isEmpty()) co_return;
  for (MediaEntry& e : lines_.atts.entries)
    if (TaskAtt* f = std::get_if<TaskAtt>(&e); f && f->id == id) f->name = name.trimmed();
  writeAtts();
  rebuildPanel();
  queueItemsLayout();
}

void NoteScreen::_previewImage(const QString& id, bool fromWindow) {
  // The images and the pinned recordings, in the order of their lines.
  struct Shown {
    TaskAtt entry;
    qint64 line;
  };
  std::vector<Shown> shown;
  attachment_pager::Options options;
  for (const NoteImage& image : lines_.images) shown.push_back({fileOf(image), image.line});
  for (const SketchRecording& r : lines_.recordings) {
    if (!r.line || liveRecId() == r.id) continue;
    TaskAtt entry;
    entry.id = r.id;
    entry.name = r.title;
    entry.mime = r.mime;
    entry.len = r.len;
    entry.media = r.media;
    shown.push_back({entry, *r.line});
    options.recordings.insert(r.id, r);
  }
  std::stable_sort(shown.begin(), shown.end(),
                   [](const Shown& a, const Shown& b) { return a.line < b.line; });
  QList<TaskAtt> entries;
  int start = 0;
  for (const Shown& one : shown) {
    if (one.entry.id == id) start = int(entries.size());
    entries.append(one.entry);
  }
  options.forDoc = docId_;
  const QPointer<NoteScreen> self(this);
  options.onAudioPlay = [self] {
    if (self && self->_player) self->_player->pause();
  };
  options.onAudioContinue = [self](SketchRecording recording, std::unique_ptr<AudioPlayerController> player) {
    if (!self) {
      if (player) player->dispose();
      return;
    }
    self->_adoptPlayback(std::move(recording), std::move(player));
  };
  if (!viewOnly()) {
    options.onRecordingChanged = [self](const SketchRecording& r) {
      if (self) self->_storeRecording(r, false);
    };
    options.onRename = [self](TaskAtt entry, QString name) {
      if (self) self->renameImage(entry.id, name);
      return done();
    };
    if (fromWindow)
      options.onDelete = [self](TaskAtt entry) { return self ? self->deleteImage(entry.id, true) : done(); };
  }
  attachment_pager::Download download = [self](const TaskAtt& entry, const QByteArray& bytes) {
    if (self) attachments_window::saveAttachmentBytes(self, entry.name, bytes);
  };
  uncaught::launch(attachment_pager::showAttachmentsPreview(this, entries, start, std::move(download),
                                                            std::move(options)));
}

void NoteScreen::_locate(const QString& id, int line) {
  panelHidden_ = panelOpen_;
  pulseMark_ = std::make_pair(id, ++pulseSeq_);
  syncPanelFade();
  layoutItems();
  body_->revealOffset(NoteLines::lineStartOffset(ctrl_.text(), line));
  pulseTimer_.stop();
  pulseTimer_.setCallback([this] {
    pulseMark_.reset();
    panelHidden_ = false;
    syncPanelFade();
    layoutItems();
  });
  pulseTimer_.start(kPulseMs);
}

void NoteScreen::syncPanelFade() {
  panelFade_.animateTo(panelHidden_ ? 0 : 1, kPanelFadeMs, ui::curves::easeInOut);
  applyPanelFade();
}

void NoteScreen::applyPanelFade() {
  if (!panel_) return;
  auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(panel_->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(panel_);
    panel_->setGraphicsEffect(effect);
  }
  effect->setOpacity(panelFade_.value());
  effect->setEnabled(panelFade_.value() < 1);
  // Faded out, the panel lets the pointer through to the note.
  if (panel_->testAttribute(Qt::WA_TransparentForMouseEvents) == panelHidden_) return;
  panel_->setAttribute(Qt::WA_TransparentForMouseEvents, panelHidden_);
  for (QWidget* child : panel_->findChildren<QWidget*>())
    child->setAttribute(Qt::WA_TransparentForMouseEvents, panelHidden_);
}

void NoteScreen::layoutImportSpinner() {
  if (!importingAudio_) {
    if (importSpinner_) importSpinner_->hide();
    return;
  }
  if (!importSpinner_) {
    importSpinner_ = new NoteBusySpinner(this);
    importSpinner_->setAccessibleName(QStringLiteral("Importing audio"));
  }
  importSpinner_->setGeometry(width() - 12 - 20, int(padTop_) + 8, 20, 20);
  importSpinner_->show();
  importSpinner_->raise();
}

QCoro::Task<> NoteScreen::addTileLink(DocLink link) {
  if (viewOnly()) co_return;
  lines_.attachmentEdit([&] { lines_.atts.entries.prepend(link); });
  writeAtts();
  rebuildPanel();
}

QCoro::Task<> NoteScreen::removeAtt(QString entryId) {
  if (viewOnly()) co_return;
  const std::optional<int> line = lines_.attLines.lineOf(entryId);
  lines_.attachmentEdit([&] {
    if (line) {
      lines_.attLines.set(entryId, std::nullopt);
      lines_.removeReservedLines(*line, 1);
    }
    lines_.atts.entries.removeIf([&](const MediaEntry& e) { return TaskCellMedia::idOf(e) == entryId; });
  });
  if (line) {
    lines_.recsDirty = true;
    save();
  }
  writeAtts();
  rebuildPanel();
  queueItemsLayout();
}

// ---- the attachments panel ----

std::function<std::optional<PickedFile>(QWidget*)> NoteScreen::pickFile = [](QWidget* context) {
  const QString path = QFileDialog::getOpenFileName(context, QStringLiteral("Attach a file"));
  if (path.isEmpty()) return std::optional<PickedFile>();
  return std::optional<PickedFile>(PickedFile::atPath(path));
};

void NoteScreen::toggleAttachmentsPanel() {
  if (panelOpen_ && panelHidden_) {
    // Faded out while a line is pointed out: it comes back.
    panelHidden_ = false;
    syncPanelFade();
    return;
  }
  if (!panelOpen_) {
    body_->blur();
    bodyFocused_ = false;
  }
  panelOpen_ = !panelOpen_;
  if (attachChip_) attachChip_->setActive(panelOpen_);
  if (panelLayer_) panelLayer_->setActive(panelOpen_);
  rebuildPanel();
}

QWidget* NoteScreen::locateButton(const QString& tooltip, bool pinned, std::function<void()> toggle,
                                  std::function<void()> locate) {
  if (!pinned || !locate) return pinButton(tooltip, pinned, std::move(toggle));
  // A locate button before the pin: it points out where the item is pinned.
  auto* row = new PairRow;
  auto* find = new FormatToolButton(
      attachments_window::kLocateTooltip,
      [](QPainter& p, const QRectF& r, const FormatToolButton& b) {
        header_icons::paint(p, HeaderIcon::locate, QRectF(r.center() - QPointF(10, 10), QSizeF(20, 20)),
                            ui::Theme::of(&b).colors.onSurfaceVariant);
      },
      QSize(40, 40), row);
  find->onPressed = std::move(locate);
  QWidget* pin = pinButton(tooltip, pinned, std::move(toggle));
  pin->setParent(row);
  find->setGeometry(0, 0, 40, 40);
  pin->setGeometry(40, 0, 40, 40);
  return row;
}

QWidget* NoteScreen::pinButton(const QString& tooltip, bool pinned, std::function<void()> toggle) {
  auto* b = new FormatToolButton(
      tooltip,
      [pinned](QPainter& p, const QRectF& r, const FormatToolButton& b) {
        const auto& colors = ui::Theme::of(&b).colors;
        header_icons::paint(p, pinned ? HeaderIcon::pinFilled : HeaderIcon::pin,
                            QRectF(r.center() - QPointF(10, 10), QSizeF(20, 20)),
                            pinned ? colors.primary : colors.onSurfaceVariant);
      },
      QSize(40, 40));
  b->setActive(pinned);
  b->onPressed = std::move(toggle);
  return b;
}

QList<AttachmentItem> NoteScreen::panelItems() {
  const bool editable = !viewOnly();
  QList<AttachmentItem> items;
  QList<NoteImage> images = lines_.images;
  std::stable_sort(images.begin(), images.end(),
                   [](const NoteImage& a, const NoteImage& b) { return a.line < b.line; });
  QSet<QString> imageIds;
  for (const NoteImage& image : images) {
    imageIds.insert(image.id);
    const QString id = image.id;
    AttachmentItem item;
    item.key = QStringLiteral("i:") + id;
    item.leading = [id] { return new AttachmentThumb(id); };
    item.title = image.name;
    item.subtitle = QStringLiteral("Image");
    if (image.len) item.subtitle += QStringLiteral(" · ") + task_media::formatBytes(image.len);
    item.onTap = [this, id] { _previewImage(id, true); };
    const int imageLine = image.line;
    if (editable) {
      item.trailing = [this, id, imageLine] {
        return locateButton(
            QStringLiteral("Unpin from the text"), true, [this, id] { unpinImage(id); },
            [this, id, imageLine] { _locate(id, imageLine); });
      };
      item.onRemove = [this, id] { uncaught::launch(deleteImage(id)); };
      item.onRename = [this, id](const QString& name) { renameImage(id, name); };
    }
    items.append(std::move(item));
  }
  const std::optional<QString> live = liveRecId();
  for (qsizetype i = lines_.recordings.size() - 1; i >= 0; --i) {
    const SketchRecording& r = lines_.recordings[i];
    const QString id = r.id;
    // The running recording shows as the live card only.
    if (live == id) continue;
    AttachmentItem item;
    item.key = QStringLiteral("r:") + id;
    const bool open = _playing && _player && _playing->id == id;
    item.leading = [open] { return new RecordingBadge(open ? AudioIcon::equalizer : AudioIcon::play); };
    item.title = r.title;
    item.subtitle =
        r.dur < 1 ? QStringLiteral("Voice recording") : QStringLiteral("Voice recording · ") + clockOf(r.dur);
    const SketchRecording shown = r;
    item.onTap = [this, shown] { uncaught::launch(_openPlayback(shown)); };
    if (editable) {
      const bool pinned = r.line.has_value();
      const int line = int(r.line.value_or(0));
      item.trailing = [this, id, pinned, line] {
        return locateButton(
            pinned ? QStringLiteral("Unpin from the text") : QStringLiteral("Pin here"), pinned,
            [this, id] { togglePin(id); }, [this, id, line] { _locate(id, line); });
      };
      item.onRemove = [this, id] { uncaught::launch(_deleteRecording(id)); };
      item.onRename = [this, id](const QString& name) {
        if (!name.trimmed().isEmpty()) _renameRecording(id, name.trimmed());
      };
    }
    items.append(std::move(item));
  }
  for (const MediaEntry& entry : lines_.atts.entries) {
    const TaskAtt* att = std::get_if<TaskAtt>(&entry);
    if (att && imageIds.contains(att->id)) continue;
    if (std::holds_alternative<MediaRecording>(entry)) continue;
    const QString id = TaskCellMedia::idOf(entry);
    std::function<QWidget*()> trailing;
    std::function<void()> onRemove;
    std::function<void(const QString&)> onRename;
    if (editable) {
      if (att && task_media::isImageMime(att->mime)) {
        const TaskAtt file = *att;
        trailing = [this, file] {
          return pinButton(QStringLiteral("Pin into the text"), false,
                           [this, file] { uncaught::launch(pinImageAtt(file)); });
        };
      } else {
        const std::optional<int> at = lines_.attLines.lineOf(id);
        trailing = [this, id, at] {
          return locateButton(
              at ? QStringLiteral("Unpin from the text") : QStringLiteral("Pin here"), at.has_value(),
              [this, id] { togglePin(id); },
              [this, id, at] {
                if (at) _locate(id, *at);
              });
        };
      }
      onRemove = [this, id] { uncaught::launch(removeAtt(id)); };
      if (att) onRename = [this, id](const QString& name) { uncaught::launch(renameAttFile(id, name)); };
    }
    const MediaEntry shown = entry;
    items.append(attachments_window::attachmentEntryItem(entry, trailing, onRemove, onRename, [this, shown] {
      if (viewOnly()) {
        attachments_window::openDocAttEntry(this, shown, lines_.atts.entries, docId_);
        return;
      }
      attachments_window::openDocAttEntry(
          this, shown, lines_.atts.entries, docId_, [this](TaskAtt e) { return removeAtt(e.id); },
          [this](TaskAtt e, QString name) { return renameAttFile(e.id, name); });
    }));
  }
  return attOrder_ ? attOrder_->apply(items) : items;
}

void NoteScreen::rebuildPanel() {
  if (!panelOpen_) {
    if (panel_) {
      panel_->deleteLater();
      panel_ = nullptr;
    }
    return;
  }
  AttachmentsWindowConfig config;
  config.items = panelItems();
  config.docked = true;
  config.emptyHint = QStringLiteral("Add an image, an audio file or a recording below.");
  config.onClose = [this] {
    if (panelOpen_) toggleAttachmentsPanel();
  };
  if (!viewOnly()) {
    AttachmentAdd file;
    file.icon = HeaderIcon::file;
    file.label = QStringLiteral("File");
    file.tooltip = QStringLiteral("Attach any file from this device");
    file.onTap = [this] { uncaught::launch(_addFile(false)); };
    config.adds.append(file);
    AttachmentAdd camera;
    camera.icon = HeaderIcon::image;
    camera.label = QStringLiteral("Camera");
    camera.tooltip = QStringLiteral("Take a photo and attach it");
    camera.onTap = [this] { uncaught::launch(_addFile(true)); };
    config.adds.append(camera);
    AttachmentAdd record;
    record.icon = HeaderIcon::history;
    record.label = QStringLiteral("Record");
    record.tooltip = QStringLiteral("Record audio");
    record.color = QColor(0xFFE5534B);
    record.onTap = [this] {
      // A second press while recording points at the card with its stop button instead.
      if (recording())
        LiveRecordingCard::shake();
      else
        uncaught::launch(toggleRecord());
    };
    config.adds.append(record);
    AttachmentAdd tile;
    tile.icon = HeaderIcon::note;
    tile.label = QStringLiteral("Tile");
    tile.tooltip = QStringLiteral("Link a tile");
    tile.onTap = [this] { uncaught::launch(_addTileLink()); };
    config.adds.append(tile);
    const QList<AttachmentItem> shown = config.items;
    config.onReorder = [this, shown](int from, int to) {
      if (attOrder_) attOrder_->move(shown, from, to);
      rebuildPanel();
    };
  }
  if (recording()) {
    const std::optional<QString> live = liveRecId();
    config.liveCard = [this, live]() -> QWidget* {
      QWidget* pin = nullptr;
      if (live && !viewOnly()) {
        bool pinned = false;
        for (const SketchRecording& r : lines_.recordings)
          if (r.id == *live && r.line) pinned = true;
        const QString id = *live;
        pin = locateButton(
            pinned ? QStringLiteral("Unpin from the text") : QStringLiteral("Pin here"), pinned,
            [this, id] { uncaught::launch(toggleLivePin(id)); },
            [this, id] {
              for (const SketchRecording& r : lines_.recordings)
                if (r.id == id && r.line) _locate(id, int(*r.line));
            });
      }
      auto* card = new LiveRecordingCard(recControls(), pin);
      liveCard_ = card;
      return card;
    };
  }
  if (panel_) panel_->deleteLater();
  panel_ = new AttachmentsWindow(std::move(config), this);
  applyPanelFade();
  panel_->show();
  requestLayout();
}

// ---- auto-scroll at the edges while an item is dragged ----

void NoteScreen::edgeScrollAt(QPointF global, std::function<void(double step)> onTick) {
  if (!isVisible() || height() <= 0) return;
  const double y = mapFromGlobal(global).y();
  const double top = padTop_;
  const double bottom = height() - doc_header::docFooterExtent(this);
  double step = 0;
  if (y < top + kEdgeBand)
    step = -kEdgeStep * std::clamp((top + kEdgeBand - y) / kEdgeBand, 0.0, 1.0);
  else if (y > bottom - kEdgeBand)
    step = kEdgeStep * std::clamp((y - (bottom - kEdgeBand)) / kEdgeBand, 0.0, 1.0);
  edgeStep_ = step;
  edgeOnTick_ = std::move(onTick);
  if (step == 0) {
    edgeTimer_.stop();
    return;
  }
  if (!edgeTimer_.isActive()) {
    edgeTimer_.setCallback([this] { edgeTick(); });
    edgeTimer_.startPeriodic(kEdgeTickMs);
  }
}

void NoteScreen::edgeTick() {
  if (edgeStep_ == 0) return;
  const double s = editor_->scrollOffset();
  edgeStillTicks_ = edgeLastY_ == s ? edgeStillTicks_ + 1 : 0;
  edgeLastY_ = s;
  // Held at the end of the content: the chip stops following after a few ticks.
  if (edgeStillTicks_ >= 3 || (edgeStep_ < 0 && s <= 0)) return;
  body_->dragScroll(-edgeStep_);
  if (edgeOnTick_) edgeOnTick_(edgeStep_);
}

void NoteScreen::edgeStop() {
  edgeTimer_.stop();
  edgeStep_ = 0;
  edgeOnTick_ = {};
  edgeLastY_.reset();
  edgeStillTicks_ = 0;
}
