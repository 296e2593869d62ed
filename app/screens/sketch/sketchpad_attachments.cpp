// The sketchpad's attachments window: the page images, recordings, files and
// linked tiles of the sketchpad in one list, what each card opens, pins,
// renames and removes, the add buttons, and where the window sits over the
// pages.
#include <QtCore/QPointer>
#include <algorithm>

#include "audio/audio_tools_io.h"
#include "audio/playback_center.h"
#include "audio/recording_center.h"
#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "platform/media_store_io.h"
#include "repo/repo.h"
#include "screens/panes/attachment_controls.h"
#include "screens/panes/attachment_pager.h"
#include "screens/panes/attachments_window.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/recording_badge.h"
#include "screens/panes/recording_controls.h"
#include "screens/panes/sketch_audio.h"
#include "screens/sketch/sketch_bottom_bar.h"
#include "screens/sketch/sketch_page_view.h"
#include "screens/sketch/sketch_panels.h"
#include "screens/sketch/sketchpad_screen.h"
#include "ui/controls.h"

namespace {

// Fills the attachments window from the screen's fields and carries out what its cards ask for.
// _rebuildAttachments replaces the whole window each time, with cards from _attachmentItems, which
// joins the page images, the recordings list and _atts. Card callbacks that reach the screen hold
// a QPointer to it and a copy of their entry, so a late tap after the screen is gone does nothing;
// noStep is the empty task for callbacks that must still return one. The edits defined here run
// inside _undoableAtt, and those that change _atts go through _saveAtts, which saves the list and
// then rebuilds the window.
QCoro::Task<> noStep() { co_return; }

}  // namespace

// Opening closes the settings and page setup panels first. The flags are set before the rebuild at
// the end, because _rebuildAttachments reads them to choose between building and dropping the
// window.
void SketchpadScreen::setAttachmentsOpen(bool open) {
  if (open) {
    if (_gearOpen) setSettingsOpen(false);
    if (_gridOpen) setPageSetupOpen(false);
  }
  _attsOpen = open;
  // Left set, this flag would make the next opening build a hidden window, since the rebuild shows
  // it only while the flag is clear.
  if (!open) _attsAsideForLocate = false;
  if (bar_) bar_->setAttachmentsOpen(open);
  // Closed, the window takes no Esc from now on, not only after the next layout.
  if (attsLayer_) attsLayer_->setActive(open);
  _rebuildAttachments();
}

