#pragma once
// Ids handed to us by a service's reply (or a link) go into a request's
// address only through here: checked for a shape the service gives, then
// percent-encoded as one path segment, so that no id can reach past the
// resource it names.
#include <QtCore/QString>
#include <optional>
#include <stdexcept>

namespace url_ids {

// Whose id it is: each service's ids are letters, digits, "-" and "_", up to
// a length the service never exceeds; a member's e-mail address of the share
// service has a shape of its own.
enum class IdKind { calendarEvent, driveFile, shareItem, aiFile, email };

// An id of a shape its service never gives, in place of a request.
struct RefusedId : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Why id is not of its kind's shape, or nothing when it is.
std::optional<QString> malformedReason(IdKind kind, const QString& id);

// Whether id is of its kind's shape; logs the reason when it is not.
bool accepted(IdKind kind, const QString& id);

// id percent-encoded as one path segment. An id of another shape is logged
// with the reason and throws RefusedId.
QString segment(IdKind kind, const QString& id);

}  // namespace url_ids
