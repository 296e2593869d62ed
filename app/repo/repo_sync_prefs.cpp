// The tile and card overrides on Drive: each map travels whole as one JSON
// file and merges field by field by its change times, so that two devices
// that merge each other's files reach the same state.
#include <algorithm>

#include "repo/google_links.h"
#include "repo/repo_internal.h"

namespace {

// Each name k pairs with a change time stored under k + "T", so "z2" goes with "z2T". The tile
// merge walks this list alone: a member that is not named here stays in the local entry and goes
// out with it, but is not taken over from Drive. A new synced field therefore needs its name here.
const QStringList kTileFields{QStringLiteral("f"),  QStringLiteral("o"),  QStringLiteral("c"),
                              QStringLiteral("g"),  QStringLiteral("s"),  QStringLiteral("z"),
                              QStringLiteral("z2"), QStringLiteral("n"),  QStringLiteral("v"),
                              QStringLiteral("nh"), QStringLiteral("r"),  QStringLiteral("pg"),
                              QStringLiteral("ne"), QStringLiteral("nt"), QStringLiteral("gl")};

// A missing member and one that is not a number both give the fallback, so times from a damaged
// entry count as absent instead of stopping the merge.
qint64 integerOf(const stored_json::Value* value, qint64 fallback) {
  const double* number = value ? value->asNumber() : nullptr;
  return number ? qint64(*number) : fallback;
}

// Every entry is written, not only the changed ones, since the file stands for the whole map. An
// empty map gives an empty object, which is still valid input for the merge on another device.
QString mapJson(const storage_io::OverrideMap& map) {
  stored_json::Writer writer;
  writer.beginObject();
  for (const auto& [key, entry] : map) writer.key(key).value(stored_json::Value(entry));
  writer.endObject();
  return writer.text();
}

// The keys of the local map, then those only the remote map has.
QStringList entryKeys(const storage_io::OverrideMap& local, const stored_json::Object& remote) {
  QStringList keys = local.keys();
  // An Object is a sequence of pairs, so its type does not keep a key from coming twice; the test
  // against keys lets each entry be merged once.
  for (const auto& [key, value] : remote)
    if (!local.contains(key) && !keys.contains(key)) keys.append(key);
  return keys;
}

// Merges one timed field k (its time under k + timeKey). Returns whether the
// local entry changed; sets remoteBehind when Drive's copy is behind.
bool mergeField(stored_json::Object& localEntry, bool hasLocal, const stored_json::Object* remoteEntry,
                const QString& k, const QString& timeKey, bool& remoteBehind) {
  const stored_json::Value* localValue = hasLocal ? stored_json::memberOf(localEntry, k) : nullptr;
  const stored_json::Value* remoteValue = remoteEntry ? stored_json::memberOf(*remoteEntry, k) : nullptr;
  if (!localValue && !remoteValue) return false;
  // A field that Drive lacks is not read as a removal. The local value stays and the flag asks the
  // caller to upload it.
  if (!remoteValue) {
    remoteBehind = true;
    return false;
  }
  // A missing local value gets -1, below the 0 of a value without a time, so a remote field that
  // carries no time still wins over having nothing.
  const qint64 localTime = localValue ? integerOf(stored_json::memberOf(localEntry, timeKey), 0) : -1;
  const qint64 remoteTime = integerOf(stored_json::memberOf(*remoteEntry, timeKey), 0);
  const QString localText = localValue ? stored_json::jsonText(*localValue) : QString();
  const QString remoteText = stored_json::jsonText(*remoteValue);
  // Same time and same text means both sides agree, so neither the map nor the file needs a write.
  if (localValue && localTime == remoteTime && localText == remoteText) return false;
  // The later time wins. On equal times the greater JSON text wins, a rule that gives the same
  // answer whichever side is local: with time 5 on both and the texts "a" and "b", both devices
  // end with "b".
  if (remoteTime > localTime || (remoteTime == localTime && remoteText > localText)) {
    stored_json::setMember(localEntry, k, *remoteValue);
    // The remote time is taken along with the value. Stamping the current time here would turn a
    // mere merge into a fresh edit that outranks real changes made elsewhere.
    stored_json::setMember(localEntry, timeKey, stored_json::Value(double(remoteTime)));
    return true;
  }
  remoteBehind = true;
  return false;
}

}  // namespace

