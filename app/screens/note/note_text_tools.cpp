/*
 * Connects the bottom bar's buttons to the note and edits the text through its controller. A line
 * tool changes the controller first, then gives the focus back to the body and saves the document.
 * Opening the tools touches only the bar and the screen's layout.
 */
#include "screens/note/note_text_tools.h"

#include "base/uncaught.h"
#include "editor/text_editor.h"
#include "screens/note/note_attachments_panel.h"
#include "screens/note/note_bottom_bar.h"
#include "screens/note/note_context.h"
#include "screens/note/note_conversion.h"
#include "screens/note/note_document.h"
#include "screens/note/note_recordings.h"
#include "screens/panes/doc_header.h"
#include "ui/view.h"

void NoteTextTools::build() {
  NoteBarActions actions;
  actions.controller = &c_.ctrl;
  // The body must be set before build runs, because it is copied here, while the panel and the
  // conversion are looked up at each press.
  actions.focus = c_.body;
  actions.recording = [this] { return c_.recordings->recording(); };
  actions.onToggleTools = [this] { setOpen(!showTools_); };
  actions.onSettings = [this] { uncaught::launch(c_.conversion->openSettingsMenu()); };
  actions.onAttachments = [this] { c_.panel->toggle(); };
  actions.onPrefix = [this](const QString& prefix) { prefixLine(prefix); };
  actions.onHeading = [this](std::optional<QString> size) { headingLine(std::move(size)); };
  actions.onChanged = [this] {
    c_.document->save();
    c_.body->focus();
  };
  actions.onPanel = [this] { c_.body->focus(); };
  c_.bar = new NoteBottomBar(std::move(actions), c_.screen);
  doc_header::docFooterBar(c_.bar);
}

void NoteTextTools::setOpen(bool open) {
  if (showTools_ == open) return;
  showTools_ = open;
  if (c_.bar) c_.bar->setToolsOpen(open);
  c_.screen->requestLayout();
}

// With the text "ab\ncd", the caret at 4 and the prefix "- ", the line starts at 3, so the text
// becomes "ab\n- cd" and the caret moves to 6.
void NoteTextTools::prefixLine(const QString& prefix) {
  const ui::TextSelection sel = c_.ctrl.value().selection;
  const QString& text = c_.ctrl.text();
  // A selection outside the text falls back to its end.
  const int caret = sel.start() >= 0 && sel.end() <= text.size() ? sel.start() : int(text.size());
  const int lineStart = int(text.lastIndexOf(u'\n', caret - 1)) + 1;
  c_.ctrl.setValue({text.left(lineStart) + prefix + text.mid(lineStart),
                    ui::TextSelection::collapsed(caret + int(prefix.size())),
                    {}});
  c_.body->focus();
  c_.document->save();
}

void NoteTextTools::headingLine(std::optional<QString> size) {
  c_.ctrl.setLineSize(c_.ctrl.value().selection, std::move(size));
  c_.body->focus();
  c_.document->save();
}
