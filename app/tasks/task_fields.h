#pragma once
// The keys of a task row's fields as the core stores them, and of the list settings that order the rows:
// one place, so that the repository, calendar sync, search and the task list's views name them alike.
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace task_fields {

inline const QString kTitle = QStringLiteral("title");
// The title's style spans in their stored form.
inline const QString kTitleStyles = QStringLiteral("title_styles");
// "1" on a subtask.
inline const QString kSub = QStringLiteral("st");
// A subtask's parent: the parent's id, "@", then its place among the parent's subtasks.
inline const QString kParentLink = QStringLiteral("sp");
inline const QString kCompletedDate = QStringLiteral("completed_date");
inline const QString kNotes = QStringLiteral("notes");
// The list setting that holds the manual order of the rows' ids.
inline const QString kOrder = QStringLiteral("order");

// Fields a loaded row carries where it holds them, besides the list's columns.
inline const QStringList kFixed = {kCompletedDate,
                                   kTitleStyles,
                                   QStringLiteral("gcal"),
                                   QStringLiteral("gcalOn"),
                                   QStringLiteral("gcalX"),
                                   kSub,
                                   kParentLink,
                                   kNotes,
                                   QStringLiteral("gkind"),
                                   QStringLiteral("tdl"),
                                   QStringLiteral("deadline"),
                                   QStringLiteral("dur"),
                                   QStringLiteral("allDay"),
                                   QStringLiteral("reminder"),
                                   QStringLiteral("repeat"),
                                   QStringLiteral("rstart"),
                                   QStringLiteral("rexc"),
                                   QStringLiteral("rdone"),
                                   QStringLiteral("location"),
                                   QStringLiteral("tz")};

// Fields whose values are bookkeeping, not text a user would search for.
inline const QSet<QString> kUnsearched = {QStringLiteral("dur"),
                                          QStringLiteral("allDay"),
                                          QStringLiteral("rstart"),
                                          QStringLiteral("rexc"),
                                          QStringLiteral("rdone"),
                                          QStringLiteral("gcal"),
                                          QStringLiteral("gcalOn"),
                                          QStringLiteral("gcalX"),
                                          QStringLiteral("gkind"),
                                          kSub,
                                          kParentLink};

// Whether find looks into a field: not one of kUnsearched, nor style spans ("…_styles").
inline bool isSearched(const QString& key) {
  return !kUnsearched.contains(key) && !key.endsWith(QStringLiteral("_styles"));
}

}  // namespace task_fields