// Changes only the map in memory and reports two separate facts: localChanged means the map has to
// be saved and listeners told, remoteBehind means the file has to be uploaded. Both can be true
// after one merge. Saving and uploading are left to syncPrefsFile.
Repo::PrefsMerge Repo::_mergeTilePrefs(const stored_json::Object& remote) {
  PrefsMerge result;
  for (const QString& key : entryKeys(_state._tileOv, remote)) {
    const stored_json::Object* found = _state._tileOv.find(key);
    // The fields are merged into a copy. The pointer found leads into the map itself, so the map
    // is written only after the last field has used it.
    stored_json::Object entry = found ? *found : stored_json::Object{};
    const stored_json::Value* remoteValue = stored_json::memberOf(remote, key);
    // A remote entry that is not an object counts as missing, so each local field of that tile
    // then marks Drive as behind.
    const stored_json::Object* remoteEntry = remoteValue ? remoteValue->asObject() : nullptr;
    bool changed = false;
    for (const QString& k : kTileFields) {
      const QString timeKey = k + u'T';
      const stored_json::Value* localValue = found ? stored_json::memberOf(entry, k) : nullptr;
      // These three hold collections in which both devices may have added something. Taking the
      // later one whole would lose the other side's additions, so they are joined instead.
      const bool unionField = k == u"n" || k == u"nt" || k == u"gl";
      // Without a local value there is nothing to join, and the field falls through to mergeField,
      // which takes the remote value as it stands.
      if (unionField && localValue) {
        const stored_json::Value* remoteField =
            remoteEntry ? stored_json::memberOf(*remoteEntry, k) : nullptr;
        const stored_json::Value merged =
            k == u"n"    ? stored_json::Value(_unionNotifState(localValue, remoteField))
            : k == u"nt" ? stored_json::Value(_unionNoEmail(localValue, remoteField))
                         : google_links::unionGoogleLinks(localValue, remoteField, Clock::nowMs());
        const QString mergedText = stored_json::jsonText(merged);
        const qint64 localTime = integerOf(stored_json::memberOf(entry, timeKey), 0);
        const qint64 remoteTime =
            remoteEntry ? integerOf(stored_json::memberOf(*remoteEntry, timeKey), 0) : 0;
        // The comparison is by text, so a changed order of members counts as a change too.
        // localValue points into entry and must be read before setMember replaces it. The joined
        // value gets the later of the two times: 5 here and 9 on Drive give 9.
        if (mergedText != stored_json::jsonText(*localValue)) {
          stored_json::setMember(entry, k, merged);
          stored_json::setMember(entry, timeKey, stored_json::Value(double(std::max(localTime, remoteTime))));
          changed = true;
        }
        // This is tested apart from the local change. If one side holds only a and the other only
        // b, the union differs from both, and the map has to be saved and uploaded.
        if (!remoteField || mergedText != stored_json::jsonText(*remoteField)) result.remoteBehind = true;
        continue;
      }
      if (mergeField(entry, found != nullptr, remoteEntry, k, timeKey, result.remoteBehind)) changed = true;
    }
    if (changed) {
      _state._tileOv.set(key, std::move(entry));
      result.localChanged = true;
    }
  }
  return result;
}

// Works like the tile merge with a single field, "v" timed by "vT", and has no unions: the later
// value replaces the other whole.
Repo::PrefsMerge Repo::_mergeCardPrefs(const stored_json::Object& remote) {
  PrefsMerge result;
  for (const QString& key : entryKeys(_state._cardOv, remote)) {
    const stored_json::Object* found = _state._cardOv.find(key);
    stored_json::Object entry = found ? *found : stored_json::Object{};
    const stored_json::Value* remoteValue = stored_json::memberOf(remote, key);
    const stored_json::Object* remoteEntry = remoteValue ? remoteValue->asObject() : nullptr;
    if (mergeField(entry, found != nullptr, remoteEntry, QStringLiteral("v"), QStringLiteral("vT"),
                   result.remoteBehind)) {
      _state._cardOv.set(key, std::move(entry));
      result.localChanged = true;
    }
  }
  return result;
}

