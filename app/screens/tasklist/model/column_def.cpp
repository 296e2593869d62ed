// The descriptions of the built-in columns.
#include "screens/tasklist/model/column_def.h"

#include <QtCore/QHash>

// Looks a column key up in a fixed table and returns its English description, matching the key
// exactly, including its case, so that a list's own column or a misspelt key simply finds nothing.
QString builtInDescription(const QString& key) {
  // Static, so the table is built on the first call and shared by later ones.
  static const QHash<QString, QString> texts{{"title", "The main task text"},
                                             {"notes", "A short headline for each task"},
                                             {"deadline", "An event, a task's due date, or a birthday"},
                                             {"reminder", "Alerts before a task is due"},
                                             {"repeat", "Repeat a task on a schedule"},
                                             {"location", "A place or address"},
                                             {"priority", "Rank tasks by number"},
                                             {"status", "Not started, in progress, done…"},
                                             {"effort", "Size each task from XS to XL"},
                                             {"created", "When each task was added"}};
  // value gives a default-made string for a missing key and adds nothing to the table.
  return texts.value(key);
}
