#include "platform/kv_io.h"

#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <algorithm>

#include "base/app_dirs.h"
#include "base/service_resets.h"
#include "base/stored_json.h"
#include "base/uncaught.h"
#include "base/utf8.h"
#include "platform/file_io.h"

OrderedMap<QString, QString> KV::_map;
QHash<QString, QByteArray> KV::_enc;
OrderedSet<QString> KV::_big;
QSet<QString> KV::_bigDirty;
QSet<QString> KV::_bigGone;
OrderedSet<QString> KV::_unread;
SharedTask<> KV::_inFlight;
bool KV::_dirty = false;
std::unique_ptr<Timer> KV::_saveTimer;
std::unique_ptr<Timer> KV::_retryTimer;
qint64 KV::_retryDelayMs = KV::kRetryFirstMs;
bool KV::_keepUnreadable = false;
bool KV::_unreadableUntold = false;
std::shared_ptr<const KV::Save> KV::_onWriter;
Observable<std::optional<QString>> KV::saveError;
QString KV::_settingsFile;
QString KV::_sidecarDir;

namespace {

// Lists the sidecar keys inside the settings file; a NUL cannot start a key
// that anything else writes.
const QString kReservedKey = QChar(0) + QStringLiteral("kv:sidecars");

// The longest file name that common file systems accept, in bytes.
constexpr qsizetype kMaxFileName = 255;

// A key whose sidecar name is empty (the empty key) or too long for a file
// name together with ".tmp" cannot have a sidecar file: its value stays in
// the settings file at any length, instead of failing every save.
bool hasSidecarName(const QString& key) {
  const qsizetype length = KV::_sidecar(key).size();
  return length > 0 && length + 4 <= kMaxFileName;
}

bool isLong(const QString& key, const QString& value) {
  return value.size() >= KV::kLongValue && hasSidecarName(key);
}

// Adds the texts of the list to keys, up to the first item that is not a
// text; false when the list is missing or holds such an item.
bool readKeyList(const stored_json::Array* items, OrderedSet<QString>& keys) {
  if (!items) return false;
  for (const auto& item : *items) {
    const QString* key = item.asString();
    if (!key) return false;
    keys.insert(*key);
  }
  return true;
}

// Deletes the oldest kept copies of unreadable settings files beyond the
// last few; their names sort by time.
void deleteOldCopies(const QString& settingsFile) {
  const QFileInfo info(settingsFile);
  const QString prefix = info.fileName() + QLatin1String(KV::kUnreadableInfix);
  QStringList copies;
  try {
    for (const QString& name : file_io::listNames(info.absolutePath()))
      if (name.startsWith(prefix)) copies.append(name);
  } catch (const IoError&) {
    return;
  }
  std::sort(copies.begin(), copies.end());
  for (qsizetype i = 0; i + KV::kKeptUnreadable < copies.size(); ++i)
    QFile::remove(info.absolutePath() + u'/' + copies[i]);
}

}  // namespace

QCoro::Task<> KV::init() {
  const QString dir = app_dirs::supportDir();
  _settingsFile = dir + QStringLiteral("/qen_kv.json");
  _sidecarDir = dir + QStringLiteral("/qen_kv_big");
  OrderedSet<QString> listed;
  const SettingsFile found = _readSettingsFile(listed);
  _loadSidecars(listed);
  // Only a list that this store wrote tells which sidecar files are strays;
  // without one, every sidecar file holds a value to keep.
  if (found == SettingsFile::ours)
    _cleanSidecarDir(listed);
  else
    _adoptSidecars();
  _keepUnreadable = found == SettingsFile::unreadable;
  _unreadableUntold = _keepUnreadable;
  _migrateOversize();
  if (_dirty) _scheduleSave();
  co_return;
}

std::optional<QString> KV::get(const QString& key) {
  const QString* value = _map.find(key);
  if (!value) return std::nullopt;
  return *value;
}

