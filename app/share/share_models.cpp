/*
 * Converts share records to and from stored JSON text and holds the account's shares, invitations
 * and notices in static state. load has to come first: it sets ns_, the namespace that _save later
 * writes under, and fills byDoc_ from the sync cache. docToRoot_ is derived from byDoc_, so a
 * change to which documents a share covers must be followed by _reindex. Changes to shares run in
 * a fixed order, memory, then index where needed, then _save, then the revision bump, so an
 * observer woken by revision finds everything current.
 */
#include "share/share_models.h"

#include <cmath>
#include <limits>

#include "base/doc_kinds.h"
#include "base/service_resets.h"
#include "platform/storage_io.h"

using stored_json::Array;
using stored_json::Object;
using stored_json::Value;
using stored_json::Writer;

namespace {

// ---- lenient field readers ----

QString plainTextOf(const Value& value) {
  const QString* text = value.asString();
  return text ? *text : stored_json::jsonText(value);
}

// An absent key and a null both give the fallback, but a stored empty string is kept as it is.
// Values of other types become their JSON text, so true reads as "true" instead of failing.
QString textField(const Object& json, QStringView key, const QString& fallback = {}) {
  const Value* value = stored_json::memberOf(json, key);
  if (!value || value->isNull()) return fallback;
  return plainTextOf(*value);
}

qint64 truncated(double number) {
  // NaN has to be caught first, since clamp's comparisons are all false for it and would let it
  // through to the cast.
  if (std::isnan(number)) return 0;
  constexpr double kMax = 9.2e18;  // inside qint64 on either side
  // Clamping comes before the cast because converting an out-of-range double to qint64 is
  // undefined behaviour. So 1e300 ends at 9.2e18, while -2.7 simply becomes -2.
  return qint64(std::trunc(std::clamp(number, -kMax, kMax)));
}

// Missing and null count as 0, but any other type throws, which makes load skip the whole record.
// A number held as a string, such as "5", is therefore rejected, not parsed.
qint64 numberField(const Object& json, QStringView key) {
  const Value* value = stored_json::memberOf(json, key);
  if (!value || value->isNull()) return 0;
  const double* number = value->asNumber();
  if (!number) throw ShareRecordError(QStringLiteral("not a number: ") + key.toString());
  return truncated(*number);
}

// Never returns null: a missing or null list yields the shared static empty array, so callers can
// loop over the result directly. Otherwise the pointer leads into json and is valid only while
// json lives.
const Array* listField(const Object& json, QStringView key) {
  static const Array kEmpty;
  const Value* value = stored_json::memberOf(json, key);
  if (!value || value->isNull()) return &kEmpty;
  const Array* list = value->asArray();
  if (!list) throw ShareRecordError(QStringLiteral("not a list: ") + key.toString());
  return list;
}

const Object& objectElement(const Value& value, QStringView key) {
  const Object* object = value.asObject();
  if (!object) throw ShareRecordError(QStringLiteral("not an object in ") + key.toString());
  return *object;
}

// T needs a static fromJson taking an Object. One bad element throws and abandons the whole list,
// not just that element.
template <typename T>
QList<T> objectList(const Object& json, QStringView key) {
  QList<T> out;
  for (const Value& item : *listField(json, key)) out.append(T::fromJson(objectElement(item, key)));
  return out;
}

QString textOfWriter(const auto& record) {
  Writer w;
  record.write(w);
  return w.text();
}

}  // namespace

// ---- roles ----

ShareRole share_role::parse(const QString& text) {
  if (text == u"owner") return ShareRole::owner;
  if (text == u"editor") return ShareRole::editor;
  return ShareRole::viewer;
}

QString share_role::name(ShareRole role) {
  switch (role) {
    case ShareRole::owner:
      return QStringLiteral("owner");
    case ShareRole::editor:
      return QStringLiteral("editor");
    // Viewer shares the final return, which also gives a result for a value outside the enum.
    case ShareRole::viewer:
      break;
  }
  return QStringLiteral("viewer");
}

QString share_role::debugText(ShareRole role) { return QStringLiteral("ShareRole.") + name(role); }

// ---- records ----

