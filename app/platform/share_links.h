#pragma once
// Share links: "marrowleaf://share#/s/" + share id + "/" + link secret, an
// address of the program's own scheme, which the shell hands to it. A link
// opened waits under qen:pendingShareLink until it is used or refused, also
// across a restart.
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
  // The link an address given to the program carries: the scheme and host
  // below, no user, port or query, and the fragment "/s/" + share id + "/" +
  // secret, both of the share service's id shape. None for any other text.
  static std::optional<ShareLink> fromAddress(const QString& address);
  // Makes link the pending one, kept under qen:pendingShareLink.
  static void open(const ShareLink& link);
  static void resetForTests();
  // The address fromAddress reads: kScheme + "://" + kHost + "#/s/" + share
  // id + "/" + secret; neither part is escaped.
  static QString buildUrl(const QString& shareId, const QString& secret);

  static inline const QString kPendingKey = QStringLiteral("qen:pendingShareLink");
  static inline const QString kScheme = QStringLiteral("marrowleaf");
  static inline const QString kHost = QStringLiteral("share");
  // Longer addresses are refused before they are parsed.
  static constexpr qsizetype kLongestAddress = 4096;
};
