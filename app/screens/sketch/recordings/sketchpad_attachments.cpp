// The sketchpad's attachments window: the page images, recordings, files and
// linked tiles of the sketchpad in one list, what each card opens, pins,
// renames and removes, the add buttons, and where the window sits over the
// pages.
#include "screens/sketch/recordings/sketchpad_attachments.h"

#include <QtCore/QPointer>
#include <algorithm>

#include "audio/audio_tools_io.h"
#include "audio/playback_center.h"
#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "platform/media_store_io.h"
#include "recording/recording_center.h"
#include "repo/repo.h"
#include "screens/panes/attachments/attachment_controls.h"
#include "screens/panes/attachments/attachment_order.h"
#include "screens/panes/attachments/attachment_pager.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/players/recording_badge.h"
#include "screens/panes/players/recording_controls.h"
#include "screens/panes/players/sketch_audio.h"
#include "screens/sketch/chrome/sketch_panels.h"
#include "screens/sketch/recordings/sketchpad_playback.h"
#include "screens/sketch/recordings/sketchpad_recordings.h"
#include "sketch_model/sketch_model_tools.h"
#include "ui/controls.h"

namespace {

// A task that is already finished, for callbacks that must return one even when the host is gone.
QCoro::Task<> noStep() { co_return; }

}  // namespace

// order_ is built from the member docId_, because the parameter of that name has been moved from
// by then. This relies on docId_ being declared before order_ in the class, as members are
// initialised in that order.
SketchpadAttachments::SketchpadAttachments(ui::View* host, QString docId, SketchUndo& history,
                                           SketchToolController& tools, SketchpadRecordings& recordings,
                                           SketchpadPlayback& playback, SketchpadAttachmentsHooks hooks)
    : host_(host),
      docId_(std::move(docId)),
      history_(history),
      tools_(tools),
      recordings_(recordings),
      playback_(playback),
      hooks_(std::move(hooks)),
      order_(std::make_unique<AttachmentOrder>(docId_)) {
  layer_ = new EscapeLayer(host, escape_stack::kPanelPriority, QStringLiteral("recordings panel"),
                           [this] { setOpen(false); });
}

SketchpadAttachments::~SketchpadAttachments() { locateTimer_.stop(); }

// Reads only the order of the cards. The files and links come from reload(), the page images and
// recordings are asked for at each rebuild.
QCoro::Task<> SketchpadAttachments::load() {
  QCoro::Task<> order = order_->load(Repo::isViewOnly(docId_));
  co_await std::move(order);
}

// The list read replaces entries_ whole, but only if the host is still there after the wait. With
// the window closed, rebuild() has nothing to show and the new list waits for the next opening.
QCoro::Task<> SketchpadAttachments::reload() {
  const QPointer<ui::View> self = host_;
  QCoro::Task<QList<MediaEntry>> atts = DocAtts::load(docId_);
  QList<MediaEntry> entries = co_await std::move(atts);
  if (!self) co_return;
  entries_ = entries;
  rebuild();
}

// The one place where open_ changes. Closing also clears the standing aside, or the next opening
// would build a window that stays hidden.
void SketchpadAttachments::setOpen(bool open) {
  hooks_.opened(open);
  open_ = open;
  if (!open) asideForLocate_ = false;
  // Closed, the window takes no Esc from now on, not only after the next layout.
  if (layer_) layer_->setActive(open);
  rebuild();
}

