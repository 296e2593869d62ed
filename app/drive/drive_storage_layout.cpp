// The role folders new files go into, the roles of file names, and the
// organizer that moves files of a flat folder into their role folders.
#include <QtCore/QDateTime>
#include <algorithm>
#include <utility>

#include "base/clock.h"
#include "base/give_way.h"
#include "base/off_thread.h"
#include "drive/drive_http.h"
#include "drive/drive_storage.h"
#include "platform/url_ids.h"

namespace {

using drive_http::appProperty;
using drive_http::urlOf;
using stored_json::memberText;

// Asks for presence, not content: a property stored with an empty value still counts as there,
// which comparing the text of appProperty could not tell.
bool hasAppProperty(const ListedFile& file, QStringView key) {
  const stored_json::Value* properties = file.member(QStringLiteral("appProperties"));
  return properties && properties->member(key);
}

// A role outside this table gives an empty name. The role "doc" is one such: it stands for a
// document whose real place is still to be looked up.
QString folderNameOf(const QString& role) {
  static const QHash<QString, QString> names{{QStringLiteral("files"), QStringLiteral("Files")},
                                             {QStringLiteral("trash"), QStringLiteral("Trash")},
                                             {QStringLiteral("archive"), QStringLiteral("Archive")},
                                             {QStringLiteral("media"), QStringLiteral("Attachments")},
                                             {QStringLiteral("covers"), QStringLiteral("Thumbnails")},
                                             {QStringLiteral("backups"), QStringLiteral("Backups")},
                                             {QStringLiteral("system"), QStringLiteral("System")}};
  return names.value(role);
}

// The text of a move's metadata change, to compare moves by.
QString metaText(const std::optional<stored_json::Object>& meta) {
  return meta ? stored_json::jsonText(stored_json::Value(*meta)) : QString();
}

// Whether two planned moves do the same: a plan made again holds a move not
// yet made as it was.
bool sameMove(const PlannedMove& a, const PlannedMove& b) {
  return a.fileId == b.fileId && a.from == b.from && a.role == b.role && metaText(a.meta) == metaText(b.meta);
}

// UTC with milliseconds, in the form yyyy-MM-ddTHH:mm:ss.zzzZ.
QString nowIso() {
  return QDateTime::fromMSecsSinceEpoch(Clock::nowMs(), Qt::UTC).toString(Qt::ISODateWithMs);
}

// The document id inside "doc-" + id + ".crdt", none for another name.
std::optional<QString> layoutDocIdOfName(const QString& name) {
  if (!name.startsWith(QStringLiteral("doc-")) || !name.endsWith(QStringLiteral(".crdt")))
    return std::nullopt;
  // The 9 characters cut are the 4 of "doc-" and the 5 of ".crdt": "doc-ab.crdt" has 11, so 2
  // remain from index 4, "ab".
  return name.mid(4, name.size() - 9);
}

}  // namespace

// Gives the folder id for new files of a role. Below layout 2 that is the root for every role;
// from layout 2 on, the role's folder is created when first asked for and its id kept in _dirIds.
QCoro::Task<QString> DriveStorage::_parentFor(QString role) {
  const QString rootId = co_await _folder();
  if (layout < 2) co_return rootId;
  if (const auto chosen = _dirIds.constFind(role); chosen != _dirIds.cend()) co_return QString(*chosen);
  co_return co_await _serial<QString>(
      QStringLiteral("dir:") + role, [this, &role, &rootId]() -> QCoro::Task<QString> {
        // Looked up again inside the serial section, as another call for the same role may have
        // created the folder while this one waited. Without it, two calls at once could leave two
        // folders for one role.
        if (const auto chosen = _dirIds.constFind(role); chosen != _dirIds.cend()) co_return QString(*chosen);
        stored_json::Writer body;
        body.beginObject().key(QStringLiteral("name")).string(folderNameOf(role));
        body.key(QStringLiteral("mimeType")).string(drive_http::kFolderMime);
        body.key(QStringLiteral("parents")).beginArray().string(rootId).endArray();
        // The role is written on the folder itself as qenDir, apart from its display name.
        body.key(QStringLiteral("appProperties"))
            .beginObject()
            .key(QStringLiteral("qenDir"))
            .string(role)
            .endObject();
        body.endObject();
        const QString id = co_await _createMeta(body.text().toUtf8());
        // Kept only after the create succeeded: a throw above leaves no entry, and the next call
        // for the role tries again.
        _dirIds.insert(role, id);
        _appDirs.insert(id);
        co_return id;
      });
}

