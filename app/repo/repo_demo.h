#pragma once
// Publishing a folder of the demo publisher's documents as the demo tiles
// every user reads.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

struct DemoPublication {
  QString fileId;  // the public demo file
  int mediaShared = 0;
  int mediaSkipped = 0;
};

namespace Repo {

// Asked before anything becomes public, with the Drive file names that will;
// false stops the publication.
using ConfirmPublish = std::function<QCoro::Task<bool>(QStringList names)>;

// The folder's untrashed children as tiles, their documents and media made
// readable by anyone, and the demo file's id saved as the one to read. None
// when confirm declined. Throws "Sign in to Google Drive first" without a
// Drive store, "That folder has no tiles" for an empty folder, and the
// demo file upload's own error.
QCoro::Task<std::optional<DemoPublication>> publishDemoFromFolder(QString folderId, ConfirmPublish confirm);

}  // namespace Repo