// The window is not updated in place: each change builds a new one from the current lists, and the
// old one is discarded. So whatever changes entries_, the pins or the order must end in a call to
// this for the window to show it.
void SketchpadAttachments::rebuild() {
  if (!open_) {
    if (window_) {
      // Closing may have been asked for by the window's own onClose, which is still running at
      // this point. It is therefore hidden now and deleted later from the event loop.
      window_->hide();
      window_->deleteLater();
      window_ = nullptr;
    }
    return;
  }
  const bool viewOnly = Repo::isViewOnly(docId_);
  AttachmentsWindowConfig config;
  config.items = items();
  config.emptyHint = QStringLiteral("Add an image, an audio file or a recording below.");
  config.onClose = [this] { setOpen(false); };
  // In a view-only sketchpad the window gets neither add buttons nor reordering. items() leaves
  // out the editing actions of the cards in the same way.
  if (!viewOnly) {
    config.adds = documentAdds({
        .cameraTooltip = QStringLiteral("Take a photo and place it on this page"),
        .addFile = [this](bool fromCamera) { uncaught::launch(addFile(fromCamera)); },
        .recording = [this] { return recordings_.recording(); },
        .toggleRecord = [this] { uncaught::launch(recordings_.toggleRecord()); },
        .addTileLink = [this] { uncaught::launch(addTileLink()); },
    });
    // from and to are positions in the list as this window shows it, so that very list is kept for
    // the move. A list fetched at the time of the drop could have other cards at those positions.
    const QList<AttachmentItem> shown = config.items;
    config.onReorder = [this, shown](int from, int to) {
      if (order_) order_->move(shown, from, to);
      rebuild();
    };
  }
  const QPointer<ui::View> self = host_;
  // Decided when the window is built, so the card appears or goes only with a rebuild after
  // recording starts or stops.
  if (recordings_.recording()) config.liveCard = [this] { return liveRecordingCard(); };
  config.extra = [this, self]() -> QWidget* {
    auto* row = new ui::Toggle(ui::Toggle::Kind::Switch, QStringLiteral("Highlight ink during playback"));
    row->setAccessibleName(QStringLiteral("Highlight ink during playback"));
    row->setChecked(self && hooks_.replayInk());
    row->onChanged = [this, self](bool on) {
      if (!self) return;
      hooks_.setReplayInk(on);
      // Published again, so that every page paints its highlight anew at once.
      const std::optional<SketchPlayback::Position> position = SketchPlayback::current.value();
      SketchPlayback::current.set(std::nullopt);
      SketchPlayback::current.set(position);
    };
    return row;
  };
  // Kept aside until the new window has taken over from it. Whether there was an old one also
  // tells an opening from a rebuild further down.
  AttachmentsWindow* old = window_;
  window_ = new AttachmentsWindow(std::move(config), host_);
  if (old) {
    window_->continueFrom(*old);
    // A card of the old window may be the caller.
    old->hide();
    old->deleteLater();
  }
  // A rebuild while a pin is being pointed out must not bring the window back over the page.
  static_cast<QWidget*>(window_)->setVisible(!asideForLocate_);
  hooks_.relayout();
  // Grown when it opens, not when it is built again after a change.
  if (!old) sketch_panels::popOut(window_);
}

void SketchpadAttachments::toggle() {
  // Standing aside while a pin is pointed out, the window only comes back.
  if (open_ && asideForLocate_) {
    asideForLocate_ = false;
    rebuild();
    return;
  }
  setOpen(!open_);
}

// The window is centred with at least 8 pixels on either side, and its bottom edge rests on floor.
// In a host 400 wide, a hint of 420 gives w = 384 and x = 8. With top = 60 and floor = 700 the
// height is capped at 632, so a taller window starts at 68. If there is no room between top and
// floor, the height becomes 0 and not negative.
void SketchpadAttachments::layout(int top, int floor) {
  if (window_) {
    const QSize hint = window_->sizeHint();
    const int w = std::min(hint.width(), host_->width() - 16);
    const int h = std::min(hint.height(), std::max(0, floor - top - 8));
    window_->setGeometry((host_->width() - w) / 2, floor - h, w, h);
    window_->raise();
  }
  layer_->setActive(open_);
}

// The card of the recording running for this sketchpad, with a pin for it once its id is known.
QWidget* SketchpadAttachments::liveRecordingCard() {
  // Stays null, and the card goes without a pin, while the recording has no id yet or the
  // sketchpad is view-only.
  QWidget* pin = nullptr;
  const std::optional<ActiveRecording>& running = RecordingCenter::state.value();
  if (running && !running->recId.isEmpty() && !Repo::isViewOnly(docId_)) {
    // Copied, because running refers to the centre's current state, which may change while the
    // buttons still exist.
    const QString id = running->recId;
    const bool pinned = !pagesWithChip(id).isEmpty();
    const QPointer<ui::View> self = host_;
    pin = attachments_window::attachmentPinButton(
        [this, self, id] {
          if (self) uncaught::launch(toggleRecordingPin(id));
        },
        pinned, pinned ? QStringLiteral("Unpin from the page") : QStringLiteral("Pin to this page"),
        attachments_window::kLocateTooltip,
        [this, self, id] {
          if (self) locateChip(id);
        });
  }
  return new LiveRecordingCard(recordings_.controls(), pin);
}

