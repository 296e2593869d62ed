/*
 * Sets up the shared state from the screen and the note's id, and tells the parts whether the note
 * is view-only and shows their notices.
 */
#include "screens/note/note_context.h"

#include "editor/text_editor.h"
#include "repo/repo_docs.h"
#include "screens/note/note_bottom_bar.h"
#include "ui/toast.h"
#include "ui/view.h"

NoteContext::NoteContext(ui::View* screen, QString docId)
    : screen(screen), docId(std::move(docId)), body(std::make_shared<EditorHandle>()) {}

bool NoteContext::viewOnly() const { return Repo::isViewOnly(docId); }

void NoteContext::toast(const QString& text) const {
  ui::ToastMessenger* messenger = ui::ToastMessenger::maybeOf(screen);
  if (!messenger) return;
  ui::Toast t;
  t.content = ui::ToastContent::plain(text);
  t.persist = false;
  // Lifts the notice by the bar's 44 plus 8, 52 in all; a view-only note keeps the toast's own
  // margin.
  if (!viewOnly()) t.margin = QMarginsF(15, 5, 15, NoteBottomBar::kHeight + 8);
  messenger->showToast(std::move(t), screen);
}