Collaborator Collaborator::fromJson(const Object& json) {
  Collaborator out;
  out.email = textField(json, u"email");
  out.name = textField(json, u"name");
  out.photo = textField(json, u"photo");
  out.role = share_role::parse(textField(json, u"role"));
  const Value* pend = stored_json::memberOf(json, u"pend");
  const bool* flag = pend ? pend->asBool() : nullptr;
  // Either form marks the member as pending: pend as a real boolean true, or status equal to
  // "invited". write emits only pend, so a record read with status "invited" is stored back as
  // pend: true.
  out.pending = (flag && *flag) || textField(json, u"status") == u"invited";
  return out;
}

void Collaborator::write(Writer& w) const {
  w.beginObject().key(u"email").string(email);
  // Empty name and photo and a false pending are left out; fromJson fills in the same defaults, so
  // the round trip loses nothing.
  if (!name.isEmpty()) w.key(u"name").string(name);
  if (!photo.isEmpty()) w.key(u"photo").string(photo);
  w.key(u"role").string(share_role::name(role));
  if (pending) w.key(u"pend").boolean(true);
  w.endObject();
}

ShareInvite ShareInvite::fromJson(const Object& json) {
  ShareInvite out;
  out.shareId = textField(json, u"shareId");
  out.docId = textField(json, u"docId");
  out.title = textField(json, u"title");
  out.kind = textField(json, u"kind", doc_kinds::kNote);
  out.fromEmail = textField(json, u"fromEmail");
  out.fromName = textField(json, u"fromName");
  out.fromPhoto = textField(json, u"fromPhoto");
  out.role = share_role::parse(textField(json, u"role"));
  return out;
}

void ShareInvite::write(Writer& w) const {
  w.beginObject();
  w.key(u"shareId").string(shareId).key(u"docId").string(docId).key(u"title").string(title);
  w.key(u"kind").string(kind).key(u"fromEmail").string(fromEmail);
  if (!fromName.isEmpty()) w.key(u"fromName").string(fromName);
  if (!fromPhoto.isEmpty()) w.key(u"fromPhoto").string(fromPhoto);
  w.key(u"role").string(share_role::name(role)).endObject();
}

QString ShareInvite::toJson() const { return textOfWriter(*this); }

MergeReq MergeReq::fromJson(const Object& json) {
  MergeReq out;
  out.email = textField(json, u"email");
  out.ms = numberField(json, u"ms");
  // A request without a status counts as pending, the state pendingMergeApprovals looks for.
  out.status = textField(json, u"status", QStringLiteral("pending"));
  for (const Value& item : *listField(json, u"docs")) {
    const Object& doc = objectElement(item, u"docs");
    out.docs.append(Doc{textField(doc, u"docId"), textField(doc, u"title")});
  }
  return out;
}

void MergeReq::write(Writer& w) const {
  w.beginObject().key(u"email").string(email).key(u"ms").integer(ms).key(u"status").string(status);
  w.key(u"docs").beginArray();
  for (const Doc& doc : docs)
    w.beginObject().key(u"docId").string(doc.docId).key(u"title").string(doc.title).endObject();
  w.endArray().endObject();
}

DocEdit DocEdit::fromJson(const Object& json) {
  return DocEdit{textField(json, u"e"), numberField(json, u"ms")};
}

void DocEdit::write(Writer& w) const {
  w.beginObject().key(u"e").string(email).key(u"ms").integer(ms).endObject();
}

ShareActivity ShareActivity::fromJson(const Object& json) {
  ShareActivity out;
  out.docId = textField(json, u"d");
  out.email = textField(json, u"e");
  out.kind = textField(json, u"k", QStringLiteral("edit"));
  out.ms = numberField(json, u"ms");
  return out;
}

void ShareActivity::write(Writer& w) const {
  w.beginObject().key(u"d").string(docId).key(u"e").string(email).key(u"k").string(kind);
  w.key(u"ms").integer(ms).endObject();
}

QStringList ShareInfo::allDocIds() const {
  // The root comes first and is not repeated: with root B and docIds A, B, C the result is B, A,
  // C.
  QStringList out{docId};
  for (const QString& id : docIds) {
    if (id != docId) out.append(id);
  }
  return out;
}

