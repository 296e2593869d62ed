#pragma once
// Repo: the one door through which every screen reads and changes documents.
// The native core holds the documents; Repo adds the per-account local
// store, edit tracking, the per-user overlays and the operations per kind.
// It has static members only. Its sources are split by concern:
//   repo.cpp        state, observable values and start-up
//   repo_store.cpp  local store, namespaces, flush and sync caches
//   repo_edits.cpp  edit marks, ink quiet time, change notices, ids
//   repo_links.cpp  what the repository asks of sync and sharing
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "platform/observable.h"
#include "platform/ordered_map.h"
#include "platform/shared_task.h"
#include "repo/repo_services.h"
#include "storage_io.h"

enum class AuthGateState { unknown, needsSignIn, needsPermission, ready };

struct ProgressCount {
  int done = 0;
  int total = 0;
  bool operator==(const ProgressCount&) const = default;
};

struct MediaTransfer {
  QString mediaId;
  bool download = false;
  double fraction = 0;  // 0..1
  bool viaShare = false;
  bool operator==(const MediaTransfer&) const = default;
};

class Repo {
 public:
  Repo() = delete;

  // ---- observable values ----
  static Observable<bool> ready;
  static Observable<int> revision;
  static Observable<int> docUpdates;
  static Observable<int> localEdits;
  static Observable<std::optional<QString>> storageError;
  static Observable<std::optional<ProgressCount>> syncProgress;
  static Observable<std::optional<ProgressCount>> backupProgress;
  static Observable<int> syncHealth;
  static Observable<AuthGateState> authState;
  static Observable<bool> driveFull;
  static Observable<bool> reconsentNeeded;
  static Observable<bool> networkDown;
  static Observable<QSet<QString>> heldForSync;
  static Observable<std::optional<MediaTransfer>> mediaTransfer;
  static Observable<int> tilePrefsChecked;
  static Observable<int> preparingShares;
  static Observable<int> organizeOffer;
  static Observable<std::optional<int>> organizeRemaining;

  // Replaced as a whole, never changed in place.
  static QSet<QString> updatedDocIds;
  static QSet<QString> pendingRemoteIds;
  static std::function<void(const QString& id)> onDocPurged;

  // ---- services of other subsystems (never null) ----
  static std::shared_ptr<SyncService> _syncEngine;
  static std::shared_ptr<ShareService> _shareClient;
  static std::shared_ptr<MediaService> _mediaPipeline;

  // ---- start-up (repo.cpp) ----
  // Completes once the local store is in the core and ready is true;
  // throws what a step throws, and may be called again after a failure.
  static QCoro::Task<> init();
  // Back to the state before init; documents leave the core.
  static void resetForTests();

  // ---- local store (repo_store.cpp) ----
  static QCoro::Task<> flush();
  // Writes every dirty document now, before the application goes away.
  static void flushSync();
  static void _flushIfQuiet();
  static QCoro::Task<> _loadNamespace();
  static QCoro::Task<> _loadAll();
  static QCoro::Task<> _mergeStoreInto(std::shared_ptr<Storage> source, std::shared_ptr<IdbStorage> target);
  static void _loadSyncCaches();
  static void _saveSyncCaches();
  static void _saveTileOv();
  static void _saveCardOv();
  static void _saveTilePrefsSync();
  static void _saveCardPrefsSync();
  static QString _fingerprint(const QByteArray& bytes);
  static qint64 _deviceClientId();
  static QCoro::Task<> _purgeLocal(QString id);
  static QCoro::Task<> _purgeDocLocalOnly(QString id);
  static QString _storeNs();
  // The current store, created for the store owner's namespace on first use.
  static std::shared_ptr<IdbStorage> _docStore();
  // Writes the document's state into store after every earlier write of it
  // has landed; false when the core has no such document.
  static QCoro::Task<bool> _writeDoc(QString id, std::shared_ptr<IdbStorage> store);

  // ---- edit tracking (repo_edits.cpp) ----
  static void _touch(const QString& id, bool credit = true);
  // Runs body with its edit marks not credited as authored.
  template <typename Body>
  static auto housekeeping(Body body) -> decltype(body());
  static bool _inHousekeeping();
  static void noteInkActivity();
  static bool _inkQuiet();
  static void _bump();
  static void _notifyDocUpdates(const QSet<QString>& ids);

