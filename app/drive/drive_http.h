#pragma once
// What the files of this folder share to write Google's and Drive's requests and to read their replies.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QUrl>

#include "base/stored_json.h"
#include "drive/drive_storage.h"
#include "platform/http_io.h"

namespace drive_http {

// The mime type of a Drive folder.
inline const QString kFolderMime = QStringLiteral("application/vnd.google-apps.folder");

// One of a listed file's app properties; empty when it has none of that key.
inline QString appProperty(const ListedFile& file, QStringView key) {
  const stored_json::Value* properties = file.member(u"appProperties");
  return properties ? stored_json::stringOr(properties->member(key)) : QString();
}

// A listed file's creation time to sort by; a missing one sorts after every time.
inline QString createdOf(const ListedFile& file) {
  const QString created = stored_json::memberText(file, u"createdTime");
  return created.isEmpty() ? QStringLiteral("~") : created;
}

// The address of a request whose parts are encoded already.
inline QUrl urlOf(const QString& text) { return QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode); }

// The headers with one more.
inline HttpHeaders with(HttpHeaders headers, const QByteArray& name, const QByteArray& value) {
  headers.append({name, value});
  return headers;
}

// The reply parsed as JSON; a reply that is not JSON is a Drive error of its own.
inline stored_json::Value jsonOf(const HttpResponse& response) {
  auto value = stored_json::parse(response.text());
  if (!value) throw DriveError(QStringLiteral("Drive reply is not JSON"));
  return *value;
}

}  // namespace drive_http
