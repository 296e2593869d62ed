// The note screen's pins and attachment entries: files, photos, audio and
// tile links added from the attachments panel, the panel's rows, pointing an
// item out, the preview pager, and scrolling at the body's edges while an
// item is dragged.
#include <QFileDialog>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>

#include "audio/audio_player_io.h"
#include "audio/audio_tools_io.h"
#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "kit/header_icons.h"
#include "platform/media_store_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "screens/note/note_bottom_bar.h"
#include "screens/note/note_item_forms.h"
#include "screens/note/note_items.h"
#include "screens/note/note_pin_buttons.h"
#include "screens/note/note_screen.h"
#include "screens/panes/attachment_controls.h"
#include "screens/panes/attachment_pager.h"
#include "screens/panes/attachments_window.h"
#include "screens/panes/doc_chrome.h"
#include "screens/panes/recording_badge.h"
#include "screens/panes/recording_controls.h"
#include "screens/panes/sketch_audio_views.h"
#include "ui/frame_scheduler.h"
#include "ui/theme.h"

namespace {

// A task that finishes at once, for callbacks that must return one but have nothing to wait for.
QCoro::Task<> done() { co_return; }

}  // namespace

// ---- pins and attachment entries ----

void NoteScreen::togglePin(const QString& pinId) {
  // Pins an item that has no line and unpins one that has. An id that matches no pin changes
  // nothing.
  if (viewOnly()) return;
  for (const NotePin& pin : lines_.pins()) {
    if (pin.id != pinId) continue;
    if (!pin.line) {
      int line = pinTargetLine();
      if (pin.kind == NotePin::Kind::recording) {
        // A recording goes below the caret's text when the caret stands at its end.
        const QString& text = ctrl_.text();
        const ui::TextSelection sel = ctrl_.value().selection;
        // Without a valid selection the caret counts as standing at the end of the text.
        const int caret = sel.base >= 0 && sel.extent >= 0 ? sel.start() : int(text.size());
        const int lineEnd =
            NoteLines::lineStartOffset(text, line) + int(NoteLines::lineText(text, line).size());
        if (line < NoteLines::lineCount(text) && !NoteLines::lineText(text, line).isEmpty() &&
            caret >= lineEnd)
          ++line;
      }
      // The line is reserved before the pin is set, because the pin stores the number that
      // reserveLineAt returns.
      lines_.attachmentEdit([&] { lines_.setPinLine(pin, lines_.reserveLineAt(line)); });
      const int at = NoteLines::lineStartOffset(ctrl_.text(), line);
      QPointer<NoteScreen> self(this);
      // The scroll waits until the next frame is done, so the editor can take in the new line
      // first. The screen may close in between, hence the guarded pointer.
      ui::FrameScheduler::addPostFrameCallback([self, at](qint64) {
        if (self) self->body_->revealOffset(at);
      });
      toast(QStringLiteral("Pinned here — drag the chip to move it"));
    } else {
      // The number is kept apart because the pin gives up its line before that line is removed
      // from the text.
      const int old = *pin.line;
      lines_.attachmentEdit([&] {
        lines_.setPinLine(pin, std::nullopt);
        lines_.removeReservedLines(old, 1);
      });
      toast(QStringLiteral("Removed from the text"));
    }
    // Marks the line data as changed before the save is asked for, so that the write covers the
    // pin as well as the text.
    lines_.recsDirty = true;
    save();
    // Raising the revision tells its listeners that pins changed; the player bar is rebuilt this
    // way.
    attRev_.set(attRev_.value() + 1);
    rebuildPanel();
    items_.queueItemsLayout();
    return;
  }
}

// Ends the drag of a chip. The target gap is worked out while the drag offset is still held; the
// offset is then cleared in any case, so a drop without a target leaves the chip on its old line.
void NoteScreen::dropChip(const QString& pinId) {
  std::optional<NotePin> pin;
  for (const NotePin& p : lines_.pins())
    if (p.id == pinId && p.line) pin = p;
  std::optional<int> target;
  // The last argument is the height at which the chip is now drawn: a line top of 200 and a drag
  // of 45 give 245.
  if (pin)
    target = items_.dropGap(*pin->line, 1, items_.lineExtent(), items_.held.pinDy,
                            lineTopY(*pin->line) + items_.held.pinDy);
  items_.held.pin.reset();
  items_.held.pinDy = 0;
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
  items_.layoutItems();
  items_.queueItemsLayout();
}

