#pragma once
// What the notification centre and calendar sync ask of Repo beyond
// repo/repo.h: the lists' birthday-event links, when the synchronised
// preferences were last checked, and whether the pen is resting.
#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>
#include <utility>

#include "repo/google_links.h"
#include "repo/repo.h"

namespace Repo {

// ---- repo_reminders.cpp ----
// Task id to the list's birthday-event link; gone markers included.
GoogleLinks googleLinks(const QString& listId);
// A none change turns a live link into a gone marker.
void setGoogleLinks(const QString& listId,
                    const QList<std::pair<QString, std::optional<GoogleLink>>>& changes);
// Wall ms of the last check of the synchronised preferences in this run.
std::optional<qint64> _tilePrefsCheckedAt();

// ---- repo_edits.cpp ----
// More than 2.5 s since the last pen input.
bool _inkQuiet();

}  // namespace Repo
