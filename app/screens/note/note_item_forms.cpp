/*
 * Converts milliseconds, negatives raised to zero, to the seconds the player's clock takes, and an
 * image's descriptive members to an attachment.
 */
#include "screens/note/note_item_forms.h"

#include <algorithm>

#include "screens/panes/players/sketch_audio.h"

namespace note_item_forms {

QString clockOf(qint64 ms) { return sketch_audio::formatClock(double(std::max<qint64>(0, ms)) / 1000); }

TaskAtt fileOf(const NoteImage& image) {
  TaskAtt att;
  att.id = image.id;
  att.name = image.name;
  att.mime = image.mime;
  att.len = image.len;
  return att;
}

}  // namespace note_item_forms
