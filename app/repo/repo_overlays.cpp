// Per-user overlays: values of the user's own view of a document (favourite,
// manual order, colour, last page, view preferences) and screen-wide choices,
// each stamped with the time of its last local write, and the sort modes.
// Inside a shared folder, favourite, order and colour live in the document.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/doc_kinds.h"
#include "bridge/qen.h"
#include "repo/child_sort.h"
#include "repo/repo_internal.h"

namespace {

using doc_kinds::kSettingsEntry;
const QString kUpdated = QStringLiteral("updated");

// The overlay value, none for a shared-folder document whose look lives in
// the document itself.
const stored_json::Value* personal(const QString& id, QStringView k) {
  // Null has two causes here, a shared-folder document or a value never written, and the _eff
  // readers below treat both alike: they fall back to the document's own value.
  return Repo::isInSharedShare(id) ? nullptr : Repo::_ovValue(id, k);
}

// Empty text counts as no value, so a stored "" lets sortMode and pageSort go on to their
// fallbacks.
std::optional<QString> nonEmptyText(const stored_json::Value* value) {
  const QString* text = value ? value->asString() : nullptr;
  if (!text || text->isEmpty()) return std::nullopt;
  return *text;
}

}  // namespace

const stored_json::Value* Repo::_ovValue(const QString& entryKey, QStringView k) {
  const stored_json::Object* entry = _state._tileOv.find(entryKey);
  return entry ? stored_json::memberOf(*entry, k) : nullptr;
}

// Writes one value of an entry together with its stamp, kept under the same key plus T: favourite
// "f" is stamped in "fT". A key that itself ends in T could therefore collide with another key's
// stamp.
void Repo::_setOv(const QString& entryKey, const QString& k, stored_json::Value value, bool bump) {
  const stored_json::Object* found = _state._tileOv.find(entryKey);
  // Works on a copy of the whole entry, because the set below stores a complete entry; starting
  // from an empty one would lose the document's other values.
  stored_json::Object entry = found ? *found : stored_json::Object{};
  stored_json::setMember(entry, k, std::move(value));
  stored_json::setMember(entry, k + u'T', stored_json::Value(double(Clock::nowMs())));
  _state._tileOv.set(entryKey, std::move(entry));
  _saveTileOv();
  _state._tilePrefsDirty = true;
  _saveTilePrefsSync();
  // Without bump the value is still stamped and saved; only the change mark, the push timer and
  // the settings notice are left out.
  if (!bump) return;
  // A per-user setting of the document (or of a folder's view) changed here.
  changes.mark(entryKey, DocChange::settings);
  if (driveConnected()) _armPushTimer();
  _notify({&notices.settings});
}

bool Repo::_effFavorite(const QString& id) { return _effFavorite(id, qen::isFavorite(id)); }

// For callers that already hold the document's own value, as the home list does after reading all
// heads in one call. A stored overlay wins even when it is false, so it can hide a document's own
// true.
bool Repo::_effFavorite(const QString& id, bool own) {
  if (const stored_json::Value* favorite = personal(id, u"f")) return stored_json::boolOr(favorite, false);
  return own;
}

double Repo::_effOrder(const QString& id) { return _effOrder(id, qen::docOrder(id)); }

double Repo::_effOrder(const QString& id, double own) {
  const stored_json::Value* order = personal(id, u"o");
  // A stored 0 is returned as it is; sortChildIds and the preview heads read 0 as "no manual
  // order" and use the edit time instead.
  if (order && order->asNumber()) return *order->asNumber();
  return own;
}

std::optional<QString> Repo::_effColor(const QString& id) {
  return _effColor(id, qen::docColor(id).value_or(QString()));
}

std::optional<QString> Repo::_effColor(const QString& id, const QString& own) {
  const stored_json::Value* color = personal(id, u"c");
  // Stored empty text means the user chose no colour, and it hides the document's own: overlay ""
  // over own "red" gives none, while a missing overlay gives "red".
  if (color && color->asString()) return nonEmptyText(color);
  if (own.isEmpty()) return std::nullopt;
  return own;
}

QCoro::Task<bool> Repo::isFavorite(QString id) { co_return _effFavorite(id); }

QCoro::Task<> Repo::setFavorite(QString id, bool favorite) {
  // The same test as in personal(), so a value is written where _effFavorite will look for it. The
  // colour and order setters keep to this too.
  if (!isInSharedShare(id)) {
    _setOv(id, QStringLiteral("f"), stored_json::Value(favorite));
    co_return;
  }
  qen::setFavorite(id, favorite, repo::nowMs());
  _touch(id, DocChange::settings, false);
}