// The pointer leads into docEdits, so it must not be used after that list, or the share holding
// it, has changed.
const DocEdit* ShareInfo::editOf(const QString& id) const {
  for (const auto& [doc, edit] : docEdits) {
    if (doc == id) return &edit;
  }
  return nullptr;
}

ShareInfo ShareInfo::fromJson(const Object& json) {
  ShareInfo out;
  out.shareId = textField(json, u"shareId");
  out.docId = textField(json, u"docId");
  out.myRole = share_role::parse(textField(json, u"myRole"));
  out.members = objectList<Collaborator>(json, u"members");
  // Kept as text instead of a ShareRole, because "off" has no enumerator and share_role::parse
  // would turn it into viewer.
  out.linkRole = textField(json, u"linkRole", QStringLiteral("off"));
  for (const Value& item : *listField(json, u"docIds")) out.docIds.append(plainTextOf(item));
  const Value* version = stored_json::memberOf(json, u"av");
  const double* av = version ? version->asNumber() : nullptr;
  // Edits and activity written before the current form are not trusted.
  if (av && *av == 2) {
    const Value* edits = stored_json::memberOf(json, u"edits");
    if (edits && !edits->isNull()) {
      const Object* map = edits->asObject();
      if (!map) throw ShareRecordError(QStringLiteral("edits is not an object"));
      for (const auto& [id, edit] : *map)
        out.docEdits.append({id, DocEdit::fromJson(objectElement(edit, u"edits"))});
    }
    out.activity = objectList<ShareActivity>(json, u"activity");
  }
  return out;
}

// _sameInfo compares shares through this text, so a field that is added to ShareInfo but not
// written here also needs its own comparison there, or put will miss changes to it.
void ShareInfo::write(Writer& w) const {
  w.beginObject();
  w.key(u"shareId")
      .string(shareId)
      .key(u"docId")
      .string(docId)
      .key(u"myRole")
      .string(share_role::name(myRole));
  w.key(u"members").beginArray();
  for (const Collaborator& member : members) member.write(w);
  w.endArray();
  w.key(u"linkRole").string(linkRole);
  if (!docIds.isEmpty()) {
    w.key(u"docIds").beginArray();
    for (const QString& id : docIds) w.string(id);
    w.endArray();
  }
  // Must match the value fromJson tests for; otherwise the edits and activity written below would
  // be ignored on the next load.
  w.key(u"av").integer(2);
  if (!docEdits.isEmpty()) {
    w.key(u"edits").beginObject();
    for (const auto& [id, edit] : docEdits) {
      w.key(id);
      edit.write(w);
    }
    w.endObject();
  }
  if (!activity.isEmpty()) {
    w.key(u"activity").beginArray();
    for (const ShareActivity& row : activity) row.write(w);
    w.endArray();
  }
  w.endObject();
}

QString ShareInfo::toJson() const { return textOfWriter(*this); }

// ---- the store ----

Observable<int> ShareStore::revision{0};
Observable<QList<ShareInvite>> ShareStore::invites;
Observable<QStringList> ShareStore::notices;
QString ShareStore::ns_;
OrderedMap<QString, ShareInfo> ShareStore::byDoc_;
QHash<QString, QString> ShareStore::docToRoot_;

namespace {

// Publishes the list even when it equals the current one: every change is told.
template <typename T>
void publish(Observable<T>& observable, T value) {
  if (observable.value() == value)
    observable.notify();
  else
    observable.set(std::move(value));
}

std::optional<Object> objectOfText(const QString& text) {
  std::optional<Value> json = stored_json::parse(text);
  if (!json || !json->asObject()) return std::nullopt;
  return *json->asObject();
}

}  // namespace

void ShareStore::bumpRevision() { revision.set(revision.value() + 1); }

