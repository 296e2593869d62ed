#include "screens/note/note_attachments.h"

#include <QFileDialog>
#include <QPointer>
#include <QRegularExpression>
#include <cmath>

#include "audio/audio_player_io.h"
#include "audio/audio_tools_io.h"
#include "base/uncaught.h"
#include "editor/text_editor.h"
#include "kit/escape_stack.h"
#include "platform/media_store_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "screens/note/note_attachments_panel.h"
#include "screens/note/note_body_writes.h"
#include "screens/note/note_context.h"
#include "screens/note/note_document.h"
#include "screens/note/note_image_edits.h"
#include "screens/note/note_item_forms.h"
#include "screens/note/note_items.h"
#include "screens/note/note_player.h"
#include "screens/note/note_recordings.h"
#include "screens/panes/attachments/attachment_controls.h"
#include "screens/panes/attachments/attachment_pager.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/panes/doc_chrome.h"
#include "ui/frame_scheduler.h"
#include "ui/view.h"

namespace {

QCoro::Task<> done() { co_return; }

}  // namespace

// A cancelled dialog gives an empty path, which becomes nullopt, and addPicked then ends without a
// change.
std::function<std::optional<PickedFile>(QWidget*)> NoteAttachments::pickFile = [](QWidget* context) {
  const QString path = QFileDialog::getOpenFileName(context, QStringLiteral("Attach a file"));
  if (path.isEmpty()) return std::optional<PickedFile>();
  return std::optional<PickedFile>(PickedFile::atPath(path));
};

// Both callbacks go through c_ when they are called, so the scroller works with the current offset
// and not with one taken at construction.
NoteAttachments::NoteAttachments(NoteContext& c)
    : c_(c),
      edge_([this] { return c_.editor->scrollOffset(); },
            [this](double delta) { c_.body->dragScroll(delta); }) {}

const std::optional<std::pair<QString, int>>& NoteAttachments::pulseMark() const { return c_.pulseMark; }

// Works on the first pin with this id and returns; an unknown id changes nothing, not even the
// saved state.
void NoteAttachments::togglePin(const QString& pinId) {
  if (c_.viewOnly()) return;
  for (const NotePin& pin : c_.lines.pins()) {
    if (pin.id != pinId) continue;
    if (!pin.line) {
      int line = pinTargetLine();
      if (pin.kind == NotePin::Kind::recording) {
        // A recording goes below the caret's text when the caret stands at its end.
        const QString& text = c_.ctrl.text();
        const ui::TextSelection sel = c_.ctrl.value().selection;
        // A selection with a negative end means there is no caret, and the end of the text is
        // taken instead.
        const int caret = sel.base >= 0 && sel.extent >= 0 ? sel.start() : int(text.size());
        const int lineEnd =
            NoteLines::lineStartOffset(text, line) + int(NoteLines::lineText(text, line).size());
        if (line < NoteLines::lineCount(text) && !NoteLines::lineText(text, line).isEmpty() &&
            caret >= lineEnd)
          ++line;
      }
      // reserveLineAt runs first, as the argument, so the pin gets the line that was really
      // reserved for it.
      c_.lines.attachmentEdit([&] { c_.lines.setPinLine(pin, c_.lines.reserveLineAt(line)); });
      // The offset is measured in the text after the edit, which already holds the reserved line.
      // The scroll waits for the frame to end, and the note may be closed by then, hence the
      // guard.
      const int at = NoteLines::lineStartOffset(c_.ctrl.text(), line);
      QPointer<QWidget> self(c_.screen);
      ui::FrameScheduler::addPostFrameCallback([this, self, at](qint64) {
        if (self) c_.body->revealOffset(at);
      });
      c_.toast(QStringLiteral("Pinned here — drag the chip to move it"));
    } else {
      // The old line is read before the pin is cleared, since it is needed to remove the reserved
      // line afterwards. dropChip and removeAtt keep the same order: first the pin lets go, then
      // its line is removed.
      const int old = *pin.line;
      c_.lines.attachmentEdit([&] {
        c_.lines.setPinLine(pin, std::nullopt);
        c_.lines.removeReservedLines(old, 1);
      });
      c_.toast(QStringLiteral("Removed from the text"));
    }
    c_.lines.recsDirty = true;
    c_.document->save();
    c_.attsChanged();
    c_.panel->rebuild();
    c_.items->queueItemsLayout();
    return;
  }
}

