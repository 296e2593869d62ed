/*
 * Builds the rows and window of the note's attachments panel and rebuilds them whole whenever
 * something changes. A toggle flips the open flag and calls the rebuild, which turns the note's
 * images, recordings and attachment entries into rows and swaps in a new window that takes over
 * from the old one. Row callbacks hand the work to the note's other parts through the shared
 * context. What a row shows is fixed when it is built, so a changed pin, title or playing state
 * appears only after another rebuild.
 */
#include "screens/note/note_attachments_panel.h"

#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "screens/note/note_attachments.h"
#include "screens/note/note_bottom_bar.h"
#include "screens/note/note_context.h"
#include "screens/note/note_image_edits.h"
#include "screens/note/note_item_forms.h"
#include "screens/note/note_pin_buttons.h"
#include "screens/note/note_player.h"
#include "screens/note/note_recordings.h"
#include "screens/panes/attachments/attachment_controls.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/panes/players/recording_badge.h"
#include "screens/panes/players/recording_controls.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "ui/icons.h"
#include "ui/view.h"

NoteAttachmentsPanel::NoteAttachmentsPanel(NoteContext& c)
    : c_(c), panelFade_([this]() -> QWidget* { return panel_; }) {
  panelLayer_ =
      new EscapeLayer(c_.screen, escape_stack::kPanelPriority, QStringLiteral("attachments panel"), [this] {
        // The check matters because toggle() would open a closed panel.
        if (panelOpen_) toggle();
      });
}

LiveRecordingCard* NoteAttachmentsPanel::liveCard() const { return liveCard_.data(); }

// Has three outcomes: a faded panel is shown again and stays open, an open one closes, a closed
// one opens. Closing a faded panel therefore takes two calls.
void NoteAttachmentsPanel::toggle() {
  if (panelOpen_ && panelFade_.hidden()) {
    // Faded out while a line is pointed out: it comes back.
    panelFade_.setHidden(false);
    return;
  }
  // Opening takes the focus from the body; closing does not give it back.
  if (!panelOpen_) {
    c_.body->blur();
    c_.bodyFocused = false;
  }
  panelOpen_ = !panelOpen_;
  if (c_.bar) c_.bar->attachChip()->setActive(panelOpen_);
  if (panelLayer_) panelLayer_->setActive(panelOpen_);
  // Comes after the flip, since rebuild() reads panelOpen_ to choose between making the window and
  // removing it.
  rebuild();
}

