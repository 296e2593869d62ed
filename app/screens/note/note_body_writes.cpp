/*
 * Hands the note's text, styles and items to the store, and remembers in base_ the text last
 * handed over. Each schedule() restarts one timer, so a run of edits ends in one write. The
 * immediate calls stop that timer first, so it does not write the same edit again.
 */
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

void NoteBodyWrites::write() {
  if (viewOnly_()) return;
  const QString text = body_.text();
  base_ = text;
  uncaught::launch(Repo::noteSetText(docId_, text));
  uncaught::launch(Repo::noteSetProp(docId_, QStringLiteral("styles"), StyleSpan::encodeList(body_.spans)));
  writeItems_();
}

QCoro::Task<> NoteBodyWrites::flush() {
  timer_.stop();
  if (viewOnly_()) co_return;
  pending_ = false;
  // Text and styles are taken together before the first wait, so what is typed meanwhile cannot
  // mix into this write and shows up as a difference from base_.
  const QString text = body_.text();
  const QString styles = StyleSpan::encodeList(body_.spans);
  base_ = text;
  auto writeText = Repo::noteSetText(docId_, text);
  co_await writeText;
  auto writeStyles = Repo::noteSetProp(docId_, QStringLiteral("styles"), styles);
  co_await writeStyles;
  writeItems_();
}