// Turns the drag distance into a gap between lines and moves the reserved line there. Without a
// pinned chip of this id, or without a gap to drop into, the text stays as it was and only the
// layout runs.
void NoteAttachments::dropChip(const QString& pinId) {
  std::optional<NotePin> pin;
  for (const NotePin& p : c_.lines.pins())
    if (p.id == pinId && p.line) pin = p;
  std::optional<int> target;
  // This must come before the held offset is reset below, because both the distance and the chip's
  // dragged top are computed from pinDy.
  if (pin)
    target = c_.items->dropGap(*pin->line, 1, c_.items->lineExtent(), c_.items->held.pinDy,
                               c_.items->lineTopY(*pin->line) + c_.items->held.pinDy);
  c_.items->held.pin.reset();
  c_.items->held.pinDy = 0;
  if (pin && target) {
    int t = *target;
    const int line = *pin->line;
    c_.lines.attachmentEdit([&] {
      c_.lines.setPinLine(*pin, std::nullopt);
      const int removed = c_.lines.removeReservedLines(line, 1);
      if (line < t) t = std::max(0, t - removed);
      c_.lines.setPinLine(*pin, c_.lines.reserveLineAt(t));
    });
    c_.lines.recsDirty = true;
    c_.document->save();
  }
  // Runs also when nothing was dropped: with pinDy back at 0 the chip returns to its line.
  c_.items->layoutItems();
  c_.items->queueItemsLayout();
}

QCoro::Task<> NoteAttachments::addPicked(bool camera) {
  if (c_.viewOnly()) co_return;
  QPointer<QWidget> self(c_.screen);
  std::optional<PickedFile> picked;
  if (camera) {
    auto taking = audio_tools_io::capturePhoto();
    const std::optional<audio_tools_io::DeviceFile> photo = co_await std::move(taking);
    if (photo) picked = PickedFile::inMemory(photo->name, photo->mime, photo->bytes);
  } else if (pickFile) {
    picked = pickFile(c_.screen);
  }
  // Covers a cancelled choice, a photo that was not taken and a note closed during the wait.
  if (!picked || !self) co_return;
  if (camera) {
    co_await c_.images->insertImage(std::move(*picked));
    co_return;
  }
  co_await addFile(std::move(*picked));
}

// Sorts by MIME type, images first, then audio. Only what is neither gets stored as a plain
// attachment entry here.
QCoro::Task<> NoteAttachments::addFile(PickedFile file) {
  if (c_.viewOnly()) co_return;
  if (task_media::isImageMime(file.mime)) {
    co_await c_.images->insertImage(std::move(file));
    co_return;
  }
  if (task_media::isAudioMime(file.mime)) {
    co_await insertAudioFile(std::move(file));
    co_return;
  }
  QPointer<QWidget> self(c_.screen);
  const std::optional<TaskAtt> att =
      co_await attachments_window::storeAttachment(c_.screen, std::move(file), c_.docId);
  // Without a stored attachment there is no entry to add, so the note's list stays unchanged.
  if (!att || !self) co_return;
  c_.lines.attachmentEdit([&] { c_.lines.atts.entries.prepend(*att); });
  c_.document->writeAtts();
  c_.panel->rebuild();
}

