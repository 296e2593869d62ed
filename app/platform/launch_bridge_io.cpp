/*
 * Passes launch requests from the host program to one application handler over a method channel.
 * install stores the handler, answers the host's calls and starts a first drain; later drains
 * follow the host's "pending" call. A drain takes the waiting list and hands its maps to the
 * handler in order.
 */
#include "platform/launch_bridge_io.h"

#include <QtCore/QDebug>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

#include "base/service_resets.h"
#include "platform/file_io.h"

LaunchBridge::Handler LaunchBridge::_handler;
std::unique_ptr<MethodChannel> LaunchBridge::_channelPtr;

MethodChannel& LaunchBridge::_channel() {
  if (!_channelPtr) _channelPtr = std::make_unique<MethodChannel>(Host::messenger(), kChannel);
  return *_channelPtr;
}

void LaunchBridge::install(Handler handler) {
  // Stored before the drain below, since _drain drops requests it takes while no handler is set.
  _handler = std::move(handler);
  _channel().setMethodCallHandler([](MethodCall call) -> QCoro::Task<MethodValue> {
    // Awaited, so the host gets its empty reply only once the drain has ended.
    if (call.method == QStringLiteral("pending")) co_await _drain();
    co_return MethodValue();
  });
  _drain();
}

QCoro::Task<> LaunchBridge::_drain() {
  try {
    const MethodValue taken = co_await _channel().invokeMethod(QStringLiteral("take"));
    // Null counts as nothing waiting and ends quietly; a reply that is neither null nor a list is
    // thrown and logged below.
    if (taken.isNull()) co_return;
    const MethodList* list = taken.asList();
    if (!list)
      throw MethodCallError(QStringLiteral("bad-reply"), QStringLiteral("take did not return a list"));
    for (const MethodValue& item : *list) {
      const MethodMap* map = item.asMap();
      if (map && _handler) _handler(*map);
    }
  } catch (const std::exception& error) {
    qDebug().noquote() << "LaunchBridge.take failed: " + QString::fromUtf8(error.what());
  }
}

QCoro::Task<std::optional<QByteArray>> LaunchBridge::takePdf(QString path) {
  auto bytes = file_io::readAll(path);
  if (!bytes) qDebug().noquote() << "LaunchBridge.takePdf failed: cannot read " + path;
  co_return bytes;
}

QCoro::Task<> LaunchBridge::openPdfDefaultSettings() {
  // Only now, asked by the user, does the host write an association that names its path.
  try {
    auto associating = _channel().invokeMethod(QStringLiteral("associatePdf"));
    co_await associating;
  } catch (const std::exception& error) {
    qDebug().noquote() << "LaunchBridge.openPdfDefaultSettings failed: " + QString::fromUtf8(error.what());
  }
  // Reached even when the association failed: the catch above only logs, so the settings page is
  // still opened.
  const QUrl page(QStringLiteral("ms-settings:defaultapps?registeredAppUser=Marrowleaf"));
  if (!QDesktopServices::openUrl(page))
    qDebug().noquote() << "LaunchBridge.openPdfDefaultSettings failed: cannot open " + page.toString();
  co_return;
}

QCoro::Task<QList<MethodMap>> LaunchBridge::widgets() { co_return {}; }

QCoro::Task<> LaunchBridge::saveWidget(qint64, QString) { co_return; }

// The host link may already be gone: the channel is dropped, not unhooked.
void LaunchBridge::resetForTests() {
  // The next _channel() call then makes a new one.
  _channelPtr.reset();
  _handler = nullptr;
}

namespace {
[[maybe_unused]] const bool joinedLaunchBridgeResets =
    ServiceResets::join("LaunchBridge", &LaunchBridge::resetForTests);
}  // namespace
