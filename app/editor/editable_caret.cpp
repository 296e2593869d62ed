/*
 * Maps a selection's extent to a caret rectangle on the screen, through a temporary cursor and the
 * body layout's reading of it.
 */
#include "editor/editable_caret.h"

#include <QTextCursor>
#include <QTextEdit>

#include "editor/body_layout.h"

namespace editable_caret {

std::optional<QRectF> editableCaretRect(const QTextEdit* field, ui::TextSelection selection) {
  if (!field || selection.base < 0 || selection.extent < 0 || !field->isVisible()) return std::nullopt;
  QTextCursor cursor(field->document());
  // The count includes the closing paragraph separator, so an empty document clamps to 0.
  cursor.setPosition(std::min(selection.extent, field->document()->characterCount() - 1));
  const QRect local = BodyLayout::cursorRect(field, cursor);
  return QRectF(field->viewport()->mapToGlobal(local.topLeft()), QSizeF(local.size()));
}

}  // namespace editable_caret
