#pragma once
// KV: the application's key-value settings store. Values are texts held in
// memory and saved to qen_kv.json in the application-support directory 300 ms
// after the first change of a burst; values of 65536 UTF-16 units or more
// live in one sidecar file each under qen_kv_big.
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "base/clock.h"
#include "base/observable.h"
#include "base/ordered_map.h"
#include "base/shared_task.h"
#include "platform/file_io.h"

class KV {
 public:
  // Loads the settings file and the sidecar files; awaited once at start-up
  // before anything reads or writes settings.
  static QCoro::Task<> init();
  static std::optional<QString> get(const QString& key);
  // Stores the value and schedules a save; nothing when the key already
  // holds an equal value.
  static void set(const QString& key, const QString& value);
  // Removes the key and schedules a save; nothing when it is absent.
  static void remove(const QString& key);
  // Every key in insertion order, long-value keys included.
  static QStringList keys();
  // Appends one save to the chain of saves; completes when it has run.
  static QCoro::Task<> flush();
  // Saves on the calling thread, after every save handed to the writer has
  // ended: for the last moments of the process, when no event loop runs on.
  static void flushNow();

  // True once after an init that found the settings file unreadable, or
  // holding values that are not texts: the values that could be read are
  // kept, and the file as it was is kept beside it (kUnreadableInfix).
  static bool takeUnreadableNotice();

  // The error of the last save when it failed; none once a save succeeds.
  // A failed save keeps every value in memory and is retried.
  static Observable<std::optional<QString>> saveError;

  // Back to the state before init, with no save pending.
  static void resetForTests();

  // The sidecar file name of a key: base64url (with padding) of its UTF-8.
  static QString _sidecar(const QString& key);
  // The key of a sidecar file name, or none when it is not one.
  static std::optional<QString> _keyOf(const QString& name);

  // Values this long (in UTF-16 code units) or longer live in sidecar files.
  static constexpr qsizetype kLongValue = 65536;
  static constexpr qint64 kSaveDelayMs = 300;
  // A failed save is retried after this delay, doubled after every further
  // failure up to kRetryMaxMs.
  static constexpr qint64 kRetryFirstMs = 2'000;
  static constexpr qint64 kRetryMaxMs = 60'000;
  // How many copies of unreadable settings files are kept.
  static constexpr int kKeptUnreadable = 3;
  // The name of a kept copy: the settings file's name, this, and the time.
  static constexpr const char* kUnreadableInfix = ".unreadable-";

 private:
  // What init found in the settings file.
  enum class SettingsFile {
    missing,
    unreadable,  // cannot be read or decoded, or holds non-texts: kept aside before the next save
    foreign,     // readable, but not as this store writes it
    ours,
  };

  // One save: what it writes, taken from memory when it starts.
  struct Save {
    QList<std::pair<QString, QString>> longValues;
    QSet<QString> gone;
    QByteArray settings;
    QString settingsFile;
    QString sidecarDir;
    std::optional<QString> keepUnreadableAs;  // the unreadable file is moved aside first
  };

  static QCoro::Task<> _flush();
  static Save _takeSave();
  // Touches no state of the store: runs on the writer thread.
  static void _writeSave(const Save& save);
  static void _saveDone(const Save& save, std::exception_ptr failure);
  // Marks what a save would have written as still to write.
  static void _putBack(const Save& save);
  static void _scheduleSave();
  static void _saveFailed(const IoError& error);
  static void _writeAtomic(const QString& path, const QByteArray& bytes);
  // The settings file for the current map, with sidecarKeys listed.
  static QByteArray _settingsText(const OrderedSet<QString>& sidecarKeys);
  // Every key with a sidecar file: the long values, then the unread ones.
  static OrderedSet<QString> _sidecarKeys();
  static QString _sidecarPath(const QString& key);
  static QString _unreadableCopyName();
  static void _keepUnreadableFile(const QString& settingsFile, const QString& base);

  static SettingsFile _readSettingsFile(OrderedSet<QString>& listed);
  static bool _loadSidecar(const QString& key);
  static void _loadSidecars(const OrderedSet<QString>& listed);
  static void _adoptSidecars();
  static void _cleanSidecarDir(const OrderedSet<QString>& listed);
  static void _migrateOversize();

  static OrderedMap<QString, QString> _map;
  static QHash<QString, QByteArray> _enc;
  static OrderedSet<QString> _big;
  static QSet<QString> _bigDirty;
  static QSet<QString> _bigGone;
  // Keys whose sidecar file exists but could not be read: listed again by
  // every save, so that the file is never taken for a stray.
  static OrderedSet<QString> _unread;
  static SharedTask<> _inFlight;
  // The save on the writer whose end the UI thread has not yet been told.
  static std::shared_ptr<const Save> _onWriter;
  static bool _dirty;
  static std::unique_ptr<Timer> _saveTimer;
  static std::unique_ptr<Timer> _retryTimer;
  static qint64 _retryDelayMs;
  static bool _keepUnreadable;
  static bool _unreadableUntold;
  static QString _settingsFile;
  static QString _sidecarDir;
};