void KV::set(const QString& key, const QString& value) {
  const QString* current = _map.find(key);
  if (current && *current == value) return;
  _map.set(key, value);
  _enc.remove(key);
  const bool wasUnread = _unread.remove(key);
  if (!isLong(key, value)) {
    if (_big.remove(key) || wasUnread) {
      _bigDirty.remove(key);
      _bigGone.insert(key);
    }
  } else {
    _big.insert(key);
    _bigDirty.insert(key);
    _bigGone.remove(key);
  }
  _scheduleSave();
}

void KV::remove(const QString& key) {
  const bool hadValue = _map.remove(key);
  const bool wasUnread = _unread.remove(key);
  if (!hadValue && !wasUnread) return;
  _enc.remove(key);
  if (_big.remove(key) || wasUnread) {
    _bigDirty.remove(key);
    _bigGone.insert(key);
  }
  _scheduleSave();
}

QStringList KV::keys() { return _map.keys(); }

bool KV::takeUnreadableNotice() { return std::exchange(_unreadableUntold, false); }

QCoro::Task<> KV::flush() {
  const SharedTask<> previous = _inFlight;
  auto afterPrevious = [](SharedTask<> previous) -> QCoro::Task<> {
    co_await previous;
    co_await _flush();
  };
  _inFlight = SharedTask<>(afterPrevious(previous));
  return _inFlight.wait();
}

void KV::resetForTests() {
  _map.clear();
  _enc.clear();
  _big.clear();
  _bigDirty.clear();
  _bigGone.clear();
  _unread.clear();
  _inFlight = SharedTask<>();
  _onWriter.reset();
  _dirty = false;
  _saveTimer.reset();
  _retryTimer.reset();
  _retryDelayMs = kRetryFirstMs;
  _keepUnreadable = false;
  _unreadableUntold = false;
  saveError.set(std::nullopt);
  _settingsFile.clear();
  _sidecarDir.clear();
}