// Replaces the shares and invitations in memory with those stored under ns, without writing
// anything back. Each entry is parsed in its own try block, so one damaged record does not cost
// the others.
void ShareStore::load(const QString& ns) {
  ns_ = ns;
  byDoc_.clear();
  for (const auto& [root, text] : storage_io::loadSyncCacheMap(kSharesKey, ns)) {
    const std::optional<Object> json = objectOfText(text);
    if (!json) continue;
    try {
      // The key comes from the cache entry, not from the docId inside the record.
      byDoc_.set(root, ShareInfo::fromJson(*json));
    } catch (const ShareRecordError&) {
      // A damaged share is skipped; the next save drops it.
    }
  }
  _reindex();
  QList<ShareInvite> list;
  for (const auto& [shareId, text] : storage_io::loadSyncCacheMap(kInvitesKey, ns)) {
    const std::optional<Object> json = objectOfText(text);
    if (!json) continue;
    try {
      list.append(ShareInvite::fromJson(*json));
    } catch (const ShareRecordError&) {
    }
  }
  // Published only after byDoc_ and docToRoot_ are filled, so an observer of the invitations can
  // already look up shares.
  publish(invites, list);
  bumpRevision();
}

// Writes both maps in full each time, so changing a share also rewrites the invitations and the
// other way round. Merge requests are absent from the text and do not survive a restart.
void ShareStore::_save() {
  storage_io::TextMap shares;
  for (const auto& [root, share] : byDoc_) shares.set(root, share.toJson());
  storage_io::saveSyncCacheMap(kSharesKey, ns_, shares);
  storage_io::TextMap pending;
  for (const ShareInvite& invite : invites.value()) pending.set(invite.shareId, invite.toJson());
  storage_io::saveSyncCacheMap(kInvitesKey, ns_, pending);
}

void ShareStore::_reindex() {
  QHash<QString, QString> index;
  for (const auto& [root, share] : byDoc_) {
    // insert overwrites, so a document listed by two shares maps to the later one in byDoc_ order.
    for (const QString& id : share.allDocIds()) index.insert(id, root);
  }
  docToRoot_ = std::move(index);
}

bool ShareStore::_sameInfo(const ShareInfo& a, const ShareInfo& b) {
  // toJson leaves out merge requests, so they are compared separately below. Without that, a share
  // whose only news is a merge request would look unchanged and put would drop it.
  if (a.toJson() != b.toJson()) return false;
  auto requests = [](const ShareInfo& share) {
    Writer w;
    w.beginArray();
    for (const MergeReq& req : share.mergeReqs) req.write(w);
    w.endArray();
    return w.text();
  };
  return requests(a) == requests(b);
}

// Storing an identical share returns early, with no save and no revision bump, so repeated
// refreshes do not wake observers for nothing.
void ShareStore::put(const ShareInfo& share) {
  if (const ShareInfo* existing = byDoc_.find(share.docId); existing && _sameInfo(*existing, share)) return;
  byDoc_.set(share.docId, share);
  _reindex();
  _save();
  bumpRevision();
}

void ShareStore::remove(const QString& rootId) {
  if (!byDoc_.remove(rootId)) return;
  _reindex();
  _save();
  bumpRevision();
}

// A share rooted at the id wins over one that merely lists it. The result is a copy, which later
// changes to the store do not reach.
std::optional<ShareInfo> ShareStore::infoFor(const QString& id) {
  if (const ShareInfo* share = byDoc_.find(id)) return *share;
  const auto it = docToRoot_.constFind(id);
  if (it == docToRoot_.cend()) return std::nullopt;
  if (const ShareInfo* share = byDoc_.find(*it)) return *share;
  return std::nullopt;
}

// Does not consult docToRoot_, so a document that is only listed in a folder's share gives nullopt
// here.
std::optional<ShareInfo> ShareStore::rootInfoFor(const QString& id) {
  if (const ShareInfo* share = byDoc_.find(id)) return *share;
  return std::nullopt;
}

QList<ShareInfo> ShareStore::allShares() {
  QList<ShareInfo> out;
  for (const auto& [root, share] : byDoc_) out.append(share);
  return out;
}

QStringList ShareStore::sharedDocIds() { return byDoc_.keys(); }

QList<Collaborator> ShareStore::collaboratorsFor(const QString& id) {
  const auto share = infoFor(id);
  return share ? share->members : QList<Collaborator>();
}