// Fetches a file from the camera or the picker. A photo goes straight to insertImage, whereas a
// picked file goes to addFile, which sorts it by type.
QCoro::Task<> NoteScreen::_addFile(bool camera) {
  if (viewOnly()) co_return;
  QPointer<NoteScreen> self(this);
  std::optional<PickedFile> picked;
  if (camera) {
    auto taking = audio_tools_io::capturePhoto();
    const std::optional<audio_tools_io::DeviceFile> photo = co_await std::move(taking);
    if (photo) picked = PickedFile::inMemory(photo->name, photo->mime, photo->bytes);
  } else if (pickFile) {
    // pickFile is a replaceable function. If it is empty, picked stays unset and the check below
    // ends the call, just as after a cancelled choice.
    picked = pickFile(this);
  }
  if (!picked || !self) co_return;
  if (camera) {
    co_await insertImage(std::move(*picked));
    co_return;
  }
  co_await addFile(std::move(*picked));
}

// Chooses the form by mime type: an image is placed in the text, audio becomes a pinned recording,
// and anything else is stored and put at the front of the attachment entries.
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

// Stores the audio under a new id, starts its upload, measures its length and then adds it as a
// recording on a line of its own. The note's own data is changed after the last wait, in one
// attachment edit.
QCoro::Task<> NoteScreen::_insertAudioFile(PickedFile file) {
  if (viewOnly()) co_return;
  QPointer<NoteScreen> self(this);
  importingAudio_ = true;
  layoutImportSpinner();
  // The spinner goes in every case, also when a step fails.
  struct SpinnerOff {
    // As a local of the coroutine this object is destroyed at every co_return and when an
    // exception passes through. The guarded pointer makes it do nothing once the screen is gone.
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
  // The bytes must be in the store before the upload starts, because the upload is given only the
  // id.
  co_await MediaStore::put(id, bytes);
  uncaught::launch(Repo::uploadMedia(id, docId_));
  const double seconds = co_await audio_tools_io::probeAudioDuration(bytes, file.mime);
  QString title = file.name;
  static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z0-9]+$"));
  // Only the last extension goes: "talk.final.mp3" becomes "talk.final". A name such as ".mp3"
  // ends up empty and gets the fallback title below.
  title.remove(extension);
  title = title.trimmed();
  if (title.isEmpty()) title = QStringLiteral("Audio");
  if (!self) co_return;
  lines_.attachmentEdit([&] {
    SketchRecording r;
    r.id = id;
    r.title = title;
    r.at = Clock::nowMs();
    // The probe reports seconds and the note keeps whole milliseconds: 2.3456 becomes 2346.
    r.dur = std::llround(seconds * 1000);
    r.mime = file.mime;
    r.len = bytes.size();
    r.line = lines_.reserveLineAt(lines_.caretLine());
    lines_.recordings.append(r);
  });
  // The reserved line is part of the text: both are written now.
  lines_.recsDirty = true;
  writes_.writeNow();
  attRev_.set(attRev_.value() + 1);
  rebuildPanel();
  items_.queueItemsLayout();
  toast(QStringLiteral("Audio added at the cursor line — drag its chip to move it"));
}

QCoro::Task<> NoteScreen::_addTileLink() {
  if (viewOnly()) co_return;
  QPointer<NoteScreen> self(this);
  auto picking = attachments_window::pickTileLink(this, docId_);
  const std::optional<DocLink> link = co_await std::move(picking);
  // A cancelled choice or a closed screen leaves the note as it was.
  if (!link || !self) co_return;
  co_await addTileLink(*link);
}

// Renames a file entry; a blank name is ignored and entries of other types are passed over. Unlike
// adding and removing, this does not go through attachmentEdit.
QCoro::Task<> NoteScreen::renameAttFile(QString id, QString name) {
  if (viewOnly() || name.trimmed().isEmpty()) co_return;
  for (MediaEntry& e : lines_.atts.entries)
    if (TaskAtt* f = std::get_if<TaskAtt>(&e); f && f->id == id) f->name = name.trimmed();
  writeAtts();
  rebuildPanel();
  items_.queueItemsLayout();
}

