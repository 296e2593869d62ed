// The note screen's items over the body: their reads and writes, what the
// item layout asks of the screen, the line a pin goes to, and the caret kept
// out of the lines that items reserve.
#include <QPointer>
#include <cmath>

#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "screens/note/note_items.h"
#include "screens/note/note_screen.h"
#include "screens/panes/attachments_window.h"
#include "screens/panes/doc_chrome.h"

// ---- reads and writes ----

QCoro::Task<> NoteScreen::loadItems(bool reload) {
  // The screen can be destroyed while one of the four reads is suspended, so the id is copied and
  // members are touched again only after the check that follows the last read.
  QPointer<NoteScreen> self(this);
  const QString id = docId_;
  const QString images = co_await Repo::noteProp(id, QStringLiteral("images"));
  const QString recordings = co_await Repo::noteRecordings(id);
  const QString atts = co_await Repo::noteProp(id, QStringLiteral("atts"));
  const QString attLines = co_await Repo::noteProp(id, QStringLiteral("attLines"));
  if (!self) co_return;
  // On a reload, a list with unwritten local changes is kept, because parsing the stored one over
  // it would lose them. Images and recordings have separate flags, so one can be refreshed while
  // the other is kept.
  if (!reload || !lines_.imagesDirty) lines_.images = NoteImage::parseList(images);
  if (!reload || !lines_.recsDirty) {
    SketchRecordings read = SketchRecordings::parseList(recordings);
    lines_.recordings = read.items;
    // The text the parser left unread is held beside the list, because writeItems passes it back
    // to the encoder.
    recordingsUnread_ = read.unreadText;
    lines_.attLines = AttLines::parse(attLines);
  }
  // Attachments have no such flag here, so the stored list replaces the one in memory on a reload
  // too.
  lines_.atts = TaskCellMedia::parse(atts);
  if (!attOrder_) {
    attOrder_ = std::make_unique<AttachmentOrder>(docId_);
    uncaught::launch(attOrder_->load(viewOnly()));
  }
  // Only a first load adjusts the lines. The history is reset after those adjustments, and for a
  // view-only note as well.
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
  items_.queueItemsLayout();
}

// Each flag is cleared before its write is launched, so a change made while that write is still
// running sets the flag again and is not forgotten.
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
    // attLines has no flag of its own: it is written, and kept on a reload, along with the
    // recordings.
    uncaught::launch(Repo::noteSetProp(docId_, QStringLiteral("attLines"), lines_.attLines.encode()));
  }
}

void NoteScreen::writeAtts() {
  if (viewOnly()) return;
  uncaught::launch(Repo::noteSetProp(docId_, QStringLiteral("atts"), TaskCellMedia::encode(lines_.atts)));
  attRev_.set(attRev_.value() + 1);
}

// ---- the item layout ----

NoteItemLayoutHooks NoteScreen::itemLayoutHooks() {
  // The hooks capture the bare screen pointer, so they must not be called once the screen is gone.
  NoteItemLayoutHooks h;
  h.viewOnly = [this] { return viewOnly(); };
  h.liveRecId = [this] { return liveRecId(); };
  h.needPicture = [this](const QString& id) { uncaught::launch(ensureImageLoaded(id)); };
  h.openImage = [this](const QString& id) { _previewImage(id, false); };
  h.openPin = [this](const QString& id) { openPin(id); };
  h.unpinImage = [this](const QString& id) { unpinImage(id); };
  h.edgeScrollAt = [this](QPointF global, std::function<void(double)> onTick) {
    edgeScrollAt(global, std::move(onTick));
  };
  h.stopEdgeScroll = [this] { edge_.stop(); };
  h.dropImage = [this](const QString& id) { dropImage(id); };
  h.dropChip = [this](const QString& pinId) { dropChip(pinId); };
  h.resizeStart = [this](const QString& id) { resizeStart(id); };
  h.resizeUpdate = [this](const QString& id, double delta) { resizeUpdate(id, delta); };
  h.resizeEnd = [this](const QString& id) { resizeEnd(id); };
  h.resizeCancel = [this] { resizeCancel(); };
  h.selectionShown = [this](bool selected) {
    if (imageLayer_) imageLayer_->setActive(selected);
  };
  return h;
}

// An id that matches neither the running recording nor a pin does nothing. For a pin that is not a
// recording, its index points into lines_.atts.entries.
void NoteScreen::openPin(const QString& id) {
  // The running recording's chip opens the panel with its live card.
  if (liveRecId() == id) {
    // Toggling a panel that is already open would close it.
    if (!panelOpen_) toggleAttachmentsPanel();
    return;
  }
  for (const NotePin& p : lines_.pins()) {
    if (p.id != id) continue;
    if (p.kind == NotePin::Kind::recording) {
      openRecordingPin(id);
      return;
    }
    // A view-only note opens the attachment without the callbacks for removing and renaming.
    if (viewOnly()) {
      attachments_window::openDocAttEntry(this, lines_.atts.entries[p.index], lines_.atts.entries, docId_);
      return;
    }
    attachments_window::openDocAttEntry(
        this, lines_.atts.entries[p.index], lines_.atts.entries, docId_,
        [this](TaskAtt e) { return removeAtt(e.id); },
        [this](TaskAtt e, QString name) { return renameAttFile(e.id, name); });
    return;
  }
}

// The caret's line is taken only while its top is in view. With a scroll offset of 100, padTop_
// 50, a viewport of 600 and a footer of 60, that top must be at least 150 and below 632. Otherwise
// the line at content height 158 is taken.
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
  // Several calls before the queued check runs become one check, and the previousLine of the first
  // call is the one used.
  if (caretCheckQueued_) return;
  caretCheckQueued_ = true;
  QPointer<NoteScreen> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, previousLine] {
        if (!self) return;
        self->caretCheckQueued_ = false;
        // Focus and composition are read when the check runs, not when it was queued. The caret is
        // not moved during a composition.
        if (!self->bodyFocused_ || self->viewOnly() || self->ctrl_.value().composing.isValid()) return;
        self->lines_.caretOutOfAttachments(previousLine);
      },
      Qt::QueuedConnection);
}