QCoro::Task<> Repo::setDocColor(QString id, QString color) {
  if (!isInSharedShare(id)) {
    _setOv(id, QStringLiteral("c"), stored_json::Value(color));
    co_return;
  }
  qen::setDocColor(id, color, repo::nowMs());
  _touch(id, DocChange::settings, false);
}

QCoro::Task<> Repo::setDocOrder(QString id, double order) {
  if (!isInSharedShare(id)) {
    _setOv(id, QStringLiteral("o"), stored_json::Value(order));
    co_return;
  }
  qen::setDocOrder(id, order, repo::nowMs());
  _touch(id, DocChange::settings, false);
}

QString Repo::sortMode(const std::optional<QString>& folderId) {
  // No folder id means home, whose mode sits in the settings entry. Local storage is asked only
  // when the overlay holds no usable mode.
  if (const auto mode = nonEmptyText(_ovValue(folderId.value_or(kSettingsEntry), u"s"))) return *mode;
  return folderId ? storage_io::loadFolderSort(*folderId) : storage_io::loadHomeSort();
}

void Repo::setSortMode(const std::optional<QString>& folderId, const QString& mode) {
  if (folderId) {
    storage_io::saveFolderSort(*folderId, mode);
  } else {
    storage_io::saveHomeSort(mode);
  }
  // Comes after the local save, since this call also sends the settings notice.
  _setOv(folderId.value_or(kSettingsEntry), QStringLiteral("s"), stored_json::Value(mode));
}

void Repo::sortChildIds(QStringList& ids, const QString& mode) {
  const child_sort::Mode by = child_sort::modeOf(mode);
  QList<child_sort::Key> keys;
  keys.reserve(ids.size());
  // Each key is built once per id, ahead of the sort, and keys[i] must stay the key of ids[i].
  // Only the field that the mode compares is read, besides the favourite.
  for (const QString& id : ids) {
    child_sort::Key key;
    key.favorite = _effFavorite(id);
    switch (by) {
      case child_sort::Mode::name:
        key.lowerTitle = qen::docTitle(id).toLower();
        break;
      case child_sort::Mode::manual:
        key.order = _effOrder(id);
        // A document never placed by hand takes its edit time in ms as its order, the same rule as
        // in the previews.
        if (key.order == 0) key.order = qen::docUpdatedMs(id);
        break;
      case child_sort::Mode::updated:
        key.updatedMs = qen::docUpdatedMs(id);
        break;
    }
    keys.push_back(std::move(key));
  }
  child_sort::sortByKeys(ids, keys, by);
}

// Page keys share the settings entry with home's sort mode, so a key of "s" would read and
// overwrite that mode.
QString Repo::pageSort(const QString& key) {
  return nonEmptyText(_ovValue(kSettingsEntry, key)).value_or(kUpdated);
}

void Repo::setPageSort(const QString& key, const QString& mode) {
  _setOv(kSettingsEntry, key, stored_json::Value(mode));
}

std::optional<stored_json::Object> Repo::tasklistViewPrefs(const QString& id) {
  const stored_json::Value* prefs = _ovValue(id, u"v");
  if (!prefs || !prefs->asObject()) return std::nullopt;
  return *prefs->asObject();
}

// Replaces the stored choices as a whole under a single stamp; a choice absent from prefs is gone
// afterwards.
void Repo::setTasklistViewPrefs(const QString& id, const stored_json::Object& prefs) {
  _setOv(id, QStringLiteral("v"), stored_json::Value(prefs));
}

std::optional<int> Repo::sketchLastPage(const QString& id) {
  const stored_json::Value* page = _ovValue(id, u"pg");
  // NaN has to be turned away here, as clamping would not bring it into range and converting it to
  // int is undefined.
  if (!page || !page->asNumber() || std::isnan(*page->asNumber())) return std::nullopt;
  // Another device may have written any number; keep it inside int.
  const double clamped = std::clamp(std::trunc(*page->asNumber()), double(std::numeric_limits<int>::min()),
                                    double(std::numeric_limits<int>::max()));
  // A stored 2.9 gives 2 and 1e12 gives 2147483647. The page may still be negative or beyond the
  // sketchpad's last one.
  return int(clamped);
}

void Repo::setSketchLastPage(const QString& id, int page) {
  // Staying on the same page must not renew the stamp or save again.
  if (sketchLastPage(id) == page) return;
  // Turning pages is no change that lists show, and needs no push of its own.
  _setOv(id, QStringLiteral("pg"), stored_json::Value(double(page)), false);
}
