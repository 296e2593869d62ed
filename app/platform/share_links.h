#pragma once
// Share links: the fragment "#/s/" + share id + "/" + link secret. A link
// opened before a restart waits under qen:pendingShareLink and becomes the
// pending link again at the next start.
#include <QtCore/QString>
#include <optional>

#include "base/observable.h"

struct ShareLink {
  QString shareId;
  QString secret;
  bool operator==(const ShareLink&) const = default;
};

class ShareLinks {
 public:
  // The link waiting to be opened, none when there is none.
  static Observable<std::optional<ShareLink>>& pending();
  // Reads the saved link: exactly two parts split at "/" become the pending
  // link; a non-empty value of any other shape is removed.
  static void _loadPersisted();
  // Forgets the pending link, saved and shown.
  static void consume();
  static void resetForTests();
  // "#/s/" + share id + "/" + secret; neither part is escaped.
  static QString buildUrl(const QString& shareId, const QString& secret);

  static inline const QString kPendingKey = QStringLiteral("qen:pendingShareLink");
};
