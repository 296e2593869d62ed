#pragma once
// The value records of live sharing with their JSON forms, and ShareStore:
// the account's shares (keyed by root document), its pending invitations and
// the notices waiting to be shown.
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <stdexcept>
#include <utility>

#include "base/doc_kinds.h"
#include "base/observable.h"
#include "base/ordered_map.h"
#include "base/stored_json.h"

enum class ShareRole { owner, editor, viewer };

namespace share_role {
// The exact name of a role; anything else, the empty text included, is viewer.
ShareRole parse(const QString& text);
QString name(ShareRole role);
// "ShareRole." + name.
QString debugText(ShareRole role);
}  // namespace share_role

// A record whose JSON holds a value that cannot stand in for a number, or a
// list element that is not an object.
class ShareRecordError : public std::runtime_error {
 public:
  explicit ShareRecordError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct Collaborator {
  QString email;
  QString name;
  QString photo;
  ShareRole role = ShareRole::viewer;
  bool pending = false;
  bool operator==(const Collaborator&) const = default;

  static Collaborator fromJson(const stored_json::Object& json);
  void write(stored_json::Writer& w) const;
};

struct ShareInvite {
  QString shareId;
  QString docId;
  QString title;
  QString kind = doc_kinds::kNote;
  QString fromEmail;
  QString fromName;
  QString fromPhoto;
  ShareRole role = ShareRole::viewer;
  bool operator==(const ShareInvite&) const = default;

  static ShareInvite fromJson(const stored_json::Object& json);
  void write(stored_json::Writer& w) const;
  QString toJson() const;
};

struct MergeReq {
  struct Doc {
    QString docId;
    QString title;
    bool operator==(const Doc&) const = default;
  };
  QString email;
  qint64 ms = 0;
  QString status = QStringLiteral("pending");
  QList<Doc> docs;
  bool operator==(const MergeReq&) const = default;

  static MergeReq fromJson(const stored_json::Object& json);
  void write(stored_json::Writer& w) const;
};

struct DocEdit {
  QString email;
  qint64 ms = 0;
  bool operator==(const DocEdit&) const = default;

  static DocEdit fromJson(const stored_json::Object& json);
  void write(stored_json::Writer& w) const;
};

struct ShareActivity {
  QString docId;
  QString email;
  QString kind = QStringLiteral("edit");
  qint64 ms = 0;
  bool operator==(const ShareActivity&) const = default;

  static ShareActivity fromJson(const stored_json::Object& json);
  void write(stored_json::Writer& w) const;
};

// Document id to its last remote edit, in insertion order.
using DocEdits = QList<std::pair<QString, DocEdit>>;

// The state of one share as this device knows it, keyed by its root document.
struct ShareInfo {
  QString shareId;
  QString docId;  // the root: the shared document or folder
  ShareRole myRole = ShareRole::viewer;
  QList<Collaborator> members;
  QString linkRole = QStringLiteral("off");
  QStringList docIds;  // a folder's documents as the service lists them
  DocEdits docEdits;
  QList<ShareActivity> activity;
  QList<MergeReq> mergeReqs;  // held in memory only
  bool operator==(const ShareInfo&) const = default;

  // The root, then every listed document that is not the root.
  QStringList allDocIds() const;
  const DocEdit* editOf(const QString& id) const;

  static ShareInfo fromJson(const stored_json::Object& json);
  // The stored form (merge requests are never written).
  void write(stored_json::Writer& w) const;
  QString toJson() const;
};

class ShareStore {
 public:
  ShareStore() = delete;

  static void load(const QString& ns);
  static void put(const ShareInfo& share);
  static void remove(const QString& rootId);
  // The share rooted at the id, else the share that lists it.
  static std::optional<ShareInfo> infoFor(const QString& id);
  static std::optional<ShareInfo> rootInfoFor(const QString& id);
  static QList<ShareInfo> allShares();
  static QStringList sharedDocIds();
  static QList<Collaborator> collaboratorsFor(const QString& id);
  struct Approval {
    MergeReq req;
    ShareInfo share;
  };
  static QList<Approval> pendingMergeApprovals();
  static int pendingInboxCount();
  static void setInvites(const QList<ShareInvite>& list);
  static void dismissInvite(const QString& shareId);
  static void dismissInvitesForDoc(const QString& rootId);
  static void noteRemoteEdit(const QString& rootId, const QString& docId, const QString& email, qint64 at);
  static void pushNotices(const QStringList& texts);
  static void clearNotices();

  static Observable<int> revision;
  static Observable<QList<ShareInvite>> invites;
  static Observable<QStringList> notices;

  static inline const QString kSharesKey = QStringLiteral("qen:shares");
  static inline const QString kInvitesKey = QStringLiteral("qen:shareInvites");

  static void resetForTests();

  static void _save();
  static void _reindex();
  static bool _sameInfo(const ShareInfo& a, const ShareInfo& b);

 private:
  static void bumpRevision();

  static QString ns_;
  static OrderedMap<QString, ShareInfo> byDoc_;
  static QHash<QString, QString> docToRoot_;
};
