#include "screens/note/note_document.h"

#include <QPointer>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextEdit>
#include <coroutine>

#include "base/uncaught.h"
#include "editor/body_layout.h"
#include "editor/text_editor.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "repo/repo_notes.h"
#include "screens/note/note_attachments_panel.h"
#include "screens/note/note_body_merge.h"
#include "screens/note/note_context.h"
#include "screens/note/note_conversion.h"
#include "screens/note/note_item_layout.h"
#include "screens/note/note_search.h"
#include "ui/frame_scheduler.h"
#include "ui/view.h"

namespace {

// Resumes the awaiting coroutine after the next frame.
struct FrameEnd {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) const {
    ui::FrameScheduler::addPostFrameCallback([waiting](qint64) { waiting.resume(); });
    ui::FrameScheduler::scheduleFrame();
  }
  void await_resume() const noexcept {}
};

// Qt's caret otherwise moves on to the end of what is inserted where it stands. Its anchor moves on
// all the same, so the caret is left with no selection.
void keepCaretOnInsert(QTextEdit* field, bool keep) {
  const QSignalBlocker quiet(field);
  // The field is not shown yet: the repaint of that selection needs no layout of the text.
  const BodyLayout::Estimating estimating(field->document());
  QTextCursor cursor = field->textCursor();
  cursor.setKeepPositionOnInsert(keep);
  if (!keep) cursor.clearSelection();
  field->setTextCursor(cursor);
}

}  // namespace

NoteDocument::NoteDocument(NoteContext& c)
    : c_(c),
      writes_(
          c.docId, c.ctrl, [this] { writeItems(); }, [this] { return c_.viewOnly(); }) {}

QCoro::Task<> NoteDocument::load() {
  QPointer<QWidget> self(c_.screen);
  co_await FrameEnd{};
  if (!self) co_return;
  // Read before the text: a change between the two leaves it stale, and the first write whole.
  const QString stamp = Repo::noteChangeStamp(c_.docId);
  const QString text = co_await Repo::noteText(c_.docId);
  const QString styles = co_await Repo::noteProp(c_.docId, QStringLiteral("styles"));
  if (!self) co_return;
  std::vector<StyleSpan> spans = StyleSpan::parseList(styles);
  // The loaded text is no edit to carry items along.
  c_.lines.quietText = text;
  const bool first = !c_.loaded;
  // The note opens at its top, where the caret stands while the text comes in (the controller keeps no
  // selection); the text below is laid out after the first frame.
  if (first) keepCaretOnInsert(c_.editor->field(), true);
  if (c_.ctrl.text() == text) {
    c_.ctrl.spans = std::move(spans);
    c_.ctrl.revision.set(c_.ctrl.revision.value() + 1);
    c_.ctrl.notifyListeners();
  } else {
    c_.ctrl.setContent(text, std::move(spans));
    // The editor's undo starts at the loaded text.
    c_.editor->field()->document()->clearUndoRedoStacks();
  }
  c_.lines.quietText.reset();
  if (first) keepCaretOnInsert(c_.editor->field(), false);
  // The first keystroke's write then splices into the stored body instead of writing it whole.
  c_.writes->setBase(c_.ctrl.text(), c_.ctrl.text() == text ? stamp : QString());

  co_await loadItems(!first);
  if (!self) co_return;
  c_.loaded = true;
  c_.editor->show();
  c_.screen->update();
  c_.items->layoutItems();
  c_.items->queueItemsLayout();
  // The body's layout settles over the first moments; the items follow it.
  c_.items->resetGeomRetries();
  for (size_t i = 0; i < settleChecks_.size(); ++i) {
    settleChecks_[i].setCallback([this] { c_.items->checkAttGeom(); });
    settleChecks_[i].start(kSettleMs[i]);
  }
  if (first) c_.entrance.entranceReady();
  if (first) c_.search->startReveal();
  if (first && !c_.viewOnly() && !c_.search->reveal() && text.isEmpty()) c_.body->focus();
  if (!c_.search->find().query().isEmpty()) c_.search->refresh();
  // Media placed while Drive could not be reached go up now.
  if (first) uncaught::launch(Repo::ensureDocMediaUploaded(c_.docId));
}

void NoteDocument::save() {
  if (c_.viewOnly()) return;
  if (!c_.search->find().query().isEmpty()) c_.search->refresh();
  c_.writes->schedule();
}

QCoro::Task<> NoteDocument::flushAll() { return c_.writes->flush(); }

