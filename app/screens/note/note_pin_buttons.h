#pragma once
// The buttons at the end of an attachments panel row: the pin that pins the
// item into the note's text or unpins it, and before a pinned item's pin the
// button that points out where it sits.
#include <QString>
#include <functional>

class QWidget;

namespace note_pin_buttons {

QWidget* pinButton(const QString& tooltip, bool pinned, std::function<void()> toggle);
// A pinned item with a locate action gets both buttons side by side; otherwise the pin alone.
QWidget* locateButton(const QString& tooltip, bool pinned, std::function<void()> toggle,
                      std::function<void()> locate);

}  // namespace note_pin_buttons