namespace {

// What differs between the tile file and the card file. The references lead into Repo's state, not
// to copies, so syncPrefsFile sees the merged map when it builds the upload, and its changes to
// the stamp and the dirty flag take effect at once.
struct PrefsFile {
  QString& mod;
  bool& dirty;
  Repo::PrefsMerge (*merge)(const stored_json::Object&);
  void (*saveSync)();
  void (*saveMap)();
  bool bumps;
  const storage_io::OverrideMap& map;
};

// The steps both files share: merge a newer Drive copy, then write the map
// back when Drive is behind or local changes wait.
QCoro::Task<> syncPrefsFile(PrefsFile file, std::shared_ptr<DriveStorage> drive,
                            std::optional<DriveFileStamp> remote,
                            QCoro::Task<std::optional<QString>> (DriveStorage::*put)(QString),
                            bool markChecked) {
  const bool wasDirty = file.dirty;
  const auto checked = [&] {
    file.saveSync();
    if (markChecked) Repo::_markTilePrefsChecked();
  };
  // Any difference from the stamp of the last sync counts, not only a later one; an equal stamp
  // spares the download.
  if (remote && remote->modified != file.mod) {
    QByteArray bytes;
    try {
      bytes = co_await drive->downloadFile(remote->fileId);
    } catch (const std::exception&) {
      co_return;  // nothing merged, nothing written, not checked
    }
    stored_json::Object downloaded;
    const QString text = QString::fromUtf8(bytes);
    // QString::fromUtf8 replaces malformed sequences instead of failing, so the text is turned
    // back into bytes and compared. Bytes that do not survive the round trip are not parsed.
    const bool validUtf8 = text.toUtf8() == bytes;
    const auto json = validUtf8 ? stored_json::parse(text) : std::nullopt;
    // Content that does not parse leaves downloaded empty. The merge then finds the synced local
    // fields missing on Drive, reports it as behind, and the local map is written over the
    // unreadable file.
    if (json) {
      // Valid JSON that is not an object leaves everything as it was.
      if (!json->asObject()) co_return;
      downloaded = *json->asObject();
    }
    // The merge has no suspension point and starts after the download, so it works on the map as
    // it is now, with edits made during the wait.
    const Repo::PrefsMerge merge = file.merge(downloaded);
    if (merge.localChanged) {
      // The merged map is saved before the new stamp is taken over below. With the order reversed,
      // an interruption could leave a stamp that claims content the stored map does not have.
      file.saveMap();
      if (file.bumps) Repo::_notify({&Repo::notices.settings});
    }
    file.mod = remote->modified;
    // With no local edits waiting and nothing missing on Drive, an upload would only give the file
    // a new stamp and make the other devices download it again.
    if (!wasDirty && !merge.remoteBehind) {
      checked();
      co_return;
    }
  } else if ((remote && !wasDirty) || (!remote && file.map.isEmpty() && !wasDirty)) {
    // Either the file is unchanged and no edit waits, or there is neither a file nor anything to
    // put in one.
    checked();
    co_return;
  }
  // Reached when local edits wait, when the merge found Drive behind, or when a filled map has no
  // file yet. If the upload throws, the lines below do not run, so a dirty flag stays set and the
  // next pass tries again.
  const auto modified = co_await (drive.get()->*put)(mapJson(file.map));
  // Remembering the stamp of this upload keeps the next pass from downloading the file this device
  // has just written.
  if (modified) file.mod = *modified;
  file.dirty = false;
  checked();
}

}  // namespace

QCoro::Task<> Repo::_syncTilePrefs(std::shared_ptr<DriveStorage> drive, std::optional<DriveFileStamp> file) {
  co_await syncPrefsFile(PrefsFile{_state._tilePrefsMod, _state._tilePrefsDirty, &Repo::_mergeTilePrefs,
                                   &Repo::_saveTilePrefsSync, &Repo::_saveTileOv, true, _state._tileOv},
                         drive, file, &DriveStorage::putTilePrefs, true);
}

// The card file turns off both extras of the tile file: a merge sends no settings notice, and a
// finished pass does not count as a tile check.
QCoro::Task<> Repo::_syncCardPrefs(std::shared_ptr<DriveStorage> drive, std::optional<DriveFileStamp> file) {
  co_await syncPrefsFile(PrefsFile{_state._cardPrefsMod, _state._cardPrefsDirty, &Repo::_mergeCardPrefs,
                                   &Repo::_saveCardPrefsSync, &Repo::_saveCardOv, false, _state._cardOv},
                         drive, file, &DriveStorage::putCardPrefs, false);
}

// The counter gives observers a new value at each check, even when the check changed no tile.
void Repo::_markTilePrefsChecked() {
  _state._tilePrefsCheckedAt = Clock::nowMs();
  tilePrefsChecked.set(tilePrefsChecked.value() + 1);
}