// A change from elsewhere is merged with what the screen has not written
// yet, and that merge is written at once: a later write of the whole body
// would otherwise replace the collaborator's edit. While the body has focus
// the caret and the selection stay on their characters.
QCoro::Task<> NoteDocument::onDocUpdates() {
  if (!c_.loaded || c_.conversion->replaced() || merging_) co_return;
  if (c_.conversion->follow()) co_return;
  QPointer<QWidget> self(c_.screen);
  merging_ = true;
  const QString remote = co_await Repo::noteText(c_.docId);
  if (!self) co_return;
  const bool pending = !c_.viewOnly() && c_.writes->ownEdit();
  const note_body_merge::Merge merged = note_body_merge::spliceOnto(
      pending ? c_.writes->base() : c_.ctrl.text(), c_.ctrl.text(), remote, c_.ctrl.value().selection);
  if (pending) c_.writes->cancel();
  if (merged.text != c_.ctrl.text()) {
    ui::TextEditingValue value{merged.text, c_.bodyFocused ? merged.selection : ui::TextSelection{}, {}};
    c_.ctrl.setValue(std::move(value));  // the spans follow the remote edit
  }
  c_.writes->setBase(merged.text);
  if (pending) {
    co_await Repo::noteSetText(c_.docId, merged.text);
    co_await Repo::noteSetProp(c_.docId, QStringLiteral("styles"), StyleSpan::encodeList(c_.ctrl.spans));
    // The items placed in the save pause go with it, before the stored ones are read back.
    writeItems();
  } else {
    const QString styles = co_await Repo::noteProp(c_.docId, QStringLiteral("styles"));
    if (!self) co_return;
    if (styles != StyleSpan::encodeList(c_.ctrl.spans)) {
      c_.ctrl.spans = StyleSpan::parseList(styles);
      c_.ctrl.revision.set(c_.ctrl.revision.value() + 1);
      c_.ctrl.notifyListeners();
    }
  }
  if (!self) co_return;
  co_await loadItems(true);
  if (!self) co_return;
  // An attachment undo would put back the note as it was before the collaborator's edit.
  c_.lines.resetHistory();
  merging_ = false;
  if (!c_.search->find().query().isEmpty()) c_.search->refresh();
}

QCoro::Task<> NoteDocument::loadItems(bool reload) {
  QPointer<QWidget> self(c_.screen);
  const QString id = c_.docId;
  const QString images = co_await Repo::noteProp(id, QStringLiteral("images"));
  const QString recordings = co_await Repo::noteRecordings(id);
  const QString atts = co_await Repo::noteProp(id, QStringLiteral("atts"));
  const QString attLines = co_await Repo::noteProp(id, QStringLiteral("attLines"));
  if (!self) co_return;
  if (!reload || !c_.lines.imagesDirty) c_.lines.images = NoteImage::parseList(images);
  if (!reload || !c_.lines.recsDirty) {
    SketchRecordings read = SketchRecordings::parseList(recordings);
    c_.lines.recordings = read.items;
    recordingsUnread_ = read.unreadText;
    c_.lines.attLines = AttLines::parse(attLines);
  }
  c_.lines.atts = TaskCellMedia::parse(atts);
  if (!c_.panel->order()) {
    c_.panel->order() = std::make_unique<AttachmentOrder>(c_.docId);
    uncaught::launch(c_.panel->order()->load(c_.viewOnly()));
  }
  if (!reload) {
    if (!c_.viewOnly()) {
      if (c_.lines.unwrapImages()) {
        save();
        c_.toast(QStringLiteral("Text doesn't wrap around images here — they now sit on their own lines."));
      }
      c_.lines.keepAttachmentLinesBlank();
    }
    c_.lines.resetHistory();
  }
  c_.attsChanged();
  c_.panel->rebuild();
  c_.items->queueItemsLayout();
}

void NoteDocument::writeItems() {
  if (c_.viewOnly()) return;
  if (c_.lines.imagesDirty) {
    c_.lines.imagesDirty = false;
    uncaught::launch(
        Repo::noteSetProp(c_.docId, QStringLiteral("images"), NoteImage::encodeList(c_.lines.images)));
  }
  if (c_.lines.recsDirty) {
    c_.lines.recsDirty = false;
    SketchRecordings list{c_.lines.recordings, recordingsUnread_};
    uncaught::launch(Repo::noteSetRecordings(c_.docId, list.encodeList()));
    uncaught::launch(Repo::noteSetProp(c_.docId, QStringLiteral("attLines"), c_.lines.attLines.encode()));
  }
}

void NoteDocument::writeAtts() {
  if (c_.viewOnly()) return;
  uncaught::launch(Repo::noteSetProp(c_.docId, QStringLiteral("atts"), TaskCellMedia::encode(c_.lines.atts)));
  c_.attsChanged();
}
