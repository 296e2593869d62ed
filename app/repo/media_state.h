#pragma once
// The media pipeline's state for one run of the repository; nothing of it is
// stored (the stored records are in media_records.h).
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <map>
#include <memory>
#include <utility>

#include "base/clock.h"
#include "base/ordered_map.h"
#include "drive/drive_storage.h"
#include "repo/media_refs.h"

struct MediaPipelineState {
  // Document id to (its updated time, its references then).
  QHash<QString, std::pair<double, MediaRefCollector>> refsMemo;
  // Uploads held back, and the owners that uploads named.
  QSet<QString> heldMedia;
  QHash<QString, QString> ownerHint;
  bool copiesBusy = false;
  bool deletesRunning = false;
  bool deletesAgain = false;  // a drain was asked for while one ran
  bool tidyRunning = false;
  QHash<QString, MediaFileInfo> mediaInfo;
  QHash<QString, QString> coverNames;
  // Tile sessions: open windows per document, the files seen while open,
  // and the pending commit after the last window closed.
  QHash<QString, int> sessionOpen;
  QHash<QString, OrderedSet<QString>> sessionFiles;
  std::map<QString, std::unique_ptr<Timer>> sessionCommit;
};