// Collects images first, then recordings, then the remaining entries; the note's own order is
// applied last. In a view-only note the rows get no pin button, removal or renaming.
QList<AttachmentItem> NoteAttachmentsPanel::items() {
  const bool editable = !c_.viewOnly();
  QList<AttachmentItem> items;
  QList<NoteImage> images = c_.lines.images;
  std::stable_sort(images.begin(), images.end(),
                   [](const NoteImage& a, const NoteImage& b) { return a.line < b.line; });
  QSet<QString> imageIds;
  for (const NoteImage& image : images) {
    imageIds.insert(image.id);
    const QString id = image.id;
    AttachmentItem item;
    // The prefix keeps an image's key apart from that of a recording with the same id.
    item.key = QStringLiteral("i:") + id;
    item.leading = [id] { return new AttachmentThumb(id); };
    item.title = image.name;
    item.subtitle = QStringLiteral("Image");
    if (image.len) item.subtitle += QStringLiteral(" · ") + task_media::formatBytes(image.len);
    item.onTap = [this, id] { c_.atts->previewImage(id, true); };
    const int imageLine = image.line;
    if (editable) {
      item.trailing = [this, id, imageLine] {
        return note_pin_buttons::locateButton(
            QStringLiteral("Unpin from the text"), true, [this, id] { c_.images->unpinImage(id); },
            [this, id, imageLine] { c_.atts->locate(id, imageLine); });
      };
      item.onRemove = [this, id] { uncaught::launch(c_.images->deleteImage(id)); };
      item.onRename = [this, id](const QString& name) { c_.images->renameImage(id, name); };
    }
    items.append(std::move(item));
  }
  const std::optional<QString> live = c_.recordings->liveRecId();
  // Runs from the back, so recordings stored as A, B, C are listed C, B, A.
  for (qsizetype i = c_.lines.recordings.size() - 1; i >= 0; --i) {
    const SketchRecording& r = c_.lines.recordings[i];
    const QString id = r.id;
    // The running recording shows as the live card only.
    if (live == id) continue;
    AttachmentItem item;
    item.key = QStringLiteral("r:") + id;
    const bool open = c_.player->playing() && c_.player->player() && c_.player->playing()->id == id;
    item.leading = [open] { return new RecordingBadge(open ? AudioIcon::equalizer : AudioIcon::play); };
    item.title = r.title;
    item.subtitle = r.dur < 1 ? QStringLiteral("Voice recording")
                              : QStringLiteral("Voice recording · ") + note_item_forms::clockOf(r.dur);
    // A copy, because the tap comes later, when the list that r refers to may have changed.
    const SketchRecording shown = r;
    item.onTap = [this, shown] { uncaught::launch(c_.player->open(shown, false)); };
    if (editable) {
      const bool pinned = r.line.has_value();
      const int line = int(r.line.value_or(0));
      item.trailing = [this, id, pinned, line] {
        return note_pin_buttons::locateButton(
            pinned ? QStringLiteral("Unpin from the text") : QStringLiteral("Pin here"), pinned,
            [this, id] { c_.atts->togglePin(id); }, [this, id, line] { c_.atts->locate(id, line); });
      };
      item.onRemove = [this, id] { uncaught::launch(c_.recordings->remove(id)); };
      item.onRename = [this, id](const QString& name) {
        // A blank name is ignored and the old title stays; " Intro " is stored as "Intro".
        if (!name.trimmed().isEmpty()) c_.recordings->rename(id, name.trimmed());
      };
    }
    items.append(std::move(item));
  }
  for (const MediaEntry& entry : c_.lines.atts.entries) {
    const TaskAtt* att = std::get_if<TaskAtt>(&entry);
    // An attachment that is also an image in the text already has its row from the first loop.
    // Recordings are skipped next for the same reason: their rows come from the note's recordings
    // list.
    if (att && imageIds.contains(att->id)) continue;
    if (std::holds_alternative<MediaRecording>(entry)) continue;
    const QString id = TaskCellMedia::idOf(entry);
    std::function<QWidget*()> trailing;
    std::function<void()> onRemove;
    std::function<void(const QString&)> onRename;
    if (editable) {
      // A picture not yet in the text is pinned by turning it into an inline image, so it has no
      // line to locate. Other entries are pinned to a line by id.
      if (att && task_media::isImageMime(att->mime)) {
        const TaskAtt file = *att;
        trailing = [this, file] {
          return note_pin_buttons::pinButton(QStringLiteral("Pin into the text"), false, [this, file] {
            uncaught::launch(c_.images->pinImageAtt(file));
          });
        };
      } else {
        const std::optional<int> at = c_.lines.attLines.lineOf(id);
        trailing = [this, id, at] {
          return note_pin_buttons::locateButton(
              at ? QStringLiteral("Unpin from the text") : QStringLiteral("Pin here"), at.has_value(),
              [this, id] { c_.atts->togglePin(id); },
              [this, id, at] {
                if (at) c_.atts->locate(id, *at);
              });
        };
      }
      onRemove = [this, id] { uncaught::launch(c_.atts->removeAtt(id)); };
      // Entries that are not a TaskAtt get no rename action.
      if (att)
        onRename = [this, id](const QString& name) { uncaught::launch(c_.atts->renameAttFile(id, name)); };
    }
    const MediaEntry shown = entry;
    items.append(attachments_window::attachmentEntryItem(entry, trailing, onRemove, onRename, [this, shown] {
      // Asked at the tap, not when the row is built; the list of entries passed on is also the one
      // current at that moment.
      if (c_.viewOnly()) {
        attachments_window::openDocAttEntry(c_.screen, shown, c_.lines.atts.entries, c_.docId);
        return;
      }
      attachments_window::openDocAttEntry(
          c_.screen, shown, c_.lines.atts.entries, c_.docId,
          [this](TaskAtt e) { return c_.atts->removeAtt(e.id); },
          [this](TaskAtt e, QString name) { return c_.atts->renameAttFile(e.id, name); });
    }));
  }
  // Until an order has been set, the rows stay as collected.
  return attOrder_ ? attOrder_->apply(items) : items;
}

