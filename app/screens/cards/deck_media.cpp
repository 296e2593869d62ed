/*
 * Builds the attachments window from a card's media and carries out what its rows and buttons ask.
 * The window's content comes from config, which reads the deck anew for each build; an edit
 * changes the CardData in the deck and then goes through store, which saves, tells the rows and
 * refreshes the open window. The work runs in coroutines, so after a wait the code checks the
 * screen's guard before it touches members, and finds the card again by id before changing it.
 */
#include "screens/cards/deck_media.h"

#include <QtCore/QPointer>
#include <utility>

#include "base/uncaught.h"
#include "repo/repo_docs.h"
#include "screens/cards/card_audio.h"
#include "screens/cards/card_media.h"
#include "screens/cards/card_mini_player.h"
#include "screens/panes/attachments/attachment_controls.h"
#include "screens/panes/attachments/attachment_entries.h"
#include "screens/panes/players/recording_badge.h"
#include "screens/panes/players/sketch_audio.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "ui/popups.h"
#include "ui/view.h"

namespace {

QString sideWord(bool back) { return back ? QStringLiteral("back") : QStringLiteral("front"); }

// The attachment entries of a side whose id is `id`.
bool sameEntry(const MediaEntry& entry, const QString& id) { return TaskCellMedia::idOf(entry) == id; }

}  // namespace

DeckMedia::DeckMedia(ui::View& screen, QString deckId, CardDeck& deck, Hooks hooks)
    : screen_(screen), deckId_(std::move(deckId)), deck_(deck), hooks_(std::move(hooks)) {}

bool DeckMedia::viewOnly() const { return Repo::isViewOnly(deckId_); }

// Front is searched before back, and the match is by recording id, so playback of something not on
// this card gives none. The result is a copy that stays valid when the deck changes.
std::optional<SketchRecording> DeckMedia::playingOf(const CardData& card) {
  const std::optional<QString> active = CardAudio::activeRecId.value();
  if (!active) return std::nullopt;
  for (const bool back : {false, true})
    for (const SketchRecording& rec : card.extras.side(back).audio)
      if (rec.id == *active) return rec;
  return std::nullopt;
}

std::optional<SketchRecording> DeckMedia::playing() const {
  for (const CardData& card : deck_.cards())
    if (std::optional<SketchRecording> rec = playingOf(card)) return rec;
  return std::nullopt;
}

QCoro::Task<> DeckMedia::store(QString cardId) {
  QPointer<ui::View> self = screen_.guard();
  const CardData* card = deck_.find(cardId);
  if (!card) co_return;
  // Taken before the await: the deck may be read again while the save runs, and the card pointer
  // must not be used after that.
  const bool unreadable = !card->extras.unread.isEmpty();
  auto saving = hooks_.save(*card);
  co_await saving;
  if (!self) co_return;
  hooks_.changed();
  if (dialog_) dialog_->refresh();
  if (unreadable)
    hooks_.say(QStringLiteral("This card's attachments can't be read, so they were left as they are."));
}

// ---- the attachments window of one side ----