// Built again from the screen's fields after every change, so that each shows at once.
void SketchpadScreen::_rebuildAttachments() {
  // A closed window is dropped, not kept for later. Its deletion is deferred because the call may
  // come from the window's own onClose, which is still running then. The pointer is cleared at
  // once, so another rebuild while closed finds nothing left to delete.
  if (!_attsOpen) {
    if (attsWindow_) {
      attsWindow_->hide();
      attsWindow_->deleteLater();
      attsWindow_ = nullptr;
    }
    return;
  }
  const bool viewOnly = Repo::isViewOnly(docId_);
  AttachmentsWindowConfig config;
  config.items = _attachmentItems();
  config.emptyHint = QStringLiteral("Add an image, an audio file or a recording below.");
  config.onClose = [this] { setAttachmentsOpen(false); };
  // A view-only document gets no add buttons and no reordering, but its entries are still listed
  // and can be opened.
  if (!viewOnly) {
    config.adds = documentAdds({
        .cameraTooltip = QStringLiteral("Take a photo and place it on this page"),
        .addFile = [this](bool fromCamera) { uncaught::launch(_addFile(fromCamera)); },
        .recording = [this] { return recordings_->recording(); },
        .toggleRecord = [this] { uncaught::launch(recordings_->toggleRecord()); },
        .addTileLink = [this] { uncaught::launch(_addTileLink()); },
    });
    // The positions in a move count in the order the window shows, so the callback keeps its own
    // copy of that list. It has to be taken before config is moved into the window.
    const QList<AttachmentItem> shown = config.items;
    config.onReorder = [this, shown](int from, int to) {
      if (_attOrder) _attOrder->move(shown, from, to);
      _rebuildAttachments();
    };
  }
  QPointer<SketchpadScreen> self(this);
  // Decided once per build: the card appears or goes with the rebuild that follows a change of the
  // recording state.
  if (recordings_->recording()) config.liveCard = [this] { return _liveRecordingCard(); };
  // Makes the switch row on demand. A change goes to the saved preferences and to the live tools
  // alike, so it holds for the current session and is kept for later ones.
  config.extra = [self]() -> QWidget* {
    auto* row = new ui::Toggle(ui::Toggle::Kind::Switch, QStringLiteral("Highlight ink during playback"));
    row->setAccessibleName(QStringLiteral("Highlight ink during playback"));
    row->setChecked(self && self->_prefs.replayInk);
    row->onChanged = [self](bool on) {
      if (!self) return;
      self->_prefs.replayInk = on;
      self->_savePrefs();
      self->_tools->replayInk = on;
      // Published again, so that every page paints its highlight anew at once.
      const std::optional<SketchPlayback::Position> position = SketchPlayback::current.value();
      SketchPlayback::current.set(std::nullopt);
      SketchPlayback::current.set(position);
    };
    return row;
  };
  // The new window is made while the old one still exists, so that continueFrom can take over from
  // it; only after that is the old one hidden and deleted.
  AttachmentsWindow* old = attsWindow_;
  attsWindow_ = new AttachmentsWindow(std::move(config), this);
  if (old) {
    attsWindow_->continueFrom(*old);
    // A card of the old window may be the caller.
    old->hide();
    old->deleteLater();
  }
  // A rebuild can happen while the window is set aside for a locate, for instance when a save
  // finishes, and must not bring it back into view.
  static_cast<QWidget*>(attsWindow_)->setVisible(!_attsAsideForLocate);
  layoutChildren();
  // Grown when it opens, not when it is built again after a change.
  if (!old) sketch_panels::popOut(attsWindow_);
}

// The card of the recording running for this sketchpad, with a pin for it once its id is known.
QWidget* SketchpadScreen::_liveRecordingCard() {
  QWidget* pin = nullptr;
  const std::optional<ActiveRecording>& running = RecordingCenter::state.value();
  // Until the recording has an id there is nothing to pin it by, so pin stays null and the card is
  // made without one. The same goes for a view-only document.
  if (running && !running->recId.isEmpty() && !Repo::isViewOnly(docId_)) {
    const QString id = running->recId;
    const bool pinned = !_pagesWithChip(id).isEmpty();
    QPointer<SketchpadScreen> self(this);
    pin = attachments_window::attachmentPinButton(
        [self, id] {
          if (self) uncaught::launch(self->_toggleRecordingPin(id));
        },
        pinned, pinned ? QStringLiteral("Unpin from the page") : QStringLiteral("Pin to this page"),
        attachments_window::kLocateTooltip,
        [self, id] {
          if (self) self->_locateChip(id);
        });
  }
  return new LiveRecordingCard(recordings_->controls(), pin);
}

