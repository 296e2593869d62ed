/*
 * Runs the top-level window: it restores and saves the placement, queues what is to be opened and
 * answers the launch channel. Paths and links from the command line or a second instance become
 * maps in pending_, which the application code empties with a "take" call. A hand-over also sends
 * "pending" once attach has supplied a messenger, so entries that arrive before that simply wait
 * in the queue.
 */
#include "host_window.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtGui/QCloseEvent>

#include "file_association.h"
#include "host_arguments.h"

namespace {
const QString kGeometryKey = QStringLiteral("window/geometry");
}  // namespace

HostWindow::HostWindow(const QStringList& opened, QString placementFile, QWidget* parent)
    : QWidget(parent), placementFile_(std::move(placementFile)) {
  setWindowTitle(QStringLiteral("Marrowleaf"));
  restorePlacement();
  for (const QString& text : opened) queueLaunch(text);
}

HostWindow::~HostWindow() = default;

QString HostWindow::defaultPlacementFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Marrowleaf/window.ini");
}

void HostWindow::restorePlacement() {
  if (!placementFile_.isEmpty()) {
    // restoreGeometry keeps a window whose screen has gone on a screen there is.
    const QByteArray saved =
        QSettings(placementFile_, QSettings::IniFormat).value(kGeometryKey).toByteArray();
    // Falls through to the default size when nothing was saved or Qt rejects the saved bytes.
    if (!saved.isEmpty() && restoreGeometry(saved)) return;
  }
  resize(kSize);
#ifdef _WIN32
  move(kOrigin);
#endif
}

void HostWindow::savePlacement() const {
  if (placementFile_.isEmpty()) return;
  QSettings settings(placementFile_, QSettings::IniFormat);
  settings.setValue(kGeometryKey, saveGeometry());
  // Writes the file out now, so that the status checked next covers the write itself and not just
  // the cached value.
  settings.sync();
  if (settings.status() != QSettings::NoError)
    qWarning("qen_app: the window's size and place could not be kept in %s", qPrintable(placementFile_));
}

void HostWindow::closeEvent(QCloseEvent* event) {
  // Saved before the base class handles the close, while the window is still shown in its last
  // placement.
  savePlacement();
  QWidget::closeEvent(event);
}

// The round trip through UTF-8 applies the limits of utf8FromUtf16: a path with an unpaired
// surrogate gives an empty path and name.
MethodMap HostWindow::launchEntryOf(const QString& path) {
  const QString full =
      QString::fromUtf8(host_arguments::utf8FromUtf16(reinterpret_cast<const char16_t*>(path.utf16())));
  // Takes the later of the two separators: in C:\a\b.pdf it is at index 4, so the name is b.pdf.
  // With neither, both searches give -1 and the whole text is the name.
  const qsizetype cut = std::max(full.lastIndexOf(u'\\'), full.lastIndexOf(u'/'));
  return {{QStringLiteral("type"), QStringLiteral("pdf")},
          {QStringLiteral("path"), full},
          {QStringLiteral("name"), cut < 0 ? full : full.mid(cut + 1)}};
}

MethodMap HostWindow::linkEntryOf(const QString& link) {
  return {
      {QStringLiteral("type"), QStringLiteral("shareLink")},
      {QStringLiteral("link"),
       QString::fromUtf8(host_arguments::utf8FromUtf16(reinterpret_cast<const char16_t*>(link.utf16())))}};
}

void HostWindow::queueLaunchFile(const QString& path) { pending_.push_back(launchEntryOf(path)); }

// A PDF arrives as a full path, so it never begins with the link scheme.
void HostWindow::queueLaunch(const QString& opened) {
  if (host_arguments::isShareLink(opened))
    pending_.push_back(linkEntryOf(opened));
  else
    queueLaunchFile(opened);
}

void HostWindow::attach(HostMessenger& hostEnd) {
  // Kept as a plain pointer that the window does not own, and used again by receiveHandOver, so
  // the messenger must still exist whenever a hand-over arrives.
  messenger_ = &hostEnd;
  // The link may outlive the window: a call after it has gone is not handled.
  QPointer<HostWindow> self(this);
  hostEnd.setHandler(kChannel, [self](const QByteArray& message, HostMessenger::Reply reply) {
    reply(self ? self->handleLaunchCall(message) : QByteArray());
  });
}

// A message that cannot be decoded or names an unknown method is answered with an encoded error,
// so a MethodCodecError from decoding does not reach the messenger.
QByteArray HostWindow::handleLaunchCall(const QByteArray& message) {
  MethodCall call;
  try {
    call = method_codec::decodeCall(message);
  } catch (const MethodCodecError& error) {
    return method_codec::encodeError(
        MethodCallError(QStringLiteral("bad-call"), QString::fromUtf8(error.what())));
  }
  if (call.method == u"associatePdf") {
    const bool changed = file_association::registerWhenAsked(
        QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    return method_codec::encodeSuccess(MethodValue(changed));
  }
  if (call.method != u"take")
    return method_codec::encodeError(MethodCallError(QStringLiteral("not-implemented"), call.method));
  MethodList taken;
  // The swap leaves the queue empty, so each entry is handed out once and a second "take" gets
  // only what has arrived since.
  taken.swap(pending_);
  return method_codec::encodeSuccess(MethodValue(std::move(taken)));
}

qint64 HostWindow::receiveHandOver(const single_instance::CopyData& data) {
  const std::optional<QString> path = single_instance::acceptedPath(data);
  if (!path) return 0;
  // Queued before "pending" is sent, so a "take" made in answer to it already finds the entry.
  queueLaunch(*path);
  bringToFront();
  // No reply is awaited: without a handler yet the entry waits for "take".
  if (messenger_)
    messenger_->send(kChannel, method_codec::encodeCall({QStringLiteral("pending"), MethodValue()}),
                     [](const QByteArray&) {});
  return 1;
}

void HostWindow::bringToFront() {
  // Only for a minimised window, since showNormal would also undo a maximised one.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}
