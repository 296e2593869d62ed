#include "screens/note/note_body_writes.h"

#include "base/uncaught.h"
#include "repo/held_edits.h"
#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "text/controllers/styled_text_controller.h"

NoteBodyWrites::NoteBodyWrites(QString docId, StyledTextController& body, std::function<void()> writeItems,
                               std::function<bool()> viewOnly)
    : docId_(std::move(docId)),
      body_(body),
      writeItems_(std::move(writeItems)),
      viewOnly_(std::move(viewOnly)) {
  timer_.setCallback([this] {
    pending_ = false;
    write();
  });
}

bool NoteBodyWrites::ownEdit() const { return pending_ || body_.text() != base_; }

void NoteBodyWrites::schedule() {
  pending_ = true;
  timer_.start(kDelayMs);
  Repo::noteHeldEdit();
}

void NoteBodyWrites::cancel() {
  timer_.stop();
  pending_ = false;
}

void NoteBodyWrites::writeNow() {
  cancel();
  write();
}

void NoteBodyWrites::writeHeld() {
  timer_.stop();
  // The flag is cleared before branching. write() already ends with the items, so they are written
  // alone only when no edit waits.
  if (std::exchange(pending_, false))
    write();
  else
    writeItems_();
}

void NoteBodyWrites::setBase(QString text, QString stamp) {
  baseRevision_.reset();
  if (ui::sameBuffer(text, body_.text())) {
    baseRevision_ = body_.textRevision();
    text = QString(text.constData(), text.size());
  }
  base_ = std::move(text);
  stamp_ = std::move(stamp);
}

// The store's writes finish before they return, so the stamp read after them is the one of the
// body as written.
void NoteBodyWrites::write() {
  if (viewOnly_()) return;
  uncaught::launch(writeText());
  uncaught::launch(Repo::noteSetProp(docId_, QStringLiteral("styles"), StyleSpan::encodeList(body_.spans)));
  writeItems_();
  stamp_ = Repo::noteChangeStamp(docId_);
}

QCoro::Task<> NoteBodyWrites::writeText() {
  // What the write makes of the base, taken now: the body may change while the write runs.
  const quint64 revision = body_.textRevision();
  std::optional<ui::TextChange> change =
      baseRevision_ ? body_.changeSince(*baseRevision_) : std::optional<ui::TextChange>();
  // A change that does not fit the base is not spliced into it: the base becomes the whole text.
  if (change && base_.size() < change->at + change->removed) change.reset();
  QString stretch = change ? body_.text().mid(change->at, change->inserted)
                           : QString(body_.text().constData(), body_.text().size());
  {
    // Ended before the base is spliced, so that its copy of the base is gone by then.
    // The body's record of its change since the base spares comparing the two texts whole.
    QCoro::Task<> written =
        change ? Repo::noteWriteOver(docId_, std::exchange(stamp_, QString()), base_, body_.text(),
                                     {change->at, change->removed, change->inserted})
               : Repo::noteWriteOver(docId_, std::exchange(stamp_, QString()), base_, body_.text());
    co_await written;
  }
  if (change) {
    // In one move of the text after it.
    base_.replace(change->at, change->removed, stretch);
  } else {
    base_ = std::move(stretch);
  }
  baseRevision_ = revision;
}

QCoro::Task<> NoteBodyWrites::flush() {
  timer_.stop();
  if (viewOnly_()) co_return;
  pending_ = false;
  const QString styles = StyleSpan::encodeList(body_.spans);
  auto writeBody = writeText();
  co_await writeBody;
  auto writeStyles = Repo::noteSetProp(docId_, QStringLiteral("styles"), styles);
  co_await writeStyles;
  writeItems_();
  stamp_ = Repo::noteChangeStamp(docId_);
}
