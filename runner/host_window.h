#pragma once
// The host program's only top-level window: the application code builds
// its views into it, the launch channel "qen/launch" hands it the PDF files
// and share links that arrive, and it receives the single-instance hand-over.
#include <QtWidgets/QWidget>

#include "platform/host_messenger.h"
#include "platform/method_codec.h"
#include "single_instance.h"

class HostWindow : public QWidget {
 public:
  // Each PDF path and share link of the command line waits as a launch entry
  // for the first "take".
  // The window takes the size and place it had when it was last closed, kept
  // in placementFile (none: not remembered); the first time it has kSize and
  // the platform places it.
  explicit HostWindow(const QStringList& opened, QString placementFile = {}, QWidget* parent = nullptr);
  ~HostWindow() override;

  // Serves the launch channel on the host's end of the link.
  void attach(HostMessenger& hostEnd);
  void queueLaunchFile(const QString& path);
  // A share link as a link entry, anything else as a PDF path.
  void queueLaunch(const QString& opened);
  // The reply to a call of the application code on the launch channel: "take"
  // hands out the waiting entries, "associatePdf" writes the PDF association
  // the user asked for and answers whether anything changed.
  QByteArray handleLaunchCall(const QByteArray& message);
  // A hand-over payload from a second instance: 1 when accepted, 0 when not.
  qint64 receiveHandOver(const single_instance::CopyData& data);
  // Restores the window when minimised and brings it to the front.
  void bringToFront();

  const MethodList& pending() const { return pending_; }

  static MethodMap launchEntryOf(const QString& path);
  // The link as it arrived; the application checks it.
  static MethodMap linkEntryOf(const QString& link);
  // Where the user's placement is kept: the platform's per-user configuration folder.
  static QString defaultPlacementFile();
  static inline const QString kChannel = QStringLiteral("qen/launch");
  // Logical pixels; Qt scales them to the monitor's DPI. The origin is the
  // outer frame's, and only Windows uses it: elsewhere the window manager
  // places a new window.
  static constexpr QPoint kOrigin{10, 10};
  static constexpr QSize kSize{1280, 800};

 protected:
  void closeEvent(QCloseEvent* event) override;

#ifdef _WIN32
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
  void showEvent(QShowEvent* event) override;
#endif

 private:
  void restorePlacement();
  void savePlacement() const;

  QString placementFile_;
  HostMessenger* messenger_ = nullptr;
  MethodList pending_;
};