AttachmentsWindowConfig DeckMedia::config(const QString& cardId, bool back,
                                          std::optional<QString> highlight) {
  // This is the window's build function, so the card, the playing recording and the view-only
  // state are read afresh each time. The closures below keep ids and copies, not pointers into the
  // deck.
  AttachmentsWindowConfig config;
  const CardData* card = deck_.find(cardId);
  config.onClose = [this] {
    if (dialog_) dialog_->close();
  };
  config.highlightKey = std::move(highlight);
  config.emptyHint = QStringLiteral("Add a file, a recording or a tile to the ") + sideWord(back) +
                     QStringLiteral(" side below.");
  // A card that has left the deck gives a window with the close action and the hint, but no items
  // and no add buttons.
  if (!card) return config;
  if (!card->front.trimmed().isEmpty()) config.title = card->front.trimmed();
  const bool editable = !viewOnly();
  if (const std::optional<SketchRecording> playing = playingOf(*card); playing && CardAudio::player()) {
    std::function<void(const SketchRecording&)> changed;
    if (editable) {
      // The guard is tested before `this` is used, since the player's callback may come after the
      // screen has gone.
      changed = [this, screen = screen_.guard(), cardId](const SketchRecording& rec) {
        if (screen) uncaught::launch(storeAudio(cardId, rec));
      };
    }
    config.extra = [rec = *playing, deck = deckId_, changed] {
      return new CardMiniPlayer(rec, deck, changed);
    };
  }
  // Both sides are listed, whichever side the window was opened for; `back` decides only the hint
  // and the add buttons.
  for (const bool onBack : {false, true}) {
    const CardSide& side = card->extras.side(onBack);
    const QString word = sideWord(onBack);
    // Yields a factory for the row's flip button, which moves the entry off the side it is on. The
    // captures are by value because the button is made and pressed after this loop pass has ended.
    const auto flip = [this, cardId, onBack](QString key) -> std::function<QWidget*()> {
      return [this, cardId, onBack, key] {
        return attachments_window::attachmentFlipButton(
            onBack, [this, cardId, onBack, key] { uncaught::launch(move(cardId, onBack, key)); });
      };
    };
    for (qsizetype i = 0; i < side.images.size(); ++i) {
      const QString id = side.images[i];
      AttachmentItem item;
      // The prefix tells move and rename which list holds the entry, and they cut it off with
      // mid(2): "i:a7" gives image "a7", "r:a7" gives recording "a7". A key with neither prefix is
      // looked up among the file entries.
      item.key = QStringLiteral("i:") + id;
      item.leading = [id] { return new AttachmentThumb(id); };
      item.title = side.imageName(id).value_or(QStringLiteral("Image"));
      item.subtitle = QStringLiteral("Image · ") + word;
      item.onTap = [this, images = side.images, i] {
        card_data::showImageLightbox(&screen_, images, int(i));
      };
      if (editable) {
        item.trailing = flip(item.key);
        item.onRemove = [this, cardId, onBack, id] { uncaught::launch(removeImage(cardId, onBack, id)); };
        item.onRename = [this, cardId, onBack, key = item.key](const QString& name) {
          uncaught::launch(rename(cardId, onBack, key, name));
        };
      }
      config.items.append(item);
    }
    for (const SketchRecording& rec : side.audio) {
      AttachmentItem item;
      item.key = QStringLiteral("r:") + rec.id;
      // Fixed when the item is built; the badge follows playback because open refreshes the window
      // when activeRecId changes.
      const bool active = CardAudio::activeRecId.value() == rec.id;
      item.leading = [active] { return new RecordingBadge(active ? AudioIcon::equalizer : AudioIcon::play); };
      item.title = rec.title;
      // A duration of 0 shows no time; any other is divided by 1000 for the clock, so 65000 goes
      // in as 65.0.
      item.subtitle = rec.dur == 0
                          ? QStringLiteral("Audio")
                          : QStringLiteral("Audio · ") + sketch_audio::formatClock(double(rec.dur) / 1000);
      item.onTap = [this, rec] { uncaught::launch(CardAudio::toggle(&screen_, rec)); };
      if (editable) {
        item.trailing = flip(item.key);
        item.onRemove = [this, cardId, onBack, rec] { uncaught::launch(removeAudio(cardId, onBack, rec)); };
        item.onRename = [this, cardId, onBack, key = item.key](const QString& name) {
          uncaught::launch(rename(cardId, onBack, key, name));
        };
      }
      config.items.append(item);
    }
    const QList<MediaEntry> entries = side.files.entries;
    for (const MediaEntry& entry : entries) {
      const QString key = attachments_window::attachmentEntryKey(entry);
      const QString id = TaskCellMedia::idOf(entry);
      std::function<void()> remove;
      std::function<void(const QString&)> renameEntry;
      std::function<QCoro::Task<>(TaskAtt)> onDelete;
      std::function<QCoro::Task<>(TaskAtt, QString)> onRename;
      if (editable) {
        remove = [this, cardId, onBack, id] { uncaught::launch(removeEntry(cardId, onBack, id)); };
        onDelete = [this, cardId, onBack](TaskAtt att) { return removeEntry(cardId, onBack, att.id); };
        // Only a TaskAtt gets rename handlers. Another entry, such as a DocLink, can be removed
        // and flipped, which matches rename: it sets names on TaskAtt entries alone.
        if (std::holds_alternative<TaskAtt>(entry)) {
          renameEntry = [this, cardId, onBack, key](const QString& name) {
            uncaught::launch(rename(cardId, onBack, key, name));
          };
          onRename = [this, cardId, onBack, key](TaskAtt, QString name) {
            return rename(cardId, onBack, key, name);
          };
        }
      }
      AttachmentItem item = attachments_window::attachmentEntryItem(
          entry, editable ? flip(key) : std::function<QWidget*()>(), remove, renameEntry,
          [this, entry, entries, onDelete, onRename] {
            attachments_window::openDocAttEntry(&screen_, entry, entries, deckId_, onDelete, onRename);
          });
      config.items.append(item);
    }
  }
  if (editable) {
    const QString word = sideWord(back);
    AttachmentAdd file;
    file.icon = icons::file;
    file.label = QStringLiteral("File");
    file.tooltip = QStringLiteral("Attach any file from this device (") + word + QStringLiteral(" side)");
    file.onTap = [this, cardId, back] { uncaught::launch(pick(cardId, back)); };
    config.adds.append(file);
    AttachmentAdd camera;
    camera.icon = icons::image;
    camera.label = QStringLiteral("Camera");
    camera.tooltip = QStringLiteral("Take a photo and attach it (") + word + QStringLiteral(" side)");
    camera.onTap = [this, cardId, back] { uncaught::launch(pick(cardId, back, true)); };
    config.adds.append(camera);
    AttachmentAdd record;
    record.icon = icons::history;
    record.label = QStringLiteral("Record");
    record.tooltip = QStringLiteral("Record audio (") + word + QStringLiteral(" side)");
    record.color = QColor(0xFFE5534B);
    record.onTap = [this, cardId, back] {
      if (dialog_) dialog_->close();
      hooks_.record(cardId, back);
    };
    config.adds.append(record);
    AttachmentAdd tile;
    tile.icon = icons::note;
    tile.label = QStringLiteral("Tile");
    tile.tooltip = QStringLiteral("Link a tile (") + word + QStringLiteral(" side)");
    tile.onTap = [this, cardId, back] { uncaught::launch(linkTile(cardId, back)); };
    config.adds.append(tile);
  }
  return config;
}

