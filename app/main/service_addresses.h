#pragma once
// The base addresses of the remote services, taken from the environment at
// start-up where it sets them; unset ones keep the built-in addresses.
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

namespace service_addresses {

// The OAuth client id of the Google project.
inline const QString kClientId = QStringLiteral("QEN_GOOGLE_CLIENT_ID");
// Stands for Google's three OAuth hosts: the consent page, user and token
// information, and revocation keep their paths under it.
inline const QString kOAuthBase = QStringLiteral("QEN_GOOGLE_OAUTH_BASE");
// In front of "/drive/v3", "/upload/drive/v3" and "/calendar/v3".
inline const QString kApisBase = QStringLiteral("QEN_GOOGLE_APIS_BASE");
// The two interchangeable bases of the maker's web service (token broker).
inline const QString kWebServiceBase = QStringLiteral("QEN_WEB_SERVICE_BASE");
inline const QString kWebServiceSecondBase = QStringLiteral("QEN_WEB_SERVICE_SECOND_BASE");
// The share service with its live rooms; the first web-service base unless set.
inline const QString kShareServiceBase = QStringLiteral("QEN_SHARE_SERVICE_BASE");
// The AI proxy ("/api/ai"); the first web-service base unless set.
inline const QString kAiServiceBase = QStringLiteral("QEN_AI_SERVICE_BASE");
// The program that opens the sign-in page, given its address; the system
// browser unless set.
inline const QString kBrowser = QStringLiteral("QEN_BROWSER");
// The sign-in's loopback port, 5000 unless set.
inline const QString kLoopbackPort = QStringLiteral("QEN_OAUTH_LOOPBACK_PORT");

void apply(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

}  // namespace service_addresses
