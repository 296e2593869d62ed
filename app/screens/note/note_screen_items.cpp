// The note screen's inline images, pinned chips and attachments: their
// reads and writes, the line geometry of the body and the views laid out
// over its reserved lines.
#include <QPointer>
#include <cmath>

#include "audio/recording_center.h"
#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "kit/selection_bar.h"
#include "repo/repo.h"
#include "screens/note/note_item_forms.h"
#include "screens/note/note_items.h"
#include "screens/note/note_screen.h"
#include "screens/panes/attachments_window.h"
#include "screens/panes/doc_chrome.h"
#include "ui/frame_scheduler.h"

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
          edge_.stop();
          dropImage(id);
        };
        frame->gestures.onCancel = [this] {
          edge_.stop();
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
          edge_.stop();
          dropChip(id);
        };
        chip->gestures.onCancel = [this] {
          edge_.stop();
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
      time = note_item_forms::clockOf(r.dur);
      if (liveRecId() == r.id) {
        live = true;
        glyph = RecordingCenter::state.value()->paused ? NotePinChip::Glyph::pause
                                                       : NotePinChip::Glyph::recordDot;
        time = note_item_forms::clockOf(RecordingCenter::elapsedMs.value());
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