QCoro::Task<> DeckMedia::open(QString cardId, bool back, std::optional<QString> highlight) {
  // One window at a time: the call returns at once while dialog_ is set, as it does for a card not
  // in the deck.
  if (dialog_ || !deck_.find(cardId)) co_return;
  QPointer<ui::View> self = screen_.guard();
  // The active card stays while the window is open.
  hooks_.hold(true);
  const QString id = cardId;
  const bool onBack = back;
  const std::optional<QString> key = highlight;
  std::function<AttachmentsWindowConfig()> build = [this, id, onBack, key] {
    return config(id, onBack, key);
  };
  // On the pane's navigator, so that the prompts of its entries open over it.
  const auto dialog = std::make_shared<QPointer<AttachmentsDialog>>();
  // The window's pointer is kept twice: in dialog_ for the members, and in a shared QPointer for
  // the audio listener, which can then refresh the window without touching `this`. Both turn null
  // when the window is destroyed.
  const ui::RouteFuture closed =
      attachments_dialog::open(&screen_, std::move(build), [this, self, dialog](AttachmentsDialog* made) {
        *dialog = made;
        if (self) dialog_ = made;
      });
  const Subscription audio = CardAudio::activeRecId.listen([dialog](auto&) {
    if (*dialog) (*dialog)->refresh();
  });
  co_await closed;
  if (!self) co_return;
  // Cleared by hand, so that the next open is not turned away by a window that is closed but not
  // yet destroyed. The hold set at the start is released here too, or the active card would stay
  // held.
  dialog_ = nullptr;
  hooks_.hold(false);
}

// ---- picking ----

