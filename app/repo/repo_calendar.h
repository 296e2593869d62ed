#pragma once
// What the notification centre and calendar sync ask of Repo beyond
// repo/repo.h: the lists' birthday-event links, when the synchronised
// preferences were last checked, whether the pen is resting, and the read of
// the lists' trigger rows that the load left to its workers.
#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>
#include <utility>

#include "base/shared_task.h"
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

// ---- repo_store.cpp ----
// The read, off the UI thread, of the trigger rows of the task lists that the load left without any (none
// recorded of their bytes, none kept from a decode), started when first asked for: each list's rows are
// kept for the reminder scan as a decode in the load keeps them, under the change stamp the load saw, so
// that the scan reads in the core only the lists changed since. Done at once when there are none.
SharedTask<> _listRowsRead();
// Whether that read has started and not ended.
bool _listRowsReading();

// ---- repo_edits.cpp ----
// More than 2.5 s since the last pen input.
bool _inkQuiet();

}  // namespace Repo