// Opens the pager at the given item, or at the first one if the id is not found. With fromWindow
// set, the preview also offers to delete.
void NoteScreen::_previewImage(const QString& id, bool fromWindow) {
  // The images and the pinned recordings, in the order of their lines.
  struct Shown {
    TaskAtt entry;
    qint64 line;
  };
  std::vector<Shown> shown;
  attachment_pager::Options options;
  for (const NoteImage& image : lines_.images) shown.push_back({note_item_forms::fileOf(image), image.line});
  for (const SketchRecording& r : lines_.recordings) {
    // Unpinned recordings have no place in the line order, and the one still running is left out
    // too.
    if (!r.line || liveRecId() == r.id) continue;
    TaskAtt entry;
    entry.id = r.id;
    entry.name = r.title;
    entry.mime = r.mime;
    entry.len = r.len;
    entry.media = r.media;
    shown.push_back({entry, *r.line});
    // The pager entry carries only file fields, so the full recording is passed along under the
    // same id.
    options.recordings.insert(r.id, r);
  }
  // The stable sort keeps images ahead of recordings that have the same line number.
  std::stable_sort(shown.begin(), shown.end(),
                   [](const Shown& a, const Shown& b) { return a.line < b.line; });
  QList<TaskAtt> entries;
  int start = 0;
  for (const Shown& one : shown) {
    // Before the append, the size of the list is the index this entry will get, so start is right
    // for the sorted order.
    if (one.entry.id == id) start = int(entries.size());
    entries.append(one.entry);
  }
  options.forDoc = docId_;
  const QPointer<NoteScreen> self(this);
  // Audio started in the pager pauses the screen's own player, so the two do not sound together.
  options.onAudioPlay = [self] {
    if (self && self->playback_.player()) self->playback_.player()->pause();
  };
  // The pager gives up ownership of its player here. If the screen is gone nobody can adopt the
  // player, so it is disposed of on the spot.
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
    // The true tells deleteImage that the removal is already confirmed, so it does not show its
    // own question.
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
  // The counter makes each mark differ from the last, even when the same item is pointed out twice
  // in a row.
  pulseMark_ = std::make_pair(id, ++pulseSeq_);
  // An open panel is hidden so that it does not cover the line. It comes back when the timer
  // fires, or sooner if the user toggles the panel.
  panelFade_.setHidden(panelOpen_);
  items_.layoutItems();
  body_->revealOffset(NoteLines::lineStartOffset(ctrl_.text(), line));
  // Stopping the old timer first keeps an earlier pulse from ending this one too soon.
  pulseTimer_.stop();
  pulseTimer_.setCallback([this] {
    pulseMark_.reset();
    panelFade_.setHidden(false);
    items_.layoutItems();
  });
  pulseTimer_.start(kPulseMs);
}

// Brings the spinner in line with importingAudio_, so it can be called both from the import and on
// layout. The widget is created at first need, then hidden and reused.
void NoteScreen::layoutImportSpinner() {
  if (!importingAudio_) {
    if (importSpinner_) importSpinner_->hide();
    return;
  }
  if (!importSpinner_) {
    importSpinner_ = new NoteBusySpinner(this);
    importSpinner_->setAccessibleName(QStringLiteral("Importing audio"));
  }
  // A spinner 20 pixels wide stands 12 pixels from the right edge: at a width of 400 its left side
  // is at 368.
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
  // The line is looked up before the edit because the edit clears it. An entry without a line
  // leaves the text alone, so the save below is needed only for a pinned one, while the entry list
  // is written in both cases.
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
  items_.queueItemsLayout();
}

// ---- the attachments panel ----

std::function<std::optional<PickedFile>(QWidget*)> NoteScreen::pickFile = [](QWidget* context) {
  const QString path = QFileDialog::getOpenFileName(context, QStringLiteral("Attach a file"));
  // An empty path means that the dialog was cancelled.
  if (path.isEmpty()) return std::optional<PickedFile>();
  return std::optional<PickedFile>(PickedFile::atPath(path));
};

// A faded panel still counts as open, so the first toggle only brings it back. Otherwise the
// toggle opens or closes it, and the bar's chip and the panel's layer follow the new state.
void NoteScreen::toggleAttachmentsPanel() {
  if (panelOpen_ && panelFade_.hidden()) {
    // Faded out while a line is pointed out: it comes back.
    panelFade_.setHidden(false);
    return;
  }
  if (!panelOpen_) {
    // Opening the panel takes the focus from the text, and the flag is cleared at once without
    // relying on a focus callback.
    body_->blur();
    bodyFocused_ = false;
  }
  panelOpen_ = !panelOpen_;
  if (bar_) bar_->attachChip()->setActive(panelOpen_);
  if (panelLayer_) panelLayer_->setActive(panelOpen_);
  rebuildPanel();
}

