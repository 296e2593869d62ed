#pragma once
// The question put when a picked PDF carries the sketchpad it was exported
// from: restore that sketchpad, or take the file's pages as a flat PDF. Both
// the import into a sketchpad and a PDF opened from the home ask it.
#include <QCoro/QCoroTask>

class QWidget;

namespace editable_pdf {

enum class Choice { cancel, flat, restore };

QCoro::Task<Choice> askRestore(QWidget* anchor);

}  // namespace editable_pdf