// Joins two maps of entries that each hold a time "t" and a flag "v". For each key the later entry
// wins whole. Sides and entries that are not objects are skipped, so two missing sides give an
// empty object.
stored_json::Object Repo::_unionNoEmail(const stored_json::Value* local, const stored_json::Value* remote) {
  stored_json::Object result;
  for (const stored_json::Value* side : {local, remote}) {
    const stored_json::Object* entries = side ? side->asObject() : nullptr;
    if (!entries) continue;
    for (const auto& [key, value] : *entries) {
      const stored_json::Object* entry = value.asObject();
      if (!entry) continue;
      const qint64 time = integerOf(stored_json::memberOf(*entry, u"t"), 0);
      const stored_json::Value* held = stored_json::memberOf(result, key);
      // As in mergeField, -1 stands for nothing held yet, so that an entry without a time is still
      // taken.
      const qint64 heldTime =
          held && held->asObject() ? integerOf(stored_json::memberOf(*held->asObject(), u"t"), 0) : -1;
      const bool isTrue = stored_json::boolOr(stored_json::memberOf(*entry, u"v"), false);
      // On equal times a true flag wins from either side: a true entry replaces what is held, and
      // a false one does not replace a true one.
      if (time > heldTime || (time == heldTime && isTrue)) stored_json::setMember(result, key, value);
    }
  }
  return result;
}

// Gives the entries an order that does not depend on which side they came from. The tile merge
// compares JSON texts, where the same members in another order would look like a change.
stored_json::Object Repo::_sortedKeys(const stored_json::Object& object) {
  stored_json::Object sorted;
  QStringList keys;
  for (const auto& [key, value] : object)
    if (!keys.contains(key)) keys.append(key);
  std::sort(keys.begin(), keys.end());
  for (const QString& key : keys) sorted.emplace_back(key, *stored_json::memberOf(object, key));
  return sorted;
}

stored_json::Object Repo::_notifEntryMap(const stored_json::Value* state) {
  const stored_json::Value* entries = state ? state->member(u"e") : nullptr;
  return entries && entries->asObject() ? *entries->asObject() : stored_json::Object{};
}

// Reads two shapes: an object of ids with times, and a plain list of ids. A listed id gets the
// time 1, so a real time from the other side wins: ["a"] joined with {"a": 500} gives 500.
OrderedMap<QString, qint64> Repo::_notifTsMap(const stored_json::Value* state, const QString& key) {
  OrderedMap<QString, qint64> out;
  const stored_json::Value* value = state ? state->member(key) : nullptr;
  if (!value) return out;
  if (const stored_json::Object* object = value->asObject()) {
    for (const auto& [id, time] : *object) out.set(id, integerOf(&time, 0));
  } else if (const stored_json::Array* list = value->asArray()) {
    for (const stored_json::Value& item : *list) {
      const QString* text = item.asString();
      const double* number = item.asNumber();
      out.set(text ? *text : stored_json::number(number ? *number : 0), 1);
    }
  }
  return out;
}

// Joins the members by different rules: "c" is the set of ids from both sides, "r" and "u" keep
// the latest time for each id, and "e" keeps one entry for each id. The result holds all four in a
// fixed order, even when both sides are missing.
stored_json::Object Repo::_unionNotifState(const stored_json::Value* localValue,
                                           const stored_json::Value* remoteValue) {
  const stored_json::Value* local = localValue && localValue->asObject() ? localValue : nullptr;
  const stored_json::Value* remote = remoteValue && remoteValue->asObject() ? remoteValue : nullptr;
  QStringList cleared;
  for (const stored_json::Value* side : {local, remote}) {
    const stored_json::Value* list = side ? side->member(u"c") : nullptr;
    if (!list || !list->asArray()) continue;
    for (const stored_json::Value& item : *list->asArray()) {
      const QString* text = item.asString();
      const double* number = item.asNumber();
      const QString id = text ? *text : stored_json::number(number ? *number : 0);
      if (!cleared.contains(id)) cleared.append(id);
    }
  }
  // Sorting makes the list the same whichever side its ids were found on first.
  std::sort(cleared.begin(), cleared.end());
  stored_json::Object entries = _notifEntryMap(remote);
  // The remote entries are laid down first and the local ones set over them, so for an id on both
  // sides the local entry stays.
  for (const auto& [id, entry] : _notifEntryMap(local)) stored_json::setMember(entries, id, entry);
  stored_json::Object result;
  for (const QString& key : {QStringLiteral("r"), QStringLiteral("u")}) {
    OrderedMap<QString, qint64> times = _notifTsMap(local, key);
    for (const auto& [id, time] : _notifTsMap(remote, key)) {
      const qint64* held = times.find(id);
      if (!held || time > *held) times.set(id, time);
    }
    stored_json::Object object;
    for (const auto& [id, time] : times) object.emplace_back(id, stored_json::Value(double(time)));
    result.emplace_back(key, stored_json::Value(std::move(object)));
  }
  stored_json::Array clearedList;
  for (const QString& id : cleared) clearedList.emplace_back(id);
  result.emplace_back(QStringLiteral("c"), stored_json::Value(std::move(clearedList)));
  result.emplace_back(QStringLiteral("e"), stored_json::Value(_sortedKeys(entries)));
  return result;
}
