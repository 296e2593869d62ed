#pragma once
// What the schedule dialog of a task is asked to reveal and what it hands back, for the dialog and the
// task list alike.
#include <QtCore/QString>

#include "tasks/schedule.h"

// The sections the dialog can be asked to reveal when it opens.
enum class DeadlineFocus { when, repeat, reminders };
QString toText(DeadlineFocus focus);

// The dialog's answer: the task fields to store, each as the exact text to write.
struct DeadlineResult {
  FieldList fields;

  bool has(const QString& key) const;
  // The value under the key; empty when it is absent.
  QString value(const QString& key) const;
  QString gcalFlag() const { return value(QStringLiteral("gcalOn")); }
};
