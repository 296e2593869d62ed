#pragma once
// The caret rectangle of an editor's selection, in global coordinates.
#include <QRectF>
#include <optional>

#include "ui/text_editing.h"

class QTextEdit;

namespace editable_caret {

// The caret at the selection's extent; none for an invalid selection or an
// editor that is not laid out in a window.
std::optional<QRectF> editableCaretRect(const QTextEdit* field, ui::TextSelection selection);

}  // namespace editable_caret
