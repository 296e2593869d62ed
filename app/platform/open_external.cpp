/*
 * Hands addresses to the replaceable opener, or to the desktop when that is empty. openWebLink
 * filters by isWebAddress first; open itself applies no filter.
 */
#include "platform/open_external.h"

#include <QtCore/QDebug>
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

bool isWebAddress(const QUrl& url) {
  const QString scheme = url.scheme();
  // QUrl stores schemes in lower case, so "HTTPS" matches too.
  return url.isValid() && (scheme == u"https" || scheme == u"http") && !url.host().isEmpty();
}

bool openWebLink(const QString& link) {
  // Strict parsing makes a malformed link invalid instead of repairing it.
  const QUrl url(link, QUrl::StrictMode);
  if (!isWebAddress(url)) {
    // Logs at most 32 characters of the scheme and leaves out the rest of the link.
    qDebug().noquote()
        << QStringLiteral("open_external: a link of scheme \"%1\" was not opened (only web addresses are)")
               .arg(url.scheme().left(32));
    return false;
  }
  open(url);
  return true;
}

void setOpener(std::function<void(const QUrl&)> replacement) { opener() = std::move(replacement); }

}  // namespace open_external