// Reads, checks, stores and measures the file before the note's text is touched, so a refused file
// ends in a toast with no recording and no reserved line.
QCoro::Task<> NoteAttachments::insertAudioFile(PickedFile file) {
  if (c_.viewOnly()) co_return;
  QPointer<QWidget> self(c_.screen);
  importingAudio_ = true;
  layoutImportSpinner();
  // The spinner goes in every case, also when a step fails.
  struct SpinnerOff {
    QPointer<QWidget> screen;
    NoteAttachments* atts;
    ~SpinnerOff() {
      // The screen pointer is tested before atts is used, because the coroutine can end after the
      // note has closed.
      if (!screen) return;
      atts->importingAudio_ = false;
      atts->layoutImportSpinner();
    }
  } off{self, this};
  const QByteArray bytes = co_await file.readBytes();
  if (!self) co_return;
  auto checking = audio_tools_io::audioFileRefusal(bytes);
  const std::optional<QString> refusal = co_await checking;
  if (!self) co_return;
  if (refusal) {
    c_.toast(*refusal);
    co_return;
  }
  // One id names the stored bytes, the upload and the recording entry, which is what links the
  // three.
  const QString id = QStringLiteral("rec-") + repo::newId();
  co_await MediaStore::put(id, bytes);
  // Launched without waiting, so a slow upload does not hold up the import. The bytes are put into
  // the store before it starts.
  uncaught::launch(Repo::uploadMedia(id, c_.docId));
  const double seconds = co_await audio_tools_io::probeAudioDuration(bytes, file.mime);
  QString title = file.name;
  // Only the last extension goes: "take.1.mp3" becomes "take.1". A file named ".mp3" has nothing
  // left and gets the title "Audio".
  static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z0-9]+$"));
  title.remove(extension);
  title = title.trimmed();
  if (title.isEmpty()) title = QStringLiteral("Audio");
  if (!self) co_return;
  c_.lines.attachmentEdit([&] {
    SketchRecording r;
    r.id = id;
    r.title = title;
    r.at = Clock::nowMs();
    // The duration is kept in whole milliseconds: 2.3456 seconds becomes 2346.
    r.dur = std::llround(seconds * 1000);
    r.mime = file.mime;
    r.len = bytes.size();
    // Uses the caret's line even when it is scrolled out of view, unlike togglePin, which goes by
    // pinTargetLine.
    r.line = c_.lines.reserveLineAt(c_.lines.caretLine());
    c_.lines.recordings.append(r);
  });
  // The reserved line is part of the text: both are written now.
  c_.lines.recsDirty = true;
  c_.writes->writeNow();
  c_.attsChanged();
  c_.panel->rebuild();
  c_.items->queueItemsLayout();
  c_.toast(QStringLiteral("Audio added at the cursor line — drag its chip to move it"));
}

QCoro::Task<> NoteAttachments::pickTileLink() {
  if (c_.viewOnly()) co_return;
  QPointer<QWidget> self(c_.screen);
  auto picking = attachments_window::pickTileLink(c_.screen, c_.docId);
  const std::optional<DocLink> link = co_await std::move(picking);
  if (!link || !self) co_return;
  co_await addTileLink(*link);
}

QCoro::Task<> NoteAttachments::renameAttFile(QString id, QString name) {
  if (c_.viewOnly() || name.trimmed().isEmpty()) co_return;
  // Only file entries take a name; a link with this id is passed over. The list is written and the
  // panel rebuilt even when no entry matched.
  for (MediaEntry& e : c_.lines.atts.entries)
    if (TaskAtt* f = std::get_if<TaskAtt>(&e); f && f->id == id) f->name = name.trimmed();
  c_.document->writeAtts();
  c_.panel->rebuild();
  c_.items->queueItemsLayout();
}

void NoteAttachments::previewImage(const QString& id, bool fromWindow) {
  // The images and the pinned recordings, in the order of their lines.
  struct Shown {
    TaskAtt entry;
    qint64 line;
  };
  std::vector<Shown> shown;
  attachment_pager::Options options;
  for (const NoteImage& image : c_.lines.images)
    shown.push_back({note_item_forms::fileOf(image), image.line});
  for (const SketchRecording& r : c_.lines.recordings) {
    // Recordings without a line have no place in the order, and the running one is not finished
    // yet.
    if (!r.line || c_.recordings->liveRecId() == r.id) continue;
    TaskAtt entry;
    entry.id = r.id;
    entry.name = r.title;
    entry.mime = r.mime;
    entry.len = r.len;
    entry.media = r.media;
    shown.push_back({entry, *r.line});
    // The pager entry holds no duration or line, so the full recording goes along under the same
    // id.
    options.recordings.insert(r.id, r);
  }
  std::stable_sort(shown.begin(), shown.end(),
                   [](const Shown& a, const Shown& b) { return a.line < b.line; });
  QList<TaskAtt> entries;
  int start = 0;
  for (const Shown& one : shown) {
    // An id that is not among the shown items leaves the start at 0, the first one.
    if (one.entry.id == id) start = int(entries.size());
    entries.append(one.entry);
  }
  options.forDoc = c_.docId;
  const QPointer<QWidget> self(c_.screen);
  options.onAudioPlay = [this, self] {
    if (self && c_.player->player()) c_.player->player()->pause();
  };
  options.onAudioContinue = [this, self](SketchRecording recording,
                                         std::unique_ptr<AudioPlayerController> player) {
    if (!self) {
      // The player is handed over with ownership. With the note gone nobody would take it on, so
      // it is disposed here.
      if (player) player->dispose();
      return;
    }
    c_.player->adopt(std::move(recording), std::move(player));
  };
  // In a view-only note these callbacks stay unset. Deleting is passed on only when the preview
  // was opened from the attachments window.
  if (!c_.viewOnly()) {
    options.onRecordingChanged = [this, self](const SketchRecording& r) {
      if (self) c_.recordings->store(r, false);
    };
    options.onRename = [this, self](TaskAtt entry, QString name) {
      if (self) c_.images->renameImage(entry.id, name);
      return done();
    };
    if (fromWindow)
      options.onDelete = [this, self](TaskAtt entry) {
        return self ? c_.images->deleteImage(entry.id, true) : done();
      };
  }
  attachment_pager::Download download = [this, self](const TaskAtt& entry, const QByteArray& bytes) {
    if (self) attachments_window::saveAttachmentBytes(self, entry.name, bytes);
  };
  uncaught::launch(attachment_pager::showAttachmentsPreview(c_.screen, entries, start, std::move(download),
                                                            std::move(options)));
}

