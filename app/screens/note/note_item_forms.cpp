#include "screens/note/note_item_forms.h"

#include <algorithm>

namespace note_item_forms {

QString clockOf(qint64 ms) {
  const qint64 s = std::max<qint64>(0, ms / 1000);
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

TaskAtt fileOf(const NoteImage& image) {
  TaskAtt att;
  att.id = image.id;
  att.name = image.name;
  att.mime = image.mime;
  att.len = image.len;
  return att;
}

}  // namespace note_item_forms