// Builds the rows in three groups: images by line, recordings from the last added to the first,
// then the remaining entries. A view-only note gets rows without pin, remove or rename actions.
QList<AttachmentItem> NoteScreen::panelItems() {
  const bool editable = !viewOnly();
  QList<AttachmentItem> items;
  // A copy is sorted, so the note's own list keeps its order.
  QList<NoteImage> images = lines_.images;
  std::stable_sort(images.begin(), images.end(),
                   [](const NoteImage& a, const NoteImage& b) { return a.line < b.line; });
  QSet<QString> imageIds;
  for (const NoteImage& image : images) {
    imageIds.insert(image.id);
    const QString id = image.id;
    AttachmentItem item;
    // The prefix keeps the keys of images and recordings apart.
    item.key = QStringLiteral("i:") + id;
    item.leading = [id] { return new AttachmentThumb(id); };
    item.title = image.name;
    item.subtitle = QStringLiteral("Image");
    if (image.len) item.subtitle += QStringLiteral(" · ") + task_media::formatBytes(image.len);
    item.onTap = [this, id] { _previewImage(id, true); };
    const int imageLine = image.line;
    if (editable) {
      item.trailing = [this, id, imageLine] {
        return note_pin_buttons::locateButton(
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
    const bool open = playback_.playing() && playback_.player() && playback_.playing()->id == id;
    item.leading = [open] { return new RecordingBadge(open ? AudioIcon::equalizer : AudioIcon::play); };
    item.title = r.title;
    item.subtitle = r.dur < 1 ? QStringLiteral("Voice recording")
                              : QStringLiteral("Voice recording · ") + note_item_forms::clockOf(r.dur);
    // The row needs its own copy, because r refers into a list that may change before the tap.
    const SketchRecording shown = r;
    item.onTap = [this, shown] { uncaught::launch(_openPlayback(shown)); };
    if (editable) {
      const bool pinned = r.line.has_value();
      const int line = int(r.line.value_or(0));
      item.trailing = [this, id, pinned, line] {
        return note_pin_buttons::locateButton(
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
    // A file already shown as an image in the text must not get a second row.
    if (att && imageIds.contains(att->id)) continue;
    if (std::holds_alternative<MediaRecording>(entry)) continue;
    const QString id = TaskCellMedia::idOf(entry);
    std::function<QWidget*()> trailing;
    std::function<void()> onRemove;
    std::function<void(const QString&)> onRename;
    if (editable) {
      // An image file is pinned by placing its picture in the text, while other entries get a chip
      // through togglePin.
      if (att && task_media::isImageMime(att->mime)) {
        const TaskAtt file = *att;
        trailing = [this, file] {
          return note_pin_buttons::pinButton(QStringLiteral("Pin into the text"), false,
                                             [this, file] { uncaught::launch(pinImageAtt(file)); });
        };
      } else {
        const std::optional<int> at = lines_.attLines.lineOf(id);
        trailing = [this, id, at] {
          return note_pin_buttons::locateButton(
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
      // A view-only note opens the entry without the callbacks for removing and renaming.
      if (viewOnly()) {
        attachments_window::openDocAttEntry(this, shown, lines_.atts.entries, docId_);
        return;
      }
      attachments_window::openDocAttEntry(
          this, shown, lines_.atts.entries, docId_, [this](TaskAtt e) { return removeAtt(e.id); },
          [this](TaskAtt e, QString name) { return renameAttFile(e.id, name); });
    }));
  }
  // A stored order, if there is one, is applied last, over the finished list.
  return attOrder_ ? attOrder_->apply(items) : items;
}

// Replaces the window with a new one instead of updating it. The old one is deleted later, not at
// once, because the call can come from a callback of that same window, such as onClose.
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
    // Closing through the toggle keeps the flag, the chip and the layer in step. The check stops a
    // late close from opening the panel again.
    if (panelOpen_) toggleAttachmentsPanel();
  };
  if (!viewOnly()) {
    config.adds = documentAdds({
        .cameraTooltip = QStringLiteral("Take a photo and attach it"),
        .addFile = [this](bool fromCamera) { uncaught::launch(_addFile(fromCamera)); },
        .recording = [this] { return recording(); },
        .toggleRecord = [this] { uncaught::launch(toggleRecord()); },
        .addTileLink = [this] { uncaught::launch(_addTileLink()); },
    });
    // The positions given to onReorder refer to the rows as displayed, so the callback keeps that
    // very list.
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
        pin = note_pin_buttons::locateButton(
            pinned ? QStringLiteral("Unpin from the text") : QStringLiteral("Pin here"), pinned,
            [this, id] { uncaught::launch(toggleLivePin(id)); },
            [this, id] {
              // The line is searched for at the moment of the tap, so a recording pinned elsewhere
              // in the meantime is still found.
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
  // The new window takes on the current fade state, so a rebuild during a pulse does not bring a
  // hidden panel back into view.
  panelFade_.apply();
  panel_->show();
  requestLayout();
}

// ---- auto-scroll at the edges while an item is dragged ----

void NoteScreen::edgeScrollAt(QPointF global, std::function<void(double step)> onTick) {
  // A hidden screen or one without height has no edges to scroll at. Otherwise the pointer's
  // height within the screen is followed between the header padding and the footer, and onTick is
  // passed on for the scroll steps.
  if (!isVisible() || height() <= 0) return;
  edge_.follow(mapFromGlobal(global).y(), padTop_, height() - doc_header::docFooterExtent(this),
               std::move(onTick));
}
