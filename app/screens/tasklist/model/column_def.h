#pragma once
// A column of a task list's table as the list's settings and this device's widths make it, and the
// column the rows are sorted by.
#include <QtCore/QString>
#include <optional>

// One column of the table.
struct ColDef {
  QString key;
  QString label;
  bool shown = true;
  std::optional<bool> userShown;  // the user's own choice, once made
  double width = 120;
  bool userWidth = false;  // set by the user, stored per device
  bool custom = false;     // a column of the list's own
  bool autoShow = false;   // a built-in column shown once a task has a value in it
  QString type = QStringLiteral("text");
  bool operator==(const ColDef&) const = default;
};

// A built-in column's description; empty for another key.
QString builtInDescription(const QString& key);

struct ColumnSort {
  QString key;
  bool asc = true;
  bool operator==(const ColumnSort&) const = default;
};