// Lists page images first, then recordings, then the remaining entries of _atts, and lets
// _attOrder rearrange the result if there is one. The prefixes "i:" and "r:" keep the keys of
// images and recordings apart even if their ids were equal. Actions that change something stay
// empty in a view-only document, while opening and locating remain.
QList<AttachmentItem> SketchpadScreen::_attachmentItems() {
  const bool editable = !Repo::isViewOnly(docId_);
  QPointer<SketchpadScreen> self(this);
  QList<AttachmentItem> items;
  // Collects the ids that already have a page image card, so the loop over _atts can skip a file
  // with the same id instead of showing it twice.
  QSet<QString> imageIds;
  for (const auto& [page, image] : _pageImages()) {
    imageIds.insert(image.id);
    AttachmentItem item;
    const QString id = image.id;
    const PageImage shown = image;
    const int p = page;
    item.key = QStringLiteral("i:") + id;
    item.leading = [id] { return new AttachmentThumb(id); };
    item.title = image.name.value_or(QStringLiteral("Image"));
    // Pages are counted from zero in the code and from one for the user: page 0 reads "page 1".
    item.subtitle = QStringLiteral("Image · page ") + QString::number(page + 1);
    item.onTap = [self, shown] {
      if (self) self->_previewPageImage(shown, true);
    };
    const QString pageText = QString::number(page + 1);
    std::function<void()> unpin;
    if (editable)
      unpin = [self, p, shown] {
        if (self) uncaught::launch(self->_unpinPageImage(p, shown));
      };
    // Called later to make the button, after this loop has moved on, so everything it needs is
    // captured by value.
    item.trailing = [self, unpin, p, shown, pageText] {
      return attachments_window::attachmentPinButton(
          unpin, true, QStringLiteral("Unpin from page ") + pageText,
          QStringLiteral("Show it on page ") + pageText, [self, p, shown] {
            if (self) self->_locateOnPage(shown.id, p, shown.y);
          });
    };
    if (editable) {
      item.onRemove = [self, p, shown] {
        if (self) uncaught::launch(self->_removePageImage(p, shown));
      };
      item.onRename = [self, p, shown](const QString& name) {
        if (self) uncaught::launch(self->_renamePageImage(p, shown, name));
      };
    }
    items.append(std::move(item));
  }
  const QList<SketchRecording>& recordings = recordings_->list();
  // Walks backwards, so the last recording of the list gets the first card. The index must be
  // signed: an empty list starts it at -1 and ends the loop at once, and an unsigned index could
  // never fail the test.
  for (qsizetype i = recordings.size() - 1; i >= 0; --i) {
    const SketchRecording r = recordings[i];
    AttachmentItem item;
    item.key = QStringLiteral("r:") + r.id;
    // Read once per build, so the badge shows the playback state of that moment until the next
    // rebuild.
    const bool playing = playback_->playing() && playback_->playing()->id == r.id;
    item.leading = [playing] { return new RecordingBadge(playing ? AudioIcon::equalizer : AudioIcon::play); };
    item.title = r.title;
    // The duration is divided by 1000 for the clock: 65000 is passed as 65. Below 1 there is no
    // length worth showing and the text goes without it.
    item.subtitle =
        r.dur < 1 ? QStringLiteral("Voice recording")
                  : QStringLiteral("Voice recording · ") + sketch_audio::formatClock(double(r.dur) / 1000);
    item.onTap = [self, r] {
      if (self) uncaught::launch(self->playback_->open(r));
    };
    // A recording counts as pinned as soon as one page carries its chip.
    const bool pinned = !_pagesWithChip(r.id).isEmpty();
    std::function<void()> toggle;
    if (editable)
      toggle = [self, r] {
        if (self) uncaught::launch(self->_toggleRecordingPin(r.id));
      };
    item.trailing = [self, toggle, pinned, r] {
      return attachments_window::attachmentPinButton(
          toggle, pinned, pinned ? QStringLiteral("Unpin from the page") : QStringLiteral("Pin to this page"),
          attachments_window::kLocateTooltip, [self, r] {
            if (self) self->_locateChip(r.id);
          });
    };
    if (editable)
      item.onRemove = [self, r] {
        if (self) uncaught::launch(self->_removeRecording(r));
      };
    if (editable)
      item.onRename = [self, r](const QString& name) {
        if (self) self->recordings_->rename(r.id, name);
      };
    items.append(std::move(item));
  }
  for (const MediaEntry& entry : std::as_const(_atts)) {
    // Null for an entry that is not a file, so each use below tests it first.
    const auto* file = std::get_if<TaskAtt>(&entry);
    if (file && imageIds.contains(file->id)) continue;
    // Recordings already have their cards from the loop above.
    if (std::holds_alternative<MediaRecording>(entry)) continue;
    std::function<QWidget*()> trailing;
    // An image file that gets this far is on no page, or its id would have been skipped above. Its
    // pin is therefore always shown as unset and has no locate action. The test ignores case, so
    // "IMAGE/PNG" counts too.
    if (file && file->mime.startsWith(u"image/", Qt::CaseInsensitive)) {
      const TaskAtt att = *file;
      std::function<void()> pin;
      if (editable)
        pin = [self, att] {
          if (self) uncaught::launch(self->_pinImageAtt(att));
        };
      trailing = [pin] {
        return attachments_window::attachmentPinButton(pin, false, QStringLiteral("Pin to this page"));
      };
    } else {
      const QString chip = _chipIdOf(entry);
      const bool pinned = !_pagesWithChip(chip).isEmpty();
      std::function<void()> toggle;
      if (editable)
        toggle = [self, chip] {
          if (self) uncaught::launch(self->_toggleAttPin(chip));
        };
      trailing = [self, toggle, pinned, chip] {
        return attachments_window::attachmentPinButton(
            toggle, pinned,
            pinned ? QStringLiteral("Unpin from the page") : QStringLiteral("Pin to this page"),
            attachments_window::kLocateTooltip, [self, chip] {
              if (self) self->_locateChip(chip);
            });
      };
    }
    // The loop variable refers into _atts, which may change before a callback runs, so the
    // callbacks keep a copy.
    const MediaEntry shown = entry;
    std::function<void()> remove;
    std::function<void(const QString&)> rename;
    if (editable) {
      remove = [self, shown] {
        if (self) uncaught::launch(self->_removeAtt(shown));
      };
      // Only files get a rename action; for other entries it stays empty.
      if (file) {
        const TaskAtt att = *file;
        rename = [self, att](const QString& name) {
          if (self) uncaught::launch(self->_renameAttFile(att, name));
        };
      }
    }
    items.append(
        attachments_window::attachmentEntryItem(entry, trailing, remove, rename, [self, shown, editable] {
          if (!self) return;
          std::function<QCoro::Task<>(TaskAtt)> onDelete;
          std::function<QCoro::Task<>(TaskAtt, QString)> onRename;
          if (editable) {
            // The caller expects a task even when the screen is gone, hence noStep as the other
            // branch.
            onDelete = [self](TaskAtt att) { return self ? self->_removeAtt(att) : noStep(); };
            onRename = [self](TaskAtt att, QString name) {
              return self ? self->_renameAttFile(att, name) : noStep();
            };
          }
          attachments_window::openDocAttEntry(self, shown, self->_atts, self->docId_, onDelete, onRename);
        }));
  }
  return _attOrder ? _attOrder->apply(items) : items;
}

