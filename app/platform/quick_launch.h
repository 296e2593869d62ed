#pragma once
// Requests from the host program (files to open) queued for the app shell,
// and the per-account quick-launch settings.
#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

#include "base/observable.h"
#include "platform/method_codec.h"

struct LaunchRequest {
  QString type;  // a request of empty type is dropped
  std::optional<QString> kind;
  std::optional<QString> docId;
  std::optional<QString> path;
  std::optional<QString> name;
  std::optional<QString> error;
  std::optional<qint64> widgetId;
  std::optional<QString> widgetType;
  std::optional<QString> link;  // a share link as it arrived, unchecked

  bool operator==(const LaunchRequest&) const = default;

  // Throws MethodCallError when a key holds a value of the wrong kind.
  static LaunchRequest fromMap(const MethodMap& map);
};

// A sketchpad made from a PDF opened from outside and not yet settled.
struct PdfLimbo {
  QString hash;  // fingerprintHash of the PDF
  QString docId;
  bool operator==(const PdfLimbo&) const = default;
};

class QuickLaunch {
 public:
  // Requests not yet handled, oldest first.
  static Observable<QList<LaunchRequest>> pending;

  // Installs the launch bridge with the queueing handler; once, after the
  // settings store is loaded.
  static void install();
  static std::optional<LaunchRequest> takeNext();

  // Per account, from the current store owner at each access.
  static std::optional<QString> folder();
  static void setFolder(const std::optional<QString>& folderId);
  static std::optional<QString> pdfFolder();
  static std::optional<PdfLimbo> pdfLimbo();
  static void setPdfLimbo(const std::optional<PdfLimbo>& limbo);

  // 32-bit FNV-1a over the UTF-16 code units, as lower-case hex.
  static QString fingerprintHash(const QString& text);

  static void resetForTests();
};
