#pragma once
// Repo: the one door through which every screen reads and changes documents.
// The native core holds the documents; Repo adds the per-account local
// store, edit tracking, the per-user overlays and the operations per kind.
// It is a namespace of functions and values, declared by part (repo_docs.h,
// repo_notes.h, repo_tasks.h, repo_cards.h, repo_sync.h, repo_media.h): a
// screen includes the parts it uses, and this header includes them all. Its
// own sources and the tests also use repo/repo_internal.h. Its sources are
// split by concern:
//   repo.cpp        state, observable values and start-up
//   repo_store.cpp  local store, namespaces, flush and sync caches
//   repo_edits.cpp  edit marks, ink quiet time, change notices, ids
//   repo_links.cpp  what the repository asks of sync and sharing
//   repo_docs.cpp   documents, folders, trash and deletion
//   repo_overlays.cpp  per-user overlays and sort modes
//   repo_notes.cpp  notes and sketchpads, with the page-stroke cache
//   repo_tasks.cpp  task lists
//   repo_cards.cpp  flashcard decks and the review overlay
//   repo_previews.cpp  tile previews, summaries and the blank-document test
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "base/housekeeping_task.h"
#include "base/observable.h"
#include "base/ordered_map.h"
#include "base/shared_task.h"
#include "base/stored_json.h"
#include "platform/share_links.h"
#include "platform/storage_io.h"
#include "repo/doc_changes.h"
#include "repo/doc_preview.h"
#include "repo/media_records.h"
#include "repo/repo_cards.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "repo/repo_notes.h"
#include "repo/repo_services.h"
#include "repo/repo_sync.h"
#include "repo/repo_tasks.h"
#include "repo/stroke_cache.h"
#include "tasks/schedule.h"
#include "tasks/task_sort.h"