QList<ShareStore::Approval> ShareStore::pendingMergeApprovals() {
  QList<Approval> out;
  for (const auto& [root, share] : byDoc_) {
    // Requests on shares where this account is editor or viewer are not counted as waiting for its
    // approval.
    if (share.myRole != ShareRole::owner) continue;
    for (const MergeReq& req : share.mergeReqs) {
      if (req.status == u"pending") out.append(Approval{req, share});
    }
  }
  return out;
}

// Two invitations and one pending request on an owned share give 3.
int ShareStore::pendingInboxCount() { return int(invites.value().size() + pendingMergeApprovals().size()); }

void ShareStore::setInvites(const QList<ShareInvite>& list) {
  QList<ShareInvite> kept;
  QSet<QString> roots;
  for (const ShareInvite& invite : list) {
    // One invitation per document, the first in the list winning: if s1 and s2 both offer document
    // D, only s1 is kept.
    if (roots.contains(invite.docId)) continue;
    roots.insert(invite.docId);
    kept.append(invite);
  }
  // Must precede _save, which reads the invitations back from this observable.
  publish(invites, kept);
  _save();
  bumpRevision();
}

void ShareStore::dismissInvite(const QString& shareId) {
  QList<ShareInvite> kept;
  for (const ShareInvite& invite : invites.value()) {
    if (invite.shareId != shareId) kept.append(invite);
  }
  // Goes through setInvites even if nothing matched, so the list is still published, saved and the
  // revision raised.
  setInvites(kept);
}

void ShareStore::dismissInvitesForDoc(const QString& rootId) {
  QList<ShareInvite> kept;
  for (const ShareInvite& invite : invites.value()) {
    if (invite.docId != rootId) kept.append(invite);
  }
  setInvites(kept);
}

void ShareStore::noteRemoteEdit(const QString& rootId, const QString& docId, const QString& email,
                                qint64 at) {
  const ShareInfo* share = byDoc_.find(rootId);
  if (!share || email.isEmpty()) return;
  if (const DocEdit* previous = share->editOf(docId)) {
    // One record per editor and document a minute; an older edit never wins.
    if (previous->email == email && at - previous->ms < 60'000) return;
    if (at < previous->ms) return;
  }
  QList<ShareActivity> activity = share->activity;
  for (qsizetype i = 0; i < activity.size(); ++i) {
    const ShareActivity& row = activity[i];
    // Folds edits by one person on one document within ten minutes into a single row: a row at 0
    // followed by an edit at 300000 leaves one row, at 300000, at the front.
    if (row.docId == docId && row.email == email && row.kind == u"edit" && at - row.ms < 600'000) {
      activity.removeAt(i);
      // Leaving at once matters: row refers to the element just removed, and the later indexes
      // have shifted.
      break;
    }
  }
  activity.prepend(ShareActivity{docId, email, QStringLiteral("edit"), at});
  DocEdits edits = share->docEdits;
  bool replaced = false;
  for (auto& [id, edit] : edits) {
    if (id == docId) {
      edit = DocEdit{email, at};
      replaced = true;
    }
  }
  if (!replaced) edits.append({docId, DocEdit{email, at}});
  ShareInfo updated = *share;
  updated.docEdits = std::move(edits);
  updated.activity = std::move(activity);
  // docIds is unchanged, so no _reindex is needed. share points into byDoc_ and is not used after
  // this.
  byDoc_.set(rootId, std::move(updated));
  _save();
  bumpRevision();
}

void ShareStore::pushNotices(const QStringList& texts) {
  if (texts.isEmpty()) return;
  notices.set(notices.value() + texts);
}

void ShareStore::clearNotices() {
  if (notices.value().isEmpty()) return;
  notices.set({});
}

// Clears memory only; the stored maps stay as they are.
void ShareStore::resetForTests() {
  ns_.clear();
  byDoc_.clear();
  docToRoot_.clear();
  revision.set(0);
  invites.set({});
  notices.set({});
}

namespace {
// The initialiser exists for its side effect: it registers the reset during static initialisation.
[[maybe_unused]] const bool joinedShareStoreResets =
    ServiceResets::join("ShareStore", &ShareStore::resetForTests);
}  // namespace
