#pragma once
// Opens an address outside the program (the system browser or the
// application registered for it); tests see the addresses instead.
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <functional>

namespace open_external {

// Not awaited; a failure is not reported.
void open(const QUrl& url);
// A link taken from a service's reply (an event's page, a meeting's address):
// opened only when it is an http or https address with a host, refused with a
// logged reason otherwise. Returns whether it was opened.
bool openWebLink(const QString& link);
// Whether the address is an http or https address with a host.
bool isWebAddress(const QUrl& url);
// Replaces the opener; an empty one restores the system's.
void setOpener(std::function<void(const QUrl&)> opener);

}  // namespace open_external