// Gathers the cards in a default sequence: page images, then recordings, then files and links. The
// callbacks hold copies of what they act on, as they run long after the loops, and check self
// before using this. Without the right to edit, the pin, remove and rename functions stay empty,
// while opening and locating still work.
QList<AttachmentItem> SketchpadAttachments::items() {
  const bool editable = !Repo::isViewOnly(docId_);
  const QPointer<ui::View> self = host_;
  QList<AttachmentItem> items;
  // The images already listed from the pages, so that an attached file with the same id does not
  // get a second card below.
  QSet<QString> imageIds;
  for (const auto& [page, image] : pageImages()) {
    imageIds.insert(image.id);
    AttachmentItem item;
    const QString id = image.id;
    const PageImage shown = image;
    const int p = page;
    // The prefix keeps an image and a recording apart in the saved order even if their ids were
    // equal.
    item.key = QStringLiteral("i:") + id;
    item.leading = [id] { return new AttachmentThumb(id); };
    item.title = image.name.value_or(QStringLiteral("Image"));
    item.subtitle = QStringLiteral("Image · page ") + QString::number(page + 1);
    item.onTap = [this, self, shown] {
      if (self) previewPageImage(shown, true);
    };
    const QString pageText = QString::number(page + 1);
    std::function<void()> unpin;
    if (editable)
      unpin = [this, self, p, shown] {
        if (self) uncaught::launch(unpinPageImage(p, shown));
      };
    item.trailing = [this, self, unpin, p, shown, pageText] {
      return attachments_window::attachmentPinButton(
          unpin, true, QStringLiteral("Unpin from page ") + pageText,
          QStringLiteral("Show it on page ") + pageText, [this, self, p, shown] {
            if (self) locateOnPage(shown.id, p, shown.y);
          });
    };
    if (editable) {
      item.onRemove = [this, self, p, shown] {
        if (self) uncaught::launch(removePageImage(p, shown));
      };
      item.onRename = [this, self, p, shown](const QString& name) {
        if (self) uncaught::launch(renamePageImage(p, shown, name));
      };
    }
    items.append(std::move(item));
  }
  const QList<SketchRecording>& recordings = recordings_.list();
  // Walked backwards, so the last recording of the list comes first.
  for (qsizetype i = recordings.size() - 1; i >= 0; --i) {
    const SketchRecording r = recordings[i];
    AttachmentItem item;
    item.key = QStringLiteral("r:") + r.id;
    // Read once for this build: the badge follows the playback only when the window is built
    // again.
    const bool playing = playback_.playing() && playback_.playing()->id == r.id;
    item.leading = [playing] { return new RecordingBadge(playing ? AudioIcon::equalizer : AudioIcon::play); };
    item.title = r.title;
    // dur is divided by 1000 for the clock, so 83000 is passed on as 83.0. A dur of 0 means no
    // length to show, and the clock is left out.
    item.subtitle =
        r.dur < 1 ? QStringLiteral("Voice recording")
                  : QStringLiteral("Voice recording · ") + sketch_audio::formatClock(double(r.dur) / 1000);
    item.onTap = [this, self, r] {
      if (self) uncaught::launch(playback_.open(r));
    };
    const bool pinned = !pagesWithChip(r.id).isEmpty();
    std::function<void()> toggle;
    if (editable)
      toggle = [this, self, r] {
        if (self) uncaught::launch(toggleRecordingPin(r.id));
      };
    item.trailing = [this, self, toggle, pinned, r] {
      return attachments_window::attachmentPinButton(
          toggle, pinned, pinned ? QStringLiteral("Unpin from the page") : QStringLiteral("Pin to this page"),
          attachments_window::kLocateTooltip, [this, self, r] {
            if (self) locateChip(r.id);
          });
    };
    if (editable)
      item.onRemove = [this, self, r] {
        if (self) uncaught::launch(removeRecording(r));
      };
    if (editable)
      item.onRename = [this, self, r](const QString& name) {
        if (self) recordings_.rename(r.id, name);
      };
    items.append(std::move(item));
  }
  for (const MediaEntry& entry : std::as_const(entries_)) {
    const auto* file = std::get_if<TaskAtt>(&entry);
    if (file && imageIds.contains(file->id)) continue;
    // Recordings already have their cards from recordings_.list().
    if (std::holds_alternative<MediaRecording>(entry)) continue;
    std::function<QWidget*()> trailing;
    // An image file that gets this far is on no page, so its button is shown unpinned and has
    // nothing to locate. Pinning places it as a page image, whereas other files and links are
    // pinned as chips.
    if (file && file->mime.startsWith(u"image/", Qt::CaseInsensitive)) {
      const TaskAtt att = *file;
      std::function<void()> pin;
      if (editable)
        pin = [this, self, att] {
          if (self) uncaught::launch(pinImageAtt(att));
        };
      trailing = [pin] {
        return attachments_window::attachmentPinButton(pin, false, QStringLiteral("Pin to this page"));
      };
    } else {
      const QString chip = chipIdOf(entry);
      const bool pinned = !pagesWithChip(chip).isEmpty();
      std::function<void()> toggle;
      if (editable)
        toggle = [this, self, chip] {
          if (self) uncaught::launch(toggleAttPin(chip));
        };
      trailing = [this, self, toggle, pinned, chip] {
        return attachments_window::attachmentPinButton(
            toggle, pinned,
            pinned ? QStringLiteral("Unpin from the page") : QStringLiteral("Pin to this page"),
            attachments_window::kLocateTooltip, [this, self, chip] {
              if (self) locateChip(chip);
            });
      };
    }
    const MediaEntry shown = entry;
    std::function<void()> remove;
    std::function<void(const QString&)> rename;
    if (editable) {
      remove = [this, self, shown] {
        if (self) uncaught::launch(removeAtt(shown));
      };
      // Only files can be renamed here; for a link, rename stays empty.
      if (file) {
        const TaskAtt att = *file;
        rename = [this, self, att](const QString& name) {
          if (self) uncaught::launch(renameAttFile(att, name));
        };
      }
    }
    items.append(attachments_window::attachmentEntryItem(
        entry, trailing, remove, rename, [this, self, shown, editable] {
          if (!self) return;
          std::function<QCoro::Task<>(TaskAtt)> onDelete;
          std::function<QCoro::Task<>(TaskAtt, QString)> onRename;
          if (editable) {
            // The opened entry may outlive the screen, so self is checked when the action is
            // called, and noStep() stands in once the host is gone.
            onDelete = [this, self](TaskAtt att) { return self ? removeAtt(att) : noStep(); };
            onRename = [this, self](TaskAtt att, QString name) {
              return self ? renameAttFile(att, name) : noStep();
            };
          }
          attachments_window::openDocAttEntry(host_, shown, entries_, docId_, onDelete, onRename);
        }));
  }
  // The user's own order is laid over the default sequence last, when all cards are known.
  return order_ ? order_->apply(items) : items;
}

