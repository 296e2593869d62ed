#pragma once
// The pairing of a birthday task with its calendar event, kept in the task
// list's synchronised overlay under "gl" so that every device of the account
// sees it. Versions of one task's link merge by their change time.
#include <QtCore/QString>
#include <optional>

#include "base/ordered_map.h"
#include "base/stored_json.h"

struct GoogleLink {
  QString k;  // kind; "bday" is the only one written
  QString id;
  QString l;
  QString w;
  QString base;
  QString sup;
  QString url;
  qint64 t = 0;  // ms of the last change
  bool gone = false;

  bool operator==(const GoogleLink&) const = default;

  stored_json::Value toJson() const;
  // Compact JSON text of toJson, the tie-break of the merge.
  QString jsonText() const;
  static std::optional<GoogleLink> fromJson(const stored_json::Value& value);
  struct Changes {
    std::optional<QString> base;
    std::optional<bool> gone;
    std::optional<QString> id;
    std::optional<QString> sup;
    std::optional<qint64> t;
    std::optional<QString> url;
  };
  GoogleLink copyWith(const Changes& changes) const;
  // Equal in everything but t.
  bool sameAs(const GoogleLink& other) const;
};

// Task id to link, in insertion order.
using GoogleLinks = OrderedMap<QString, GoogleLink>;

namespace google_links {

// A gone marker lives this long after its change.
constexpr qint64 kGoneTtlMs = 45LL * 24 * 3600 * 1000;

stored_json::Value encodeGoogleLinks(const GoogleLinks& links);
GoogleLinks decodeGoogleLinks(const stored_json::Value* value);
// Per task the newer t wins, equal times the greater JSON text; gone markers
// older than 45 days before nowMs are dropped.
stored_json::Value unionGoogleLinks(const stored_json::Value* first, const stored_json::Value* second,
                                    qint64 nowMs);

}  // namespace google_links