void NoteAttachments::locate(const QString& id, int line) {
  // The number grows with each call, so pointing out the same item twice still gives a new mark.
  c_.pulseMark = std::make_pair(id, ++pulseSeq_);
  c_.panel->fade().setHidden(c_.panel->isOpen());
  c_.items->layoutItems();
  c_.body->revealOffset(NoteLines::lineStartOffset(c_.ctrl.text(), line));
  // Restarting the timer gives the latest item its full 1800 ms; otherwise the earlier call's
  // timer would clear the new mark too soon.
  pulseTimer_.stop();
  pulseTimer_.setCallback([this] {
    c_.pulseMark.reset();
    c_.panel->fade().setHidden(false);
    c_.items->layoutItems();
  });
  pulseTimer_.start(kPulseMs);
}

void NoteAttachments::layoutImportSpinner() {
  if (!importingAudio_) {
    if (importSpinner_) importSpinner_->hide();
    return;
  }
  if (!importSpinner_) {
    importSpinner_ = new NoteBusySpinner(c_.screen);
    importSpinner_->setAccessibleName(QStringLiteral("Importing audio"));
  }
  // A 20 by 20 square, 12 from the right edge: on a screen 400 wide its left side is at 368.
  importSpinner_->setGeometry(c_.screen->width() - 12 - 20, int(c_.padTop) + 8, 20, 20);
  importSpinner_->show();
  importSpinner_->raise();
}

QCoro::Task<> NoteAttachments::addTileLink(DocLink link) {
  if (c_.viewOnly()) co_return;
  // An added link takes no line of the text, so writing the entries is enough and the text is not
  // saved.
  c_.lines.attachmentEdit([&] { c_.lines.atts.entries.prepend(link); });
  c_.document->writeAtts();
  c_.panel->rebuild();
}

QCoro::Task<> NoteAttachments::removeAtt(QString entryId) {
  if (c_.viewOnly()) co_return;
  // Looked up before the edit, because the edit clears it. An unpinned entry has no line, and then
  // the text is neither changed nor saved.
  const std::optional<int> line = c_.lines.attLines.lineOf(entryId);
  c_.lines.attachmentEdit([&] {
    if (line) {
      c_.lines.attLines.set(entryId, std::nullopt);
      c_.lines.removeReservedLines(*line, 1);
    }
    c_.lines.atts.entries.removeIf([&](const MediaEntry& e) { return TaskCellMedia::idOf(e) == entryId; });
  });
  if (line) {
    c_.lines.recsDirty = true;
    c_.document->save();
  }
  c_.document->writeAtts();
  c_.panel->rebuild();
  c_.items->queueItemsLayout();
}

void NoteAttachments::edgeScrollAt(QPointF global, std::function<void(double step)> onTick) {
  if (!c_.screen->isVisible() || c_.screen->height() <= 0) return;
  // The pointer is mapped to the screen's coordinates, the same ones in which the top padding and
  // the footer bound the area.
  edge_.follow(c_.screen->mapFromGlobal(global).y(), c_.padTop,
               c_.screen->height() - doc_header::docFooterExtent(c_.screen), std::move(onTick));
}