// ---- changes from the window ----

QCoro::Task<> SketchpadScreen::_saveAtts() {
  // The screen may be destroyed while the save runs. The guard is taken before the wait and tested
  // before the window is rebuilt.
  QPointer<View> self = guard();
  QCoro::Task<> saveList = DocAtts::save(docId_, _atts);
  co_await std::move(saveList);
  if (self) _rebuildAttachments();
}

// Sorts the picked file by kind: a photo or image goes onto a page through _insertImage, audio
// goes to the recordings, and anything else is stored and put at the front of _atts. Only the last
// case saves the attachment list here.
QCoro::Task<> SketchpadScreen::_addFile(bool camera) {
  if (Repo::isViewOnly(docId_)) co_return;
  std::function<QCoro::Task<>()> action = [this, camera]() -> QCoro::Task<> {
    QPointer<View> self = guard();
    std::optional<audio_tools_io::DeviceFile> picked;
    if (camera) {
      QCoro::Task<std::optional<audio_tools_io::DeviceFile>> taking = audio_tools_io::capturePhoto();
      picked = co_await std::move(taking);
    } else {
      QCoro::Task<std::optional<audio_tools_io::DeviceFile>> picking =
          audio_tools_io::pickDeviceFile(QStringLiteral("*/*"));
      picked = co_await std::move(picking);
    }
    // Nothing was picked, or the screen went away while the picker was open; either way no member
    // may be used after this point.
    if (!picked || !self) co_return;
    // A photo from the camera is taken as an image whatever its mime type says.
    if (camera || task_media::isImageMime(picked->mime)) {
      QCoro::Task<> insert = _insertImage(picked->bytes);
      co_await std::move(insert);
      co_return;
    }
    if (task_media::isAudioMime(picked->mime)) {
      QCoro::Task<> insert = recordings_->insertAudioFile(*picked);
      co_await std::move(insert);
      co_return;
    }
    QCoro::Task<std::optional<TaskAtt>> storing = attachments_window::storeAttachment(
        this, PickedFile::inMemory(picked->name, picked->mime, picked->bytes), docId_);
    const std::optional<TaskAtt> att = co_await std::move(storing);
    if (!att || !self) co_return;
    _atts.prepend(*att);
    QCoro::Task<> saveList = _saveAtts();
    co_await std::move(saveList);
  };
  // A lambda coroutine reads its captures from the closure, not from its own frame. Waiting here
  // keeps action alive until the edit has ended.
  QCoro::Task<> edit = _undoableAtt(action);
  co_await std::move(edit);
}

