/*
 * Passes an address to the function held by opener(), or to the desktop's handler while that one
 * is empty; setOpener changes the choice for later calls.
 */
#include "screens/open_external.h"

#include <QtGui/QDesktopServices>

namespace open_external {

namespace {
std::function<void(const QUrl&)>& opener() {
  static std::function<void(const QUrl&)> current;
  return current;
}
}  // namespace

void open(const QUrl& url) {
  if (opener())
    opener()(url);
  else
    QDesktopServices::openUrl(url);
}

void setOpener(std::function<void(const QUrl&)> replacement) { opener() = std::move(replacement); }

}  // namespace open_external