void NoteAttachmentsPanel::rebuild() {
  if (!panelOpen_) {
    if (panel_) {
      // Deletion is deferred because the call can come from the window's own onClose, which is
      // still running at this point.
      panel_->deleteLater();
      panel_ = nullptr;
    }
    return;
  }
  AttachmentsWindowConfig config;
  config.items = items();
  config.docked = true;
  config.emptyHint = QStringLiteral("Add an image, an audio file or a recording below.");
  config.onClose = [this] {
    if (panelOpen_) toggle();
  };
  if (!c_.viewOnly()) {
    config.adds = documentAdds({
        .cameraTooltip = QStringLiteral("Take a photo and attach it"),
        .addFile = [this](bool fromCamera) { uncaught::launch(c_.atts->addPicked(fromCamera)); },
        .recording = [this] { return c_.recordings->recording(); },
        .toggleRecord = [this] { uncaught::launch(c_.recordings->toggleRecord()); },
        .addTileLink = [this] { uncaught::launch(c_.atts->pickTileLink()); },
    });
    // The two indexes of a move count rows as displayed, so the move is given the list this window
    // was built from.
    const QList<AttachmentItem> shown = config.items;
    config.onReorder = [this, shown](int from, int to) {
      if (attOrder_) attOrder_->move(shown, from, to);
      rebuild();
    };
  }
  if (c_.recordings->recording()) {
    const std::optional<QString> live = c_.recordings->liveRecId();
    config.liveCard = [this, live]() -> QWidget* {
      QWidget* pin = nullptr;
      // With no live id yet, or in a view-only note, the card is made without a pin button.
      if (live && !c_.viewOnly()) {
        bool pinned = false;
        for (const SketchRecording& r : c_.lines.recordings)
          if (r.id == *live && r.line) pinned = true;
        const QString id = *live;
        pin = note_pin_buttons::locateButton(
            pinned ? QStringLiteral("Unpin from the text") : QStringLiteral("Pin here"), pinned,
            [this, id] { uncaught::launch(c_.recordings->toggleLivePin(id)); },
            [this, id] {
              // Looks the line up at the click, so a pin moved since the card was built is still
              // found; an unpinned recording does nothing.
              for (const SketchRecording& r : c_.lines.recordings)
                if (r.id == id && r.line) c_.atts->locate(id, int(*r.line));
            });
      }
      auto* card = new LiveRecordingCard(c_.recordings->recControls(), pin);
      // A guarded pointer: it becomes null when the card is destroyed along with its window, so
      // liveCard() never returns a dangling one.
      liveCard_ = card;
      return card;
    };
  }
  AttachmentsWindow* old = panel_;
  panel_ = new AttachmentsWindow(std::move(config), c_.screen);
  if (old) {
    // The old window must still exist here, as the new one continues from its state; only then is
    // it scheduled for deletion.
    panel_->continueFrom(*old);
    old->deleteLater();
  }
  // The fade finds the window through panel_, so it is applied after the swap and reaches the new
  // window before it is shown.
  panelFade_.apply();
  panel_->show();
  c_.screen->requestLayout();
}