// Puts the chosen link at the front of _atts. A cancelled choice leaves the list unchanged and
// unsaved.
QCoro::Task<> SketchpadScreen::_addTileLink() {
  if (Repo::isViewOnly(docId_)) co_return;
  std::function<QCoro::Task<>()> action = [this]() -> QCoro::Task<> {
    QPointer<View> self = guard();
    QCoro::Task<std::optional<DocLink>> picking = attachments_window::pickTileLink(this, docId_);
    const std::optional<DocLink> link = co_await std::move(picking);
    if (!link || !self) co_return;
    _atts.prepend(*link);
    QCoro::Task<> saveList = _saveAtts();
    co_await std::move(saveList);
  };
  QCoro::Task<> edit = _undoableAtt(action);
  co_await std::move(edit);
}

// Its chips go from every page; the file stays in the media store.
QCoro::Task<> SketchpadScreen::_removeAtt(MediaEntry entryArg) {
  const MediaEntry entry = entryArg;
  if (Repo::isViewOnly(docId_)) co_return;
  std::function<QCoro::Task<>()> action = [this, entry]() -> QCoro::Task<> {
    QPointer<View> self = guard();
    // The chips go before the entry does, so no page is left with a chip whose entry has already
    // been removed.
    QCoro::Task<> unpin = _unpinChip(_chipIdOf(entry), true);
    co_await std::move(unpin);
    if (!self) co_return;
    // Compared by id and not by whole value, so the entry is found even if it was renamed after
    // the card was built.
    const QString id = TaskCellMedia::idOf(entry);
    _atts.removeIf([&](const MediaEntry& e) { return TaskCellMedia::idOf(e) == id; });
    QCoro::Task<> saveList = _saveAtts();
    co_await std::move(saveList);
  };
  QCoro::Task<> edit = _undoableAtt(action);
  co_await std::move(edit);
}

// Spaces around the name are cut off, so "  Plan " is stored as "Plan". A name of spaces alone
// ends the call and the file keeps its old name.
QCoro::Task<> SketchpadScreen::_renameAttFile(TaskAtt attArg, QString nameArg) {
  const TaskAtt att = attArg;
  const QString name = nameArg.trimmed();
  if (Repo::isViewOnly(docId_) || name.isEmpty()) co_return;
  std::function<QCoro::Task<>()> action = [this, att, name]() -> QCoro::Task<> {
    QPointer<View> self = guard();
    // Changes the live list, not the copy the card held; entries of other kinds are passed over.
    for (MediaEntry& e : _atts)
      if (auto* file = std::get_if<TaskAtt>(&e); file && file->id == att.id) file->name = name;
    QCoro::Task<> saveList = _saveAtts();
    co_await std::move(saveList);
    // The chips show the new name.
    if (self) view_->refresh();
  };
  QCoro::Task<> edit = _undoableAtt(action);
  co_await std::move(edit);
}

// Asked first; the recording and its chips go in one step.
QCoro::Task<> SketchpadScreen::_removeRecording(SketchRecording recordingArg) {
  const SketchRecording recording = recordingArg;
  if (Repo::isViewOnly(docId_)) co_return;
  // Not a coroutine itself: it hands on the task that the recordings object returns, to be run as
  // the body of the undoable edit.
  std::function<QCoro::Task<>()> action = [this, recording]() { return recordings_->remove(recording); };
  QCoro::Task<> edit = _undoableAtt(action);
  co_await std::move(edit);
}
