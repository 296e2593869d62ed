#pragma once
// Opens an address outside the program (the system browser or the
// application registered for it); tests see the addresses instead.
#include <QtCore/QUrl>
#include <functional>

namespace open_external {

// Not awaited; a failure is not reported.
void open(const QUrl& url);
// Replaces the opener; an empty one restores the system's.
void setOpener(std::function<void(const QUrl&)> opener);

}  // namespace open_external
