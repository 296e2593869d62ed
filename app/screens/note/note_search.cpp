/*
 * Marks matches of a query in the note's body and scrolls to the one stepped to. Each search
 * records the text revision it ran on, so that refresh() can ask the controller for just the
 * change since then. The hit the note was opened on is marked separately, for a limited time.
 */
#include "screens/note/note_search.h"

#include <QPointer>

#include "editor/text_editor.h"
#include "screens/note/note_context.h"
#include "ui/frame_scheduler.h"
#include "ui/view.h"

NoteSearch::NoteSearch(NoteContext& c, std::optional<RevealTarget> reveal)
    : c_(c), reveal_(std::move(reveal)) {
  // A query typed in the meantime owns the marks, so they are left alone then.
  revealClear_.setCallback([this] {
    if (find_.query().isEmpty()) c_.body->clearFindMarks();
  });
}

void NoteSearch::startReveal() {
  if (!reveal_ || !reveal_->noteOffset || reveal_->query.isEmpty()) return;
  QPointer<QWidget> self(c_.screen);
  // After the frame that shows the loaded body, so the editor can scroll to it.
  ui::FrameScheduler::addPostFrameCallback([this, self](qint64) {
    // The screen may be gone, or have no editor, by the time the frame runs.
    if (!self || !c_.body->editor()) return;
    const std::vector<styled_text::FindRange> found =
        styled_text::findMatchRanges(c_.ctrl.text(), reveal_->query);
    const int nearest = NoteFind::nearestMatch(found, *reveal_->noteOffset);
    if (nearest < 0) return;
    c_.body->setFindMarks({found[size_t(nearest)]}, 0);
    c_.body->revealOffset(found[size_t(nearest)].start);
    revealClear_.start(kRevealClearMs);
  });
  ui::FrameScheduler::scheduleFrame();
}

void NoteSearch::onSearchChanged(const QString& query) {
  find_.setQuery(query, c_.ctrl.text());
  searched_ = c_.ctrl.textRevision();
  pushMarks();
}

void NoteSearch::refresh() {
  find_.refresh(c_.ctrl.text(), c_.ctrl.changeSince(searched_));
  searched_ = c_.ctrl.textRevision();
  pushMarks();
}

void NoteSearch::pushMarks() { c_.body->setFindMarks(find_.matches(), find_.current()); }

void NoteSearch::step(const QString& query, int direction) {
  if (query.isEmpty()) return;
  const bool found = find_.step(query, c_.ctrl.text(), direction);
  searched_ = c_.ctrl.textRevision();
  // The old marks are replaced even when nothing matches.
  if (!found) {
    pushMarks();
    c_.toast(u'"' + query + QStringLiteral("\" not found in this note"));
    return;
  }
  pushMarks();
  c_.body->revealOffset(find_.matches()[size_t(find_.current())].start);
}