QCoro::Task<> DeckMedia::pick(QString cardId, bool back, bool camera) {
  if (viewOnly()) co_return;
  QPointer<ui::View> self = screen_.guard();
  const QString anyFile = QStringLiteral("*/*");
  auto picking = camera ? audio_tools_io::capturePhoto() : audio_tools_io::pickDeviceFile(anyFile);
  std::optional<audio_tools_io::DeviceFile> picked = co_await picking;
  if (!picked || !self) co_return;
  // A camera photo counts as an image whatever its MIME type. For a picked file the audio test
  // comes first, then the lower-cased MIME prefix, so "Image/PNG" is an image too; what is left
  // becomes a file entry.
  const bool audio = !camera && card_data::isAudioPick(*picked);
  const bool image = camera || (!audio && picked->mime.toLower().startsWith(u"image/"));
  if (image) {
    const CardData* card = deck_.find(cardId);
    if (!card) co_return;
    // Checked before storing, so that no image is stored for a side that is already full.
    if (card->extras.side(back).images.size() >= card_data::kMaxImagesPerSide) {
      hooks_.say(card_data::kMaxImages);
      co_return;
    }
    auto storing = card_data::storeCardImage(picked->bytes, deckId_);
    const QString id = co_await storing;
    if (!self) co_return;
    // Looked up again, because the card can go or the deck be read again while the image is
    // stored; the earlier pointer must not be reused.
    CardData* live = deck_.find(cardId);
    if (!live) co_return;
    live->extras.side(back).images.append(id);
  } else if (audio) {
    auto checking = audio_tools_io::audioFileRefusal(picked->bytes);
    const std::optional<QString> refusal = co_await checking;
    if (!self) co_return;
    if (refusal) {
      hooks_.say(*refusal);
      co_return;
    }
    auto storing = card_data::storeCardAudio(*picked, deckId_);
    const SketchRecording rec = co_await storing;
    if (!self) co_return;
    CardData* live = deck_.find(cardId);
    if (!live) co_return;
    live->extras.side(back).audio.append(rec);
  } else {
    PickedFile file;
    file.name = picked->name;
    file.mime = picked->mime;
    file.size = picked->bytes.size();
    file.readBytes = [bytes = picked->bytes]() -> QCoro::Task<QByteArray> { co_return bytes; };
    auto storing = attachments_window::storeAttachment(&screen_, std::move(file), deckId_);
    const std::optional<TaskAtt> att = co_await storing;
    if (!att || !self) co_return;
    CardData* live = deck_.find(cardId);
    if (!live) co_return;
    // New files and links go to the top of the side's entries, while images and recordings are
    // added at the end.
    live->extras.side(back).files.entries.prepend(*att);
  }
  co_await store(cardId);
}

QCoro::Task<> DeckMedia::linkTile(QString cardId, bool back) {
  if (viewOnly()) co_return;
  QPointer<ui::View> self = screen_.guard();
  auto picking = attachments_window::pickTileLink(&screen_, deckId_);
  const std::optional<DocLink> link = co_await picking;
  if (!link || !self) co_return;
  CardData* card = deck_.find(cardId);
  if (!card) co_return;
  card->extras.side(back).files.entries.prepend(*link);
  co_await store(cardId);
}

// ---- moving, renaming and removing ----

QCoro::Task<> DeckMedia::move(QString cardId, bool fromBack, QString key) {
  // No await stands between this lookup and the last change, so the references into the card stay
  // valid until store.
  CardData* card = deck_.find(cardId);
  if (!card || viewOnly()) co_return;
  CardSide& from = card->extras.side(fromBack);
  CardSide& to = card->extras.side(!fromBack);
  if (key.startsWith(u"i:")) {
    const QString id = key.mid(2);
    if (!from.images.contains(id)) co_return;
    // Tested before the image leaves its side, so a refusal leaves both sides as they were.
    if (to.images.size() >= card_data::kMaxImagesPerSide) {
      hooks_.say(card_data::kMaxImages);
      co_return;
    }
    from.images.removeOne(id);
    to.images.append(id);
    // The name is looked up by id apart from the image list, so it has to be carried over; an
    // image without one goes on showing "Image".
    if (const std::optional<QString> name = from.imageName(id)) to.setImageName(id, *name);
  } else if (key.startsWith(u"r:")) {
    const QString id = key.mid(2);
    for (qsizetype i = 0; i < from.audio.size(); ++i) {
      if (from.audio[i].id != id) continue;
      // takeAt shortens the list being walked, so the loop must stop right after it.
      to.audio.append(from.audio.takeAt(i));
      break;
    }
  } else {
    for (qsizetype i = 0; i < from.files.entries.size(); ++i) {
      if (attachments_window::attachmentEntryKey(from.files.entries[i]) != key) continue;
      to.files.entries.prepend(from.files.entries.takeAt(i));
      break;
    }
  }
  co_await store(cardId);
}