// Sends metadata without content and asks for the id alone in the reply. It gives a non-empty id
// or throws, so _parentFor cannot cache an empty folder id.
QCoro::Task<QString> DriveStorage::_createMeta(QByteArray body) {
  const HttpHeaders headers = drive_http::with(_auth(), "Content-Type", "application/json");
  const HttpResponse created =
      co_await http_io::send("POST", urlOf(api() + QStringLiteral("/files?fields=id")), headers, body);
  _check(created);
  const auto reply = stored_json::parse(created.text());
  const QString id = reply ? memberText(*reply, QStringLiteral("id")) : QString();
  if (id.isEmpty()) throw DriveError(QStringLiteral("Drive create: no file id in the reply"));
  co_return id;
}

// Goes by the name alone. "doc" is not a folder role, and _noteMisplaced replaces it with the
// place that placeOf gives; a name matching nothing gives none, and such a file is left where it
// is.
std::optional<QString> DriveStorage::driveRoleFor(const QString& name) {
  if (layoutDocIdOfName(name)) return QStringLiteral("doc");
  if (name.startsWith(QStringLiteral("media-")) || name.startsWith(QStringLiteral("demo-media-")))
    return QStringLiteral("media");
  if (name.startsWith(QStringLiteral("cover-"))) return QStringLiteral("covers");
  if (name.startsWith(QStringLiteral("backup-"))) return QStringLiteral("backups");
  if (name.startsWith(QStringLiteral("tomb-"))) return QStringLiteral("system");
  if (name == u"tileprefs.json" || name == u"cardprefs.json" || name == u"demo.json")
    return QStringLiteral("system");
  return std::nullopt;
}

// The qenCover property wins over the name, so a cover renamed to something readable keeps its id.
// Otherwise "cover-ab.png" gives "ab": 12 characters less the 6 of the prefix and the 4 of the
// suffix.
std::optional<QString> DriveStorage::coverIdOf(const ListedFile& file) {
  if (const QString marked = appProperty(file, QStringLiteral("qenCover")); !marked.isEmpty()) return marked;
  const QString name = memberText(file, QStringLiteral("name"));
  if (name.startsWith(QStringLiteral("cover-")) && name.endsWith(QStringLiteral(".png")))
    return name.mid(6, name.size() - 10);
  return std::nullopt;
}

// Works as coverIdOf does, with qenMedia and "media-" + id + ".bin". A "demo-media-" name without
// the property gives none here and gets its role from driveRoleFor.
std::optional<QString> DriveStorage::mediaIdOf(const ListedFile& file) {
  if (const QString marked = appProperty(file, QStringLiteral("qenMedia")); !marked.isEmpty()) return marked;
  const QString name = memberText(file, QStringLiteral("name"));
  if (name.startsWith(QStringLiteral("media-")) && name.endsWith(QStringLiteral(".bin")))
    return name.mid(6, name.size() - 10);
  return std::nullopt;
}

