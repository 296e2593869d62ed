#pragma once
// Account pictures fetched from the profile's picture address: one request
// per address and process, the decoded first frame kept in memory, and a
// failed address (no connection, a refused status, bytes that are no image)
// remembered so that its avatar keeps its letter without asking again.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <optional>

namespace avatar_pictures {

// Larger replies are refused: a profile picture is a few kilobytes.
constexpr qint64 kMaxBytes = 4 * 1024 * 1024;

// The picture once fetched; none while not yet loaded or after a failure.
std::optional<QImage> cached(const QString& address);
bool failed(const QString& address);
// Fetches the picture (concurrent loads of one address share one request); none on any failure.
QCoro::Task<std::optional<QImage>> load(QString address);
// Requests sent since the process started (for tests).
int requests();
void resetForTests();

}  // namespace avatar_pictures
