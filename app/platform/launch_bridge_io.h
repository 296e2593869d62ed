#pragma once
// The application side of the launch channel "qen/launch": the host program
// collects files the shell asked it to open and hands them out on "take";
// it calls "pending" when new ones are waiting, and writes the PDF
// association on "associatePdf".
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <functional>
#include <memory>
#include <optional>

#include "platform/method_channel.h"

class LaunchBridge {
 public:
  using Handler = std::function<void(const MethodMap& request)>;

  static inline const QString kChannel = QStringLiteral("qen/launch");

  // Keeps the handler (replacing an earlier one), answers the host's calls
  // and fetches what is already waiting.
  static void install(Handler handler);
  // The whole file, or none when it cannot be read.
  static QCoro::Task<std::optional<QByteArray>> takePdf(QString path);
  // Has the host write the PDF association, then opens the Windows settings
  // page for default apps.
  static QCoro::Task<> openPdfDefaultSettings();
  // Home-screen widgets exist on other platforms only: always empty here.
  static QCoro::Task<QList<MethodMap>> widgets();
  static QCoro::Task<> saveWidget(qint64 widgetId, QString configuration);

  // Takes the waiting requests from the host and hands each to the handler.
  static QCoro::Task<> _drain();

  static void resetForTests();

 private:
  static MethodChannel& _channel();

  static Handler _handler;
  static std::unique_ptr<MethodChannel> _channelPtr;
};