QCoro::Task<> DeckMedia::rename(QString cardId, bool back, QString key, QString name) {
  CardData* card = deck_.find(cardId);
  if (!card || viewOnly()) co_return;
  CardSide& side = card->extras.side(back);
  if (key.startsWith(u"i:")) {
    side.setImageName(key.mid(2), name);
  } else if (key.startsWith(u"r:")) {
    for (SketchRecording& rec : side.audio)
      if (rec.id == key.mid(2)) rec.title = name;
  } else {
    // A first pass finds the id behind the row's key; the second looks for that id, and get_if
    // skips the entries that are not files.
    QString id;
    for (const MediaEntry& entry : side.files.entries)
      if (attachments_window::attachmentEntryKey(entry) == key) id = TaskCellMedia::idOf(entry);
    // Every file of the side with that id takes the name.
    for (MediaEntry& entry : side.files.entries)
      if (auto* att = std::get_if<TaskAtt>(&entry); att && att->id == id) att->name = name;
  }
  co_await store(cardId);
}

QCoro::Task<> DeckMedia::storeAudio(QString cardId, SketchRecording recording) {
  CardData* card = deck_.find(cardId);
  if (!card || viewOnly()) co_return;
  // Both sides are searched, as the recording may have been moved across since playback began. One
  // that is no longer on the card is not added back, and then nothing is saved.
  bool found = false;
  for (const bool back : {false, true}) {
    for (SketchRecording& rec : card->extras.side(back).audio) {
      if (rec.id != recording.id) continue;
      rec = recording;
      found = true;
    }
  }
  if (found) co_await store(cardId);
}

QCoro::Task<> DeckMedia::removeEntry(QString cardId, bool back, QString entryId) {
  CardData* card = deck_.find(cardId);
  if (!card || viewOnly()) co_return;
  QList<MediaEntry>& entries = card->extras.side(back).files.entries;
  // Matches by id and not by row key, so entries of the side that share the id go together.
  entries.removeIf([&](const MediaEntry& entry) { return sameEntry(entry, entryId); });
  co_await store(cardId);
}

QCoro::Task<> DeckMedia::removeImage(QString cardId, bool back, QString imageId) {
  CardData* card = deck_.find(cardId);
  if (!card || viewOnly()) co_return;
  card->extras.side(back).images.removeOne(imageId);
  co_await store(cardId);
}

QCoro::Task<> DeckMedia::removeAudio(QString cardId, bool back, SketchRecording recording) {
  if (viewOnly()) co_return;
  QPointer<ui::View> self = screen_.guard();
  const QString title = QStringLiteral("Delete \"") + recording.title + QStringLiteral("\"?");
  const QStringList buttons{QStringLiteral("Cancel"), QStringLiteral("Delete")};
  const QString message = QStringLiteral("The audio will be removed from this card.");
  const ui::RouteFuture asked = ui::showDialog(&screen_, title, message, buttons);
  const QVariant answer = co_await asked;
  // 1 is the index of "Delete" in the buttons; any other answer leaves the recording in place. The
  // card is looked up only after this, since the deck can change while the prompt is open.
  if (answer != QVariant(1) || !self) co_return;
  // Stopped before the entry goes, so that playback does not run on for a recording the card no
  // longer has.
  if (CardAudio::activeRecId.value() == recording.id) CardAudio::stop();
  CardData* card = deck_.find(cardId);
  if (!card) co_return;
  card->extras.side(back).audio.removeIf([&](const SketchRecording& r) { return r.id == recording.id; });
  co_await store(cardId);
}
