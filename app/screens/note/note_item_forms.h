#pragma once
// Small forms the note screen's item files share: a recording's length as a
// clock, and an inline image as an attachment file.
#include <QString>

#include "screens/note/note_image.h"
#include "tasks/task_media.h"

namespace note_item_forms {

// A recording's length as the player reads it (sketch_audio::formatClock), none below zero.
QString clockOf(qint64 ms);
TaskAtt fileOf(const NoteImage& image);

}  // namespace note_item_forms