// Makes plannedMoves anew from a fresh listing. The plan is emptied first and filled in one
// assignment at the end, so code running while this waits sees no half-made plan.
QCoro::Task<> DriveStorage::_noteMisplaced(QList<ListedFile> listing) {
  QList<ListedFile> previous = std::exchange(_lastListing, listing);
  plannedMoves.clear();
  co_await off_thread::release(std::move(previous));
  if (layout < 2) co_return;
  const QString trashDir = _dirIds.value(QStringLiteral("trash"));
  const QString archiveDir = _dirIds.value(QStringLiteral("archive"));
  QList<PlannedMove> planned;
  Stopwatch slice;
  // Read through a const view: the list is shared with _lastListing, and a detach would copy it whole.
  for (const ListedFile& file : std::as_const(listing)) {
    co_await giveWayAfter(slice, kSliceMs);
    const stored_json::Value* parents = file.member(QStringLiteral("parents"));
    if (!parents || !parents->asArray() || parents->asArray()->empty()) continue;
    // Only the first parent is looked at, and it is the one a move later removes.
    const QString from = stored_json::stringOr(&parents->asArray()->front());
    const QString fileId = memberText(file, QStringLiteral("id"));
    // A file whose move failed before is not planned again, or each new listing would bring the
    // same failure back.
    if (_strayRoots.contains(from) || _failedMoves.contains(fileId)) continue;
    const QString name = memberText(file, QStringLiteral("name"));
    std::optional<QString> role;
    stored_json::Object meta;
    if (const auto mediaId = mediaIdOf(file)) {
      const auto info = mediaInfoOf ? mediaInfoOf(*mediaId) : std::nullopt;
      if (!info) {
        // Media that mediaInfoOf knows nothing about stays in the trash or archive folder; from
        // elsewhere it goes to the media folder.
        if (from == trashDir || from == archiveDir) continue;
        role = QStringLiteral("media");
      } else {
        role = info->place;
        stored_json::Object fixes;
        // Only properties that differ are collected, so a file already right ends with empty
        // metadata and can be dropped below.
        if (appProperty(file, QStringLiteral("qenMedia")) != *mediaId)
          stored_json::setMember(fixes, QStringLiteral("qenMedia"), stored_json::Value(*mediaId));
        if (appProperty(file, QStringLiteral("qenKind")) != u"media")
          stored_json::setMember(fixes, QStringLiteral("qenKind"),
                                 stored_json::Value(QStringLiteral("media")));
        // An owner is filled in only where the property is absent; one already stored is not
        // overwritten.
        if (!hasAppProperty(file, QStringLiteral("qenOwner")) && info->owner)
          stored_json::setMember(fixes, QStringLiteral("qenOwner"), stored_json::Value(*info->owner));
        if (name != info->name)
          stored_json::setMember(meta, QStringLiteral("name"), stored_json::Value(info->name));
        if (!fixes.empty())
          stored_json::setMember(meta, QStringLiteral("appProperties"), stored_json::Value(std::move(fixes)));
      }
    } else if (const auto docId = coverIdOf(file)) {
      role = QStringLiteral("covers");
      if (const auto wanted = coverNameOf ? coverNameOf(*docId) : std::nullopt) {
        if (name != *wanted)
          stored_json::setMember(meta, QStringLiteral("name"), stored_json::Value(*wanted));
        // The new name need not have the "cover-" form, so the id is stored as a property in the
        // same change. Without it coverIdOf could no longer recognise the renamed file.
        if (appProperty(file, QStringLiteral("qenCover")) != *docId) {
          stored_json::Object cover;
          stored_json::setMember(cover, QStringLiteral("qenCover"), stored_json::Value(*docId));
          stored_json::setMember(meta, QStringLiteral("appProperties"), stored_json::Value(std::move(cover)));
        }
      }
    } else {
      role = driveRoleFor(name);
      // The id is there to dereference, because driveRoleFor answers "doc" only when
      // layoutDocIdOfName found one. A document without a known place loses its role and is
      // skipped.
      if (role == u"doc") role = placeOf ? placeOf(*layoutDocIdOfName(name)) : std::nullopt;
    }
    if (!role) continue;
    // A role folder not created yet has an empty id here, so its files are planned and _parentFor
    // creates the folder when they are moved.
    if (_dirIds.value(*role) == from && meta.empty()) continue;
    planned.append(
        PlannedMove{fileId, from, meta.empty() ? std::nullopt : std::optional(std::move(meta)), *role});
  }
  plannedMoves = std::move(planned);
}