QString KV::_sidecar(const QString& key) {
  return QString::fromLatin1(key.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

std::optional<QString> KV::_keyOf(const QString& name) {
  const auto decoded = QByteArray::fromBase64Encoding(
      name.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  auto key = utf8::decodeStrict(*decoded);
  // Only the name that _sidecar gives is the key's file; other spellings of
  // the same bytes (missing padding, stray bits) would never be read.
  if (!key || _sidecar(*key) != name) return std::nullopt;
  return key;
}

void KV::_scheduleSave() {
  _dirty = true;
  if (_saveTimer) return;
  _saveTimer = std::make_unique<Timer>([] {
    _saveTimer.reset();
    uncaught::launch(flush());
  });
  _saveTimer->start(kSaveDelayMs);
}

QCoro::Task<> KV::_flush() {
  if (!_dirty || _settingsFile.isEmpty()) co_return;
  const auto save = std::make_shared<const Save>(_takeSave());
  _onWriter = save;
  // The disk work runs on the writer; the UI thread only waits for it.
  std::exception_ptr failure;
  try {
    QCoro::Task<> writing = file_io::onWriter([save] { _writeSave(*save); });
    co_await std::move(writing);
  } catch (const IoError&) {
    failure = std::current_exception();
  }
  // A save that flushNow took over has been written again since.
  if (_onWriter != save) co_return;
  _onWriter.reset();
  _saveDone(*save, failure);
}

void KV::flushNow() {
  file_io::waitForWrites();
  // How the writer's save ended is told on the UI thread only later: it is
  // written again, so that a failure of it loses nothing.
  if (const auto unsettled = std::exchange(_onWriter, nullptr)) _putBack(*unsettled);
  if (!_dirty || _settingsFile.isEmpty()) return;
  const Save save = _takeSave();
  std::exception_ptr failure;
  try {
    _writeSave(save);
  } catch (const IoError&) {
    failure = std::current_exception();
  }
  _saveDone(save, failure);
}

KV::Save KV::_takeSave() {
  _dirty = false;
  _saveTimer.reset();
  _retryTimer.reset();
  // Everything the save writes is taken from memory now; later changes
  // belong to the next save.
  Save save;
  for (const QString& key : _big.values())
    if (_bigDirty.contains(key)) save.longValues.emplaceBack(key, *_map.find(key));
  _bigDirty.clear();
  save.gone = std::exchange(_bigGone, {});
  save.settings = _settingsText(_sidecarKeys());
  save.settingsFile = _settingsFile;
  save.sidecarDir = _sidecarDir;
  if (std::exchange(_keepUnreadable, false)) save.keepUnreadableAs = _unreadableCopyName();
  return save;
}

void KV::_writeSave(const Save& save) {
  const QDir sidecars(save.sidecarDir);
  if (!save.longValues.isEmpty()) {
    if (!QDir().mkpath(save.sidecarDir)) throw IoError(QStringLiteral("cannot create ") + save.sidecarDir);
    for (const auto& [key, value] : save.longValues)
      _writeAtomic(sidecars.filePath(_sidecar(key)), value.toUtf8());
  }
  if (save.keepUnreadableAs) _keepUnreadableFile(save.settingsFile, *save.keepUnreadableAs);
  _writeAtomic(save.settingsFile, save.settings);
  for (const QString& key : save.gone) QFile::remove(sidecars.filePath(_sidecar(key)));
}

void KV::_saveDone(const Save& save, std::exception_ptr failure) {
  if (!failure) {
    _retryDelayMs = kRetryFirstMs;
    saveError.set(std::nullopt);
    return;
  }
  _putBack(save);
  try {
    std::rethrow_exception(failure);
  } catch (const IoError& error) {
    _saveFailed(error);
  }
}

void KV::_putBack(const Save& save) {
  for (const auto& entry : save.longValues)
    if (_big.contains(entry.first)) _bigDirty.insert(entry.first);
  for (const QString& key : save.gone)
    if (!_big.contains(key)) _bigGone.insert(key);
  if (save.keepUnreadableAs) _keepUnreadable = true;
  _dirty = true;
}

void KV::_saveFailed(const IoError& error) {
  qWarning().noquote() << "kv save failed:" << error.what();
  _dirty = true;
  saveError.set(QString::fromUtf8(error.what()));
  _retryTimer = std::make_unique<Timer>([] {
    _retryTimer.reset();
    uncaught::launch(flush());
  });
  _retryTimer->start(_retryDelayMs);
  _retryDelayMs = std::min(_retryDelayMs * 2, kRetryMaxMs);
}

void KV::_writeAtomic(const QString& path, const QByteArray& bytes) {
  file_io::writeAtomic(path, path + QStringLiteral(".tmp"), bytes);
}

QByteArray KV::_settingsText(const OrderedSet<QString>& sidecarKeys) {
  QByteArray text = "{";
  bool first = true;
  for (const auto& [key, value] : _map) {
    if (sidecarKeys.contains(key)) continue;
    auto cached = _enc.find(key);
    if (cached == _enc.end()) {
      const QString member = stored_json::quote(key) + u':' + stored_json::quote(value);
      cached = _enc.insert(key, member.toUtf8());
    }
    if (!first) text += ',';
    text += *cached;
    first = false;
  }
  if (!sidecarKeys.isEmpty()) {
    stored_json::Writer list;
    list.beginArray();
    for (const QString& key : sidecarKeys.values()) list.string(key);
    list.endArray();
    if (!first) text += ',';
    text += (stored_json::quote(kReservedKey) + u':' + stored_json::quote(list.text())).toUtf8();
  }
  text += '}';
  return text;
}

OrderedSet<QString> KV::_sidecarKeys() {
  OrderedSet<QString> keys = _big;
  for (const QString& key : _unread.values()) keys.insert(key);
  return keys;
}

QString KV::_sidecarPath(const QString& key) { return _sidecarDir + u'/' + _sidecar(key); }

QString KV::_unreadableCopyName() {
  const QString stamp =
      QDateTime::fromMSecsSinceEpoch(Clock::nowMs(), Qt::UTC).toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
  return _settingsFile + QLatin1String(kUnreadableInfix) + stamp;
}

void KV::_keepUnreadableFile(const QString& settingsFile, const QString& base) {
  if (!QFileInfo::exists(settingsFile)) return;
  QString copy = base;
  for (int n = 2; QFileInfo::exists(copy); ++n) copy = base + u'-' + QString::number(n);
  // Moved, not read: a file that cannot be read cannot be copied either.
  file_io::replace(settingsFile, copy);
  qWarning().noquote() << "kv: the settings file could not be read and is kept as" << copy;
  deleteOldCopies(settingsFile);
}

KV::SettingsFile KV::_readSettingsFile(OrderedSet<QString>& listed) {
  _map.clear();
  if (!QFileInfo::exists(_settingsFile)) return SettingsFile::missing;
  const auto bytes = file_io::readAll(_settingsFile);
  if (!bytes) return SettingsFile::unreadable;
  const auto document = stored_json::parse(QString::fromUtf8(*bytes));
  const stored_json::Object* members = document ? document->asObject() : nullptr;
  if (!members) return SettingsFile::unreadable;
  bool damaged = false;
  for (const auto& [key, value] : *members) {
    const QString* text = value.asString();
    // Every value that is a text is kept; the others live on in the kept copy.
    if (text)
      _map.set(key, *text);
    else
      damaged = true;
  }
  if (damaged) {
    _map.remove(kReservedKey);
    return SettingsFile::unreadable;
  }

  bool listReadable = true;
  if (const QString* reserved = _map.find(kReservedKey)) {
    const auto list = stored_json::parse(*reserved);
    _map.remove(kReservedKey);
    listReadable = readKeyList(list ? list->asArray() : nullptr, listed);
  }
  if (!listReadable) {
    _dirty = true;
    return SettingsFile::foreign;
  }
  // This store's own file is exactly what a save would write for what it
  // holds; encoding it fills the cache of encoded members as well.
  return _settingsText(listed) == *bytes ? SettingsFile::ours : SettingsFile::foreign;
}

bool KV::_loadSidecar(const QString& key) {
  const QString path = _sidecarPath(key);
  if (const auto bytes = file_io::readAll(path)) {
    _map.set(key, QString::fromUtf8(*bytes));
    _big.insert(key);
    return true;
  }
  if (!QFileInfo::exists(path)) return false;
  // Kept on disk and listed, without a value, until it can be read again.
  qWarning().noquote() << "kv: cannot read" << path;
  _map.remove(key);
  _unread.insert(key);
  return true;
}

void KV::_loadSidecars(const OrderedSet<QString>& listed) {
  for (const QString& key : listed.values()) {
    if (_loadSidecar(key)) continue;
    _map.remove(key);
    _dirty = true;
  }
}

void KV::_adoptSidecars() {
  if (!QFileInfo(_sidecarDir).isDir()) return;
  QStringList names;
  try {
    names = file_io::listNames(_sidecarDir, true);
  } catch (const IoError&) {
    return;
  }
  for (const QString& name : names) {
    const auto key = _keyOf(name);
    if (name.endsWith(QLatin1String(".tmp")) || !key || _map.contains(*key) || _unread.contains(*key))
      continue;
    if (_loadSidecar(*key)) qInfo().noquote() << "kv: adopted the unlisted sidecar file of" << *key;
  }
}

void KV::_cleanSidecarDir(const OrderedSet<QString>& listed) {
  if (!QFileInfo(_sidecarDir).isDir()) return;
  QStringList names;
  try {
    names = file_io::listNames(_sidecarDir, true);
  } catch (const IoError&) {
    return;
  }
  for (const QString& name : names) {
    const auto key = _keyOf(name);
    if (name.endsWith(QLatin1String(".tmp")) || !key || !listed.contains(*key))
      QFile::remove(_sidecarDir + u'/' + name);
  }
}

void KV::_migrateOversize() {
  for (const auto& [key, value] : _map) {
    if (_big.contains(key) || !isLong(key, value)) continue;
    _big.insert(key);
    _bigDirty.insert(key);
    _dirty = true;
  }
}

namespace {
[[maybe_unused]] const bool joinedKvResets = ServiceResets::join("KV", &KV::resetForTests);
}  // namespace
