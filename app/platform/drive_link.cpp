/*
 * Answers as if signed out until provide puts in another link. That destroys the previous one, so
 * a reference from current must not be kept across the call.
 */
#include "platform/drive_link.h"

namespace {

std::unique_ptr<DriveLink>& inUse() {
  static std::unique_ptr<DriveLink> link = std::make_unique<DriveLink>();
  return link;
}

}  // namespace

QCoro::Task<std::optional<QString>> DriveLink::accessToken() { co_return std::nullopt; }

bool DriveLink::canFetchMedia(const QString&) { return false; }

QCoro::Task<bool> DriveLink::fetchMedia(QString, std::optional<QString>, bool) { co_return false; }

QCoro::Task<> DriveLink::uploadMedia(QString) { co_return; }

DriveLink& DriveLink::current() { return *inUse(); }

void DriveLink::provide(std::unique_ptr<DriveLink> link) { inUse() = std::move(link); }