// Carries out at most kOrganizeBatch planned moves and gives how many went through. firstMoveError
// then holds the first failure of this step, cut to 300 characters, or nothing.
QCoro::Task<int> DriveStorage::organizeStep() {
  firstMoveError.reset();
  if (layout < 2 || plannedMoves.isEmpty()) co_return 0;
  // A copy, since _noteMisplaced may replace plannedMoves during any of the waits below.
  const QList<PlannedMove> batch = plannedMoves.mid(0, kOrganizeBatch);
  QList<PlannedMove> taken;
  int moved = 0;
  for (const PlannedMove& move : batch) {
    // Noted before the attempt, so a failed move leaves the plan too and cannot hold up the next
    // step.
    taken.append(move);
    try {
      const QString target = co_await _parentFor(move.role);
      const bool moving = target != move.from;
      if (moving || move.meta) {
        QString url =
            api() + QStringLiteral("/files/") + url_ids::segment(url_ids::IdKind::driveFile, move.fileId);
        // Both parents change in the one request that also carries the metadata. When the file is
        // already in the target folder, only the metadata is sent.
        if (moving)
          url += QStringLiteral("?addParents=") + http_io::percentEncoded(target) +
                 QStringLiteral("&removeParents=") + http_io::percentEncoded(move.from);
        // A move without metadata changes sends an empty JSON object.
        const QByteArray body =
            stored_json::jsonText(stored_json::Value(move.meta.value_or(stored_json::Object{}))).toUtf8();
        const HttpHeaders headers = drive_http::with(_auth(), "Content-Type", "application/json");
        const HttpResponse reply = co_await http_io::send("PATCH", urlOf(url), headers, body);
        // A 404 is let through: a file that is gone needs no move, and it counts as done.
        if (reply.status != 404) _check(reply);
        if (moving) _parentIds.insert(move.fileId, target);
      }
      ++moved;
    } catch (const std::exception& error) {
      const QString text = QString::fromUtf8(error.what());
      if (!firstMoveError) firstMoveError = text.left(300);
      // The missing first letter lets the text match both rateLimitExceeded and
      // userRateLimitExceeded. The rest of the batch would meet the same limit, so the step ends;
      // this file is not marked as failed, and a later listing can plan it again.
      if (text.contains(QStringLiteral("Drive 429")) || text.contains(QStringLiteral("ateLimitExceeded")))
        break;
      _failedMoves.insert(move.fileId);
    }
  }
  // The plan may have been made again meanwhile: what leaves it is the moves
  // taken, wherever they are in it now.
  plannedMoves.removeIf([&](const PlannedMove& planned) {
    return std::any_of(taken.cbegin(), taken.cend(),
                       [&](const PlannedMove& move) { return sameMove(planned, move); });
  });
  co_return moved;
}

// Renames the root folder and marks it with layout 2. No file moves here: _noteMisplaced plans
// moves only once layout is 2, and organizeStep makes them.
QCoro::Task<> DriveStorage::enableOrganizedLayout() {
  const QString rootId = co_await _folder();
  if (layout >= 2) co_return;
  stored_json::Writer body;
  body.beginObject().key(QStringLiteral("name")).string(QStringLiteral("Marrowleaf"));
  body.key(QStringLiteral("appProperties")).beginObject();
  body.key(QStringLiteral("qenLayout")).string(QStringLiteral("2"));
  body.key(QStringLiteral("qenRenamedAt")).string(nowIso());
  body.endObject().endObject();
  const HttpHeaders headers = drive_http::with(_auth(), "Content-Type", "application/json");
  _check(co_await http_io::send(
      "PATCH",
      urlOf(api() + QStringLiteral("/files/") + url_ids::segment(url_ids::IdKind::driveFile, rootId)),
      headers, body.text().toUtf8()));
  // Set only after the reply passed the check, so a failed request leaves this object on the old
  // layout, as the folder is.
  layout = 2;
}
