#pragma once
// KV: the application's key-value settings store. Values are texts held in
// memory and saved to qen_kv.json in the application-support directory 300 ms
// after the first change of a burst; values of 65536 UTF-16 units or more
// live in one sidecar file each under qen_kv_big.
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "platform/ordered_map.h"
#include "platform/shared_task.h"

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

  // Back to the state before init, with no save pending.
  static void resetForTests();

  // The sidecar file name of a key: base64url (with padding) of its UTF-8.
  static QString _sidecar(const QString& key);
  // The key of a sidecar file name, or none when it is not one.
  static std::optional<QString> _keyOf(const QString& name);

  // Values this long (in UTF-16 code units) or longer live in sidecar files.
  static constexpr qsizetype kLongValue = 65536;
  static constexpr qint64 kSaveDelayMs = 300;

 private:
  static QCoro::Task<> _flush();
  static void _scheduleSave();
  static void _writeAtomic(const QString& path, const QByteArray& bytes);
  static QByteArray _settingsText();
  static QString _sidecarPath(const QString& key);

  static bool _readSettingsFile(OrderedSet<QString>& listed);
  static void _loadSidecars(const OrderedSet<QString>& listed);
  static void _cleanSidecarDir(const OrderedSet<QString>& listed);
  static void _migrateOversize();

  static OrderedMap<QString, QString> _map;
  static QHash<QString, QByteArray> _enc;
  static OrderedSet<QString> _big;
  static QSet<QString> _bigDirty;
  static QSet<QString> _bigGone;
  static SharedTask<> _inFlight;
  static bool _dirty;
  static std::unique_ptr<Timer> _saveTimer;
  static QString _settingsFile;
  static QString _sidecarDir;
};