// The hooks capture this, so the layout must not call them after this object is gone.
NoteItemLayoutHooks NoteAttachments::layoutHooks() {
  NoteItemLayoutHooks h;
  h.viewOnly = [this] { return c_.viewOnly(); };
  h.liveRecId = [this] { return c_.recordings->liveRecId(); };
  h.needPicture = [this](const QString& id) { uncaught::launch(c_.images->ensureImageLoaded(id)); };
  h.openImage = [this](const QString& id) { previewImage(id, false); };
  h.openPin = [this](const QString& id) { openPin(id); };
  h.unpinImage = [this](const QString& id) { c_.images->unpinImage(id); };
  h.edgeScrollAt = [this](QPointF global, std::function<void(double)> onTick) {
    edgeScrollAt(global, std::move(onTick));
  };
  h.stopEdgeScroll = [this] { edge_.stop(); };
  h.dropImage = [this](const QString& id) { c_.images->dropImage(id); };
  h.dropChip = [this](const QString& pinId) { dropChip(pinId); };
  h.resizeStart = [this](const QString& id) { c_.images->resizeStart(id); };
  h.resizeUpdate = [this](const QString& id, double delta) { c_.images->resizeUpdate(id, delta); };
  h.resizeEnd = [this](const QString& id) { c_.images->resizeEnd(id); };
  h.resizeCancel = [this] { c_.images->resizeCancel(); };
  h.selectionShown = [this](bool selected) {
    if (c_.imageLayer) c_.imageLayer->setActive(selected);
  };
  return h;
}

void NoteAttachments::openPin(const QString& id) {
  // The running recording's chip opens the panel with its live card.
  if (c_.recordings->liveRecId() == id) {
    if (!c_.panel->isOpen()) c_.panel->toggle();
    return;
  }
  for (const NotePin& p : c_.lines.pins()) {
    if (p.id != id) continue;
    if (p.kind == NotePin::Kind::recording) {
      c_.recordings->openPin(id);
      return;
    }
    if (c_.viewOnly()) {
      // For pins other than recordings, index is the position in atts.entries; recordings have to
      // return before this point.
      attachments_window::openDocAttEntry(c_.screen, c_.lines.atts.entries[p.index], c_.lines.atts.entries,
                                          c_.docId);
      return;
    }
    attachments_window::openDocAttEntry(
        c_.screen, c_.lines.atts.entries[p.index], c_.lines.atts.entries, c_.docId,
        [this](TaskAtt e) { return removeAtt(e.id); },
        [this](TaskAtt e, QString name) { return renameAttFile(e.id, name); });
    return;
  }
}

int NoteAttachments::pinTargetLine() const {
  const int caret = c_.lines.caretLine();
  const double viewportH = c_.editor->field()->viewport()->height();
  if (viewportH <= 0) return caret;
  const double scroll = c_.editor->scrollOffset();
  const double top = scroll + c_.padTop;
  const ui::TextSelection sel = c_.ctrl.value().selection;
  const double caretTop = c_.items->lineTopY(caret);
  // With scroll 300, top padding 50, viewport 600 and footer 60, the caret's line counts as in
  // view when its top is from 350 up to but not including 832. Otherwise the line at content
  // height 358 is taken.
  if (sel.base >= 0 && sel.extent >= 0 && top <= caretTop &&
      caretTop < scroll + viewportH - doc_header::docFooterExtent(c_.screen) - 8)
    return caret;
  return c_.items->lineAtContentY(top + 8);
}

// Calls made while a check is queued are dropped, so the previous line of the first one is used.
void NoteAttachments::caretCheck(int previousLine) {
  if (caretCheckQueued_) return;
  caretCheckQueued_ = true;
  QPointer<QWidget> self(c_.screen);
  QMetaObject::invokeMethod(
      c_.screen,
      [this, self, previousLine] {
        if (!self) return;
        caretCheckQueued_ = false;
        // Judged when the queued call runs, not when it was asked for. An input method's
        // unfinished composition is left alone, as moving the caret would disturb it.
        if (!c_.bodyFocused || c_.viewOnly() || c_.ctrl.value().composing.isValid()) return;
        c_.lines.caretOutOfAttachments(previousLine);
      },
      Qt::QueuedConnection);
}