// ---- changes from the window ----

QCoro::Task<> SketchpadAttachments::save() {
  const QPointer<ui::View> self = host_;
  QCoro::Task<> saveList = DocAtts::save(docId_, entries_);
  co_await std::move(saveList);
  if (self) rebuild();
}

QCoro::Task<> SketchpadAttachments::addFile(bool camera) {
  if (Repo::isViewOnly(docId_)) co_return;
  // The work is handed to undoable() as a function, so picking, storing and saving all happen
  // inside it. A coroutine lambda keeps its captures in the closure and not in its own frame, so
  // the closure being run has to live until its task ends.
  std::function<QCoro::Task<>()> action = [this, camera]() -> QCoro::Task<> {
    const QPointer<ui::View> self = host_;
    std::optional<audio_tools_io::DeviceFile> picked;
    if (camera) {
      QCoro::Task<std::optional<audio_tools_io::DeviceFile>> taking = audio_tools_io::capturePhoto();
      picked = co_await std::move(taking);
    } else {
      QCoro::Task<std::optional<audio_tools_io::DeviceFile>> picking =
          audio_tools_io::pickDeviceFile(QStringLiteral("*/*"));
      picked = co_await std::move(picking);
    }
    // Nothing was picked, or the host went away while the dialog was open.
    if (!picked || !self) co_return;
    // What was picked decides where it goes: photos and images onto the page, audio among the
    // recordings, anything else into entries_. The first two branches return early, as they do not
    // touch entries_ here.
    if (camera || task_media::isImageMime(picked->mime)) {
      QCoro::Task<> insert = hooks_.insertImage(picked->bytes);
      co_await std::move(insert);
      co_return;
    }
    if (task_media::isAudioMime(picked->mime)) {
      QCoro::Task<> insert = recordings_.insertAudioFile(*picked);
      co_await std::move(insert);
      co_return;
    }
    QCoro::Task<std::optional<TaskAtt>> storing = attachments_window::storeAttachment(
        host_, PickedFile::inMemory(picked->name, picked->mime, picked->bytes), docId_);
    const std::optional<TaskAtt> att = co_await std::move(storing);
    // The entry is added only once the file has been stored, so a failed or abandoned store leaves
    // the list as it was.
    if (!att || !self) co_return;
    entries_.prepend(*att);
    QCoro::Task<> saveList = save();
    co_await std::move(saveList);
  };
  QCoro::Task<> edit = undoable(action);
  co_await std::move(edit);
}