  // ---- sync and sharing as the repository sees them (repo_links.cpp) ----
  static bool driveConnected();
  static bool _syncSafe();
  static QCoro::Task<std::optional<QString>> googleAccessToken();
  static bool isViewOnly(const QString& id);
  static bool isInSharedShare(const QString& id);
  static std::optional<QString> shareRootOf(const QString& id);
  static const OrderedSet<QString>& _syncHeld();
  static void _saveSyncHeld();
  static bool isSyncHeld(const QString& id);
  static void _bumpHealth();
  static void _pushIfQuiet();
  static void _startPolling();
  static void _autoSync();
  static void _syncFolderShare(const QString& rootId);
  static void _notePreparingShells(const QSet<QString>& ids);
  static void _shellResolved(const QString& id);
  static QHash<QString, qint64>& _authoredMap();
  static void _saveAuthored();
  static std::optional<qint64> _shareAuthoredAt(const QString& id);
  static void _shareAuthoredSent(const QString& id, qint64 ms);
  static ShareBridge _shareBridge();

  // ---- documents, folders and trash ----
  static QCoro::Task<> runTrashAutoPurge();

  // ---- shared state ----
  static std::shared_ptr<IdbStorage> _store;
  static QSet<QString> _dirty;
  static QSet<QString> _remoteDirty;
  static QSet<QString> _demoSandboxIds;
  static std::unique_ptr<Timer> _flushTimer;
  static std::unique_ptr<Timer> _pushTimer;
  // One pending re-sync per share root.
  static std::map<QString, std::unique_ptr<Timer>> _folderShareTimers;
  static std::unique_ptr<Timer> _pollTimer;
  static std::unique_ptr<Timer> _preparingTimer;
  static QSet<QString> _preparingShells;
  // Monotonic time of the last pen input; none counts as long ago.
  static std::optional<qint64> _lastInk;
  static qint64 _lastId;
  static bool _nativeReady;
  static bool _hooksInstalled;
  static Subscription _shareRevisionListener;
  static bool _accountSwitching;
  static bool _trashPurgeBusy;
  static int _housekeepingDepth;
  static storage_io::OverrideMap _tileOv;
  static storage_io::OverrideMap _cardOv;
  static QString _tilePrefsMod;
  static QString _cardPrefsMod;
  static bool _tilePrefsDirty;
  static bool _cardPrefsDirty;
  static OrderedMap<QString, QStringList> _pageStrokes;
  static qint64 _pageStrokeChars;
  static double _lastCopyOrder;
  static OrderedSet<QString> _tombs;
  static OrderedSet<QString> _untomb;
  static storage_io::TextMap _lastPushFp;
  static storage_io::TextMap _remoteMod;
  static OrderedSet<QString> _shareMoveKeep;
  static storage_io::TextMap _mergePending;
  static storage_io::TextMap _backupPrefs;
  // The chain of writes of each document, so that they land in order.
  static QHash<QString, SharedTask<bool>> _docWrites;
  static std::optional<QHash<QString, qint64>> _authored;
  static std::optional<std::pair<QString, OrderedSet<QString>>> _syncHeldCache;

  // Save and push delays, and how long ink postpones them.
  static constexpr qint64 kFlushDelayMs = 600;
  static constexpr qint64 kPushDelayMs = 2000;
  static constexpr qint64 kPushRetryMs = 1000;
  static constexpr qint64 kInkQuietMs = 2500;
  static constexpr qint64 kFolderShareDelayMs = 2000;
  static constexpr qint64 kPollIntervalMs = 30'000;
  static constexpr qint64 kPreparingShellsMs = 25'000;
};

namespace repo {

// A new id: the time in microseconds since the epoch, strictly above the
// last one minted by this process.
QString newId();
// The current time in whole milliseconds since the epoch.
double nowMs();

}  // namespace repo

// Marks the edit marks of the code that runs meanwhile as housekeeping.
class HousekeepingZone {
 public:
  HousekeepingZone() { ++Repo::_housekeepingDepth; }
  ~HousekeepingZone() { --Repo::_housekeepingDepth; }
  HousekeepingZone(const HousekeepingZone&) = delete;
  HousekeepingZone& operator=(const HousekeepingZone&) = delete;
};

template <typename Body>
auto Repo::housekeeping(Body body) -> decltype(body()) {
  const HousekeepingZone zone;
  co_return co_await body();
}
