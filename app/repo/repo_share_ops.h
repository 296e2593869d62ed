#pragma once
// The repository's share operations behind the share dialog
// (repo_share_ops.cpp): sharing a document or folder, its link access and
// its activity. Share errors of the first two reach the caller.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "share/share_models.h"

namespace Repo {

// Shares the document (a folder with its documents) unless it is a share
// root already; gives the stored share.
QCoro::Task<ShareInfo> shareDoc(QString id);
// Sets the share's link access ("off", "viewer", "editor"); the share link
// while the service gives a secret, else none.
QCoro::Task<std::optional<QString>> setShareLinkMode(QString rootId, QString mode);
// The document and, for a folder, all its live descendants (share roots included).
QStringList shareHistoryScope(const QString& id);
// The service's activity of that scope in the share covering shareDocId; none when it cannot be had.
QCoro::Task<std::optional<QList<ShareActivity>>> fetchShareHistory(QString shareDocId, QString docId);

}  // namespace Repo