QCoro::Task<> SketchpadAttachments::addTileLink() {
  if (Repo::isViewOnly(docId_)) co_return;
  // The same pattern as addFile(): picked inside the undoable action, put at the front, then
  // saved. A cancelled picker changes nothing.
  std::function<QCoro::Task<>()> action = [this]() -> QCoro::Task<> {
    const QPointer<ui::View> self = host_;
    QCoro::Task<std::optional<DocLink>> picking = attachments_window::pickTileLink(host_, docId_);
    const std::optional<DocLink> link = co_await std::move(picking);
    if (!link || !self) co_return;
    entries_.prepend(*link);
    QCoro::Task<> saveList = save();
    co_await std::move(saveList);
  };
  QCoro::Task<> edit = undoable(action);
  co_await std::move(edit);
}

// Its chips go from every page; the file stays in the media store.
QCoro::Task<> SketchpadAttachments::removeAtt(MediaEntry entryArg) {
  const MediaEntry entry = entryArg;
  if (Repo::isViewOnly(docId_)) co_return;
  std::function<QCoro::Task<>()> action = [this, entry]() -> QCoro::Task<> {
    const QPointer<ui::View> self = host_;
    // The chips go first, while the entry is still in the list.
    QCoro::Task<> unpin = unpinChip(chipIdOf(entry), true);
    co_await std::move(unpin);
    if (!self) co_return;
    const QString id = TaskCellMedia::idOf(entry);
    // Matched by id and not by position, since entries_ may have been reloaded while the chips
    // were being removed.
    entries_.removeIf([&](const MediaEntry& e) { return TaskCellMedia::idOf(e) == id; });
    QCoro::Task<> saveList = save();
    co_await std::move(saveList);
  };
  QCoro::Task<> edit = undoable(action);
  co_await std::move(edit);
}

QCoro::Task<> SketchpadAttachments::renameAttFile(TaskAtt attArg, QString nameArg) {
  const TaskAtt att = attArg;
  // A name of only spaces is empty after trimming, and the file then keeps its old one.
  const QString name = nameArg.trimmed();
  if (Repo::isViewOnly(docId_) || name.isEmpty()) co_return;
  std::function<QCoro::Task<>()> action = [this, att, name]() -> QCoro::Task<> {
    const QPointer<ui::View> self = host_;
    // The current list is searched by id, because att is a copy from when the card was built and
    // changing it would not reach entries_.
    for (MediaEntry& e : entries_)
      if (auto* file = std::get_if<TaskAtt>(&e); file && file->id == att.id) file->name = name;
    QCoro::Task<> saveList = save();
    co_await std::move(saveList);
    // The chips show the new name.
    if (self) hooks_.refreshPages();
  };
  QCoro::Task<> edit = undoable(action);
  co_await std::move(edit);
}

// Asked first; the recording and its chips go in one step.
QCoro::Task<> SketchpadAttachments::removeRecording(SketchRecording recordingArg) {
  const SketchRecording recording = recordingArg;
  if (Repo::isViewOnly(docId_)) co_return;
  // Not a coroutine itself: it only passes on the task of recordings_.remove(), which undoable()
  // then runs as a single edit.
  std::function<QCoro::Task<>()> action = [this, recording]() { return recordings_.remove(recording); };
  QCoro::Task<> edit = undoable(action);
  co_await std::move(edit);
}
