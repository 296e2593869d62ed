/*
 * Places a note's picture frames, pin chips, drop bar, resize handle and selection bar over the
 * text of its body. layoutItems does it in one pass: line positions are worked out in content
 * coordinates, and the scroll offset is taken off to get positions in the viewport. Gestures keep
 * a drag in `held` and run the pass again, while changes to the note itself go out through the
 * hooks. The positions used are measured and checked again after a later frame, and the pass is
 * repeated if the text has settled elsewhere.
 */
#include "screens/note/note_item_layout.h"

#include <QSet>
#include <cmath>

#include "base/doc_kinds.h"
#include "editor/text_editor.h"
#include "kit/selection_bar.h"
#include "recording/recording_center.h"
#include "screens/note/note_item_forms.h"
#include "screens/note/note_items.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/panes/players/recording_controls.h"
#include "text/controllers/styled_text_controller.h"
#include "ui/frame_scheduler.h"
#include "ui/icons.h"

namespace {

// Qt repaints a raised widget's whole rect even when nothing covered it, so an
// item laid out on every keystroke is raised only above a later sibling that
// overlaps it; the stacking that shows is the same.
void raiseIfCovered(QWidget* w) {
  // Qt keeps children in stacking order, so only those after w can lie over it.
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

NoteItemLayout::NoteItemLayout(NoteLines& lines, const StyledTextController& ctrl,
                               std::shared_ptr<EditorHandle> body, const double& padTop, const bool& loaded,
                               const std::optional<std::pair<QString, int>>& pulseMark,
                               NoteItemLayoutHooks hooks)
    : lines_(lines),
      ctrl_(ctrl),
      body_(std::move(body)),
      padTop_(padTop),
      loaded_(loaded),
      pulseMark_(pulseMark),
      hooks_(std::move(hooks)) {}

// ---- line geometry ----

double NoteItemLayout::lineExtent() const { return editor_->lineExtent(); }

// An editor 384 wide gives 360; one of 24 or less gives 320, so that no item is sized from
// nothing.
double NoteItemLayout::contentWidth() const { return editor_->width() > 24 ? editor_->width() - 24 : 320; }

// Any line number has an answer: one before the first gives 0, one past the last the end of the
// text, so the line after a block can be passed in unchecked.
int NoteItemLayout::lineStart(int line) const {
  const std::vector<int>& starts = lines_.currentStarts();
  if (line <= 0) return 0;
  return line < int(starts.size()) ? starts[size_t(line)] : int(ctrl_.text().size());
}

double NoteItemLayout::lineTopY(int line) const {
  const int start = lineStart(line);
  if (const std::optional<double> top = body_->topOfOffset(start)) return *top;
  // The editor cannot tell yet: the estimate is checked again after the coming frames.
  geomPending_ = true;
  return padTop_ + std::clamp(line, 0, lineCount() - 1) * lineExtent();
}

// Measured from the block's top to the top of the line after it, which takes in lines wrapped over
// several rows. A block that reaches the last line has none after it, and a measured top mixed
// with an estimated one can give a difference of zero or less; both fall back to count * h.
double NoteItemLayout::blockHeight(int first, int count) const {
  const double h = lineExtent();
  if (first + count >= lineCount()) return count * h;
  const double d = lineTopY(first + count) - lineTopY(first);
  return d > 0 ? d : count * h;
}

// Through a hit on the body, which lays its text out only down to y.
int NoteItemLayout::lineAtContentY(double y) const {
  const int last = lineCount() - 1;
  const std::optional<int> at = body_->offsetAtContentY(y);
  if (!at) return std::clamp(int(std::max(0.0, y - padTop_) / lineExtent()), 0, std::max(0, last));
  const std::vector<int>& starts = lines_.currentStarts();
  const int line = int(std::upper_bound(starts.begin(), starts.end(), *at) - starts.begin()) - 1;
  return std::clamp(line, 0, std::max(0, last));
}

std::optional<int> NoteItemLayout::dropGap(int line, int span, double itemHeight, double dy,
                                           double probeY) const {
  const double half = lineExtent() / 2;
  const double probe = dy <= 0 ? probeY + half : probeY + itemHeight + half;
  const int g = lineAtContentY(probe);
  if (g < line || g > line + span) return g;
  return std::nullopt;
}

// The mean height of the lines it owns, never above lineExtent(), by which a resize turns a height
// into lines. The first return also avoids dividing by zero lines.
double NoteItemLayout::realLineH(const NoteImage& image) const {
  const double lh = lineExtent();
  if (image.wrap || image.lines <= 0) return lh;
  const double m = blockHeight(image.line, image.lines) / image.lines;
  return m > 1 ? std::min(m, lh) : lh;
}

// ---- the views over the body ----

void NoteItemLayout::queueItemsLayout() {
  // Many requests before a frame end in one pass. The flag is cleared before that pass so that it
  // can queue another. alive_ is held weakly: once it has expired, the callback must touch nothing
  // here.
  if (itemsQueued_) return;
  itemsQueued_ = true;
  const std::weak_ptr<bool> alive = alive_;
  ui::FrameScheduler::addPostFrameCallback([this, alive](qint64) {
    if (alive.expired()) return;
    itemsQueued_ = false;
    layoutItems();
  });
  ui::FrameScheduler::scheduleFrame();
}

// The height gives a width, cut at the content width less 8, and that width gives the final
// height, so the ratio holds: target 300 with ar 0.75 asks for 400, is cut to 320 and gives 240.
// `live` lets a resize under way set the target. ar must be above zero.
double NoteItemLayout::frameHeight(const NoteImage& image, bool live) const {
  const double lh = lineExtent();
  const double target = live && held.resizeH && held.selected == image.id
                            ? *held.resizeH
                            : std::max(lh, blockHeight(image.line, image.lines) - 4);
  const double w = std::min(contentWidth() - 8, target / image.ar);
  return image.ar * w;
}

void NoteItemLayout::layoutItems() {
  if (!loaded_) return;
  const double scroll = editor_->scrollOffset();
  const double viewportH = editor_->field()->viewport()->height();
  // Images come before the selection, whose handle and bar are placed by the frame's new geometry.
  // The measurement comes last, as what the later check compares with.
  layoutImages(scroll, viewportH);
  layoutChips(scroll, viewportH);
  layoutDropBar(scroll);
  layoutSelection(scroll, viewportH);
  attGeom_ = measureAttGeom();
  queueGeomCheck();
}

std::vector<double> NoteItemLayout::measureAttGeom() const {
  // Cleared here and set again by lineTopY for each estimate, so afterwards it tells whether this
  // measurement rests on one.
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

void NoteItemLayout::checkAttGeom() {
  if (!loaded_ || (!lines_.hasChips() && lines_.images.isEmpty())) return;
  // During a drag or resize each move lays the items out itself.
  if (held.image || held.pin || held.resizeH) return;
  const std::vector<double> now = measureAttGeom();
  bool changed = now.size() != attGeom_.size();
  // Shifts up to half a pixel are ignored. A larger one lays everything out again, which queues
  // another check, until two measurements in a row agree.
  for (size_t i = 0; !changed && i < now.size(); ++i) changed = std::abs(now[i] - attGeom_[i]) > 0.5;
  if (changed) {
    geomRetries_ = 0;
    layoutItems();
    return;
  }
  // Nothing moved, but some tops are still estimates: look again after another frame. The limit
  // keeps an editor that gives no answer from causing frames without end.
  if (geomPending_ && geomRetries_ < kMaxGeomRetries) {
    ++geomRetries_;
    queueGeomCheck();
    ui::FrameScheduler::scheduleFrame();
  }
}

// Waits for the next frame without asking for one; checkAttGeom asks when it has to retry.
void NoteItemLayout::queueGeomCheck() {
  if (geomCheckQueued_ || (!lines_.hasChips() && lines_.images.isEmpty())) return;
  geomCheckQueued_ = true;
  const std::weak_ptr<bool> alive = alive_;
  ui::FrameScheduler::addPostFrameCallback([this, alive](qint64) {
    if (alive.expired()) return;
    geomCheckQueued_ = false;
    checkAttGeom();
  });
}

void NoteItemLayout::layoutImages(double scroll, double viewportH) {
  QWidget* viewport = editor_->field()->viewport();
  QSet<QString> seen;
  // Frames are placed from one viewport above to two below; the lines in reach are found once, so
  // that a keystroke measures only the images near it, and not at all in a note without images (finding
  // them lays out a long line's text there).
  const QList<NoteImage> images = lines_.images;
  const int firstNear = images.isEmpty() ? 0 : lineAtContentY(scroll - viewportH - 40) - 1;
  const int lastNear = images.isEmpty() ? 0 : lineAtContentY(scroll + 2 * viewportH + 40) + 1;
  for (const NoteImage& image : images) {
    seen.insert(image.id);
    NoteImageFrame*& frame = frames_[image.id];
    if (!frame) {
      // The handlers keep the id, not the frame or an index, and look the rest up when they run.
      const QString id = image.id;
      frame = new NoteImageFrame(id, viewport);
      frame->onNeedPicture = [this, id] { hooks_.needPicture(id); };
      frame->gestures.onTap = [this, id] { hooks_.openImage(id); };
      const bool editable = !viewOnly();
      if (editable) {
        frame->gestures.onHoldStart = [this, id] {
          held.selected = id;
          held.image = id;
          held.imageDy = 0;
          held.scrolled = 0;
          layoutItems();
        };
        frame->gestures.onDragStart = [this, id] {
          // Holding selects and picks up in one go; a plain drag moves only an image already
          // selected.
          if (held.selected != id) return false;
          held.image = id;
          held.imageDy = 0;
          held.scrolled = 0;
          return true;
        };
        frame->gestures.onMove = [this, id](double dy) {
          // The pointer's way plus what edge scrolling has added since the start: 30 down with 50
          // scrolled is 80 in the content. Each scroll step adds to both values, as the pointer
          // may rest meanwhile.
          held.imageDy = dy + held.scrolled;
          layoutItems();
          NoteImageFrame* f = imageFrame(id);
          if (!f) return;
          hooks_.edgeScrollAt(f->gestures.lastGlobal(), [this](double step) {
            held.scrolled += step;
            held.imageDy += step;
            layoutItems();
          });
        };
        frame->gestures.onMoveEnd = [this, id](double) {
          // Stopped first, so that no further step changes held.imageDy before dropImage reads it.
          hooks_.stopEdgeScroll();
          hooks_.dropImage(id);
        };
        frame->gestures.onCancel = [this] {
          hooks_.stopEdgeScroll();
          held.image.reset();
          held.imageDy = 0;
          layoutItems();
        };
      }
      frame->gestures.onScroll = [this](double delta) { body_->dragScroll(delta); };
      frame->show();
    }
    // A selected or held frame is not skipped by its line: a dragged one is drawn away from it,
    // and layoutSelection reads the geometry even of a hidden one.
    const bool holding = held.selected == image.id || held.image == image.id;
    if (!holding && (image.line + std::max(image.lines, 1) < firstNear || image.line > lastNear)) {
      frame->setVisible(false);
      continue;
    }
    const double lh = lineExtent();
    double top = lineTopY(image.line);
    if (held.image == image.id) top += held.imageDy;
    const double target = held.resizeH && held.selected == image.id
                              ? *held.resizeH
                              : std::max(lh, blockHeight(image.line, image.lines) - 4);
    const double w = std::min(contentWidth() - 8, target / image.ar);
    const double h = image.ar * w;
    const bool near = top + h + 40 >= scroll - viewportH && top - 40 <= scroll + 2 * viewportH;
    frame->setVisible(near);
    // The 2 is half of the 4 taken off the block, which centres a frame of full height in its
    // lines.
    frame->setGeometry(QRectF(kSide, top + 2 - scroll, w, h).toRect());
    frame->setLook(held.selected == image.id, held.image == image.id);
    frame->pulse.setMark(pulseMark_ && pulseMark_->first == image.id ? std::optional<int>(pulseMark_->second)
                                                                     : std::nullopt);
    raiseIfCovered(frame);
  }
  // Images no longer in the note lose their frames. deleteLater, as the pass may be running from a
  // handler of that very frame.
  for (auto it = frames_.begin(); it != frames_.end();) {
    if (seen.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->deleteLater();
    it = frames_.erase(it);
  }
}

void NoteItemLayout::layoutChips(double scroll, double viewportH) {
  QWidget* viewport = editor_->field()->viewport();
  QSet<QString> seen;
  for (const NotePin& pin : lines_.pins()) {
    // A pin without a line gets no chip, and one it had is removed at the end.
    if (!pin.line) continue;
    seen.insert(pin.id);
    NotePinChip*& chip = chips_[pin.id];
    if (!chip) {
      const QString id = pin.id;
      chip = new NotePinChip(id, viewport);
      chip->gestures.onTap = [this, id] { hooks_.openPin(id); };
      if (!viewOnly()) {
        chip->gestures.onDragStart = [this, id] {
          held.pin = id;
          held.pinDy = 0;
          held.scrolled = 0;
          return true;
        };
        chip->gestures.onMove = [this, id](double dy) {
          held.pinDy = dy + held.scrolled;
          layoutItems();
          NotePinChip* c = pinChip(id);
          if (!c) return;
          hooks_.edgeScrollAt(c->gestures.lastGlobal(), [this](double step) {
            held.scrolled += step;
            held.pinDy += step;
            layoutItems();
          });
        };
        chip->gestures.onMoveEnd = [this, id](double) {
          hooks_.stopEdgeScroll();
          hooks_.dropChip(id);
        };
        chip->gestures.onCancel = [this] {
          hooks_.stopEdgeScroll();
          held.pin.reset();
          held.pinDy = 0;
          layoutItems();
        };
      }
      chip->show();
    }
    QString title;
    char16_t icon = icons::file;
    NotePinChip::Glyph glyph = NotePinChip::Glyph::icon;
    QString time;
    bool live = false;
    if (pin.kind == NotePin::Kind::recording) {
      // The index counts in recordings for this kind and in atts.entries for the others.
      const SketchRecording& r = lines_.recordings[pin.index];
      title = r.title;
      glyph = NotePinChip::Glyph::mic;
      time = note_item_forms::clockOf(r.dur);
      if (hooks_.liveRecId() == r.id) {
        live = true;
        glyph = RecordingCenter::state.value()->paused ? NotePinChip::Glyph::pause
                                                       : NotePinChip::Glyph::recordDot;
        // Whole seconds gone, as the bottom bar's counter reads.
        time = recording_views::truncatedClock(RecordingCenter::elapsedMs.value());
      }
    } else {
      const MediaEntry& entry = lines_.atts.entries[pin.index];
      if (const TaskAtt* att = std::get_if<TaskAtt>(&entry)) {
        title = att->name;
        icon = task_media::isPdfMime(att->mime) ? icons::pdf : icons::file;
      } else if (const DocLink* link = std::get_if<DocLink>(&entry)) {
        title = attachments_window::linkTitle(*link);
        const QString kind = attachments_window::linkKind(*link);
        icon = kind == doc_kinds::kTaskList     ? icons::taskList
               : kind == doc_kinds::kFlashcards ? icons::cards
               : kind == doc_kinds::kFolder     ? icons::folder
               : kind == doc_kinds::kSketchpad  ? icons::pen
                                                : icons::note;
      } else {
        title = TaskCellMedia::titleOf(entry);
      }
    }
    title = attachments_window::shownLabel(title);
    const bool dragged = held.pin == pin.id;
    chip->setContent(glyph, icon, title, time, live, dragged, std::max(60.0, contentWidth() - 120));
    chip->pulse.setMark(pulseMark_ && pulseMark_->first == pin.id ? std::optional<int>(pulseMark_->second)
                                                                  : std::nullopt);
    const double h = blockHeight(*pin.line, 1);
    double top = lineTopY(*pin.line);
    if (dragged) top += held.pinDy;
    const bool near = top + h >= scroll - viewportH && top - 30 <= scroll + 2 * viewportH;
    chip->setVisible(near);
    // At most 24 high and centred on its line: a line wrapped to a height of 48 puts the chip 12
    // below its top.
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

void NoteItemLayout::layoutDropBar(double scroll) {
  std::optional<int> target;
  // The arguments are those dropImage passes, so the bar and the drop agree on the gap before
  // dropImage snaps it out of blocks.
  if (held.image) {
    const int at = lines_.imageIndex(*held.image);
    if (at >= 0) {
      const NoteImage& image = lines_.images[at];
      const double top = lineTopY(image.line);
      target = dropGap(image.line, image.lines, frameHeight(image, false), held.imageDy, top + held.imageDy);
    }
  } else if (held.pin) {
    for (const NotePin& pin : lines_.pins())
      if (pin.id == *held.pin && pin.line)
        target = dropGap(*pin.line, 1, lineExtent(), held.pinDy, lineTopY(*pin.line) + held.pinDy);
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

void NoteItemLayout::layoutSelection(double scroll, double viewportH) {
  const int at = held.selected ? lines_.imageIndex(*held.selected) : -1;
  const bool show = at >= 0 && !held.image && !viewOnly();
  // Goes by the image alone, so a selection is still reported while it is dragged and its bar is
  // hidden.
  if (hooks_.selectionShown) hooks_.selectionShown(at >= 0);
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
    // One handle serves whichever image is selected, so it reads the selection at each event.
    handle_->onStart = [this] {
      if (held.selected) hooks_.resizeStart(*held.selected);
    };
    handle_->onUpdate = [this](double delta) {
      if (held.selected) hooks_.resizeUpdate(*held.selected, delta);
    };
    handle_->onEnd = [this] {
      if (held.selected) hooks_.resizeEnd(*held.selected);
    };
    handle_->onCancel = [this] { hooks_.resizeCancel(); };
  }
  const QRect frame = frames_.contains(id) ? frames_[id]->geometry() : QRect();
  // QRect::right() is the last pixel inside, so adding 1 gives the true edge: 320 wide from 12 has
  // right() 331 and its edge at 332.
  handle_->move(frame.right() + 1 - NoteResizeHandle::kArea / 2,
                frame.bottom() + 1 - NoteResizeHandle::kArea / 2);
  handle_->show();
  handle_->raise();
  // The buttons hold the id they were made with, so another image needs a new bar.
  if (!imageBar_ || imageBarFor_ != id) {
    delete imageBar_;
    auto* view = new SelectionBarButton(icons::text(icons::fullSize), QStringLiteral("View full size"));
    view->onPressed = [this, id] { hooks_.openImage(id); };
    auto* unpin = new SelectionBarButton(icons::text(icons::unpin),
                                         QStringLiteral("Unpin from the text (stays in Attachments)"));
    unpin->onPressed = [this, id] { hooks_.unpinImage(id); };
    auto* done = new SelectionBarButton(icons::text(icons::check), QStringLiteral("Done"));
    done->onPressed = [this] { selectImage(std::nullopt); };
    imageBar_ = new SelectionBar({view, unpin, new SelectionBarDivider, done}, viewport);
    imageBarFor_ = id;
  }
  const QSize size = imageBar_->sizeHint();
  const double frameTop = frame.top() - 2 + scroll;  // content y
  // Above the image if there is room, else below it, else at the top of the view. With scroll 0,
  // padTop_ 16 and a viewport of 600, v is 26. A frameTop of 100 gives a = 44, which is used. A
  // frameTop of 40 gives a = -16, too high: with a height of 200, b = 250 is used, as 302 <= 544;
  // with 600, b = 650 does not fit and y is 26.
  const double a = frameTop - 56, b = frameTop + frame.height() + 10, v = scroll + padTop_ + 10;
  const double y = a >= v ? a : (b + 52 <= scroll + viewportH - 56 ? b : v);
  imageBar_->setGeometry(QRectF(kSide, y - scroll, size.width(), size.height()).toRect());
  imageBar_->show();
  imageBar_->raise();
}

NoteImageFrame* NoteItemLayout::imageFrame(const QString& id) const { return frames_.value(id); }

NotePinChip* NoteItemLayout::pinChip(const QString& id) const { return chips_.value(id); }

// None clears the selection, and the pass that follows hides the bar.
void NoteItemLayout::selectImage(std::optional<QString> id) {
  held.selected = std::move(id);
  layoutItems();
}
