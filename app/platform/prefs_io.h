#pragma once
// The user's display preferences as observable values, each backed by one
// settings key, and the platform facts the text scale depends on.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "base/observable.h"

class Prefs {
 public:
  // Each value is created on its first use from the settings store.
  static Observable<double>& textZoom();
  static Observable<bool>& is24Hour();
  static Observable<bool>& clockWheel();
  static Observable<std::optional<QString>>& bgImage();  // a data URL
  static Observable<bool>& seenDemo();
  // Text fields always use the platform's own text editing.
  static bool nativeText() { return true; }

  // Clamped to 0.8..1.4.
  static void setTextZoom(double zoom);
  static void setIs24Hour(bool on);
  static void setClockWheel(bool on);
  static void setBgImage(const std::optional<QString>& dataUrl);
  static void setSeenDemo();

  static void resetForTests();

  static double _loadZoom();
  static double _loadDouble(const QString& key, double fallback);
  static bool _loadBool(const QString& key, bool fallback);

  static constexpr double kMinZoom = 0.8;
  static constexpr double kMaxZoom = 1.4;

 private:
  static std::unique_ptr<Observable<double>> _textZoom;
  static std::unique_ptr<Observable<bool>> _is24Hour;
  static std::unique_ptr<Observable<bool>> _clockWheel;
  static std::unique_ptr<Observable<std::optional<QString>>> _bgImage;
  static std::unique_ptr<Observable<bool>> _seenDemo;
};

namespace prefs_io {

// Each computed once, on first use.
bool isTouchScreen();
bool isPhoneScreen();
double platformTextBase();
// The first window's shorter side in logical pixels; 0 without a window.
double _shortestSide();

// The data URL to store as wallpaper; on the desktop the same text.
QCoro::Task<QString> downscaleImageDataUrl(QString dataUrl);

// The picker of a wallpaper image is in platform/widgets/image_picker_io.h.
// "data:" + the MIME type of the file's extension + ";base64," + its bytes.
QString _dataUrlOfFile(const QString& path);
QString _mimeForImageExtension(const QString& extension);

void resetForTests();

}  // namespace prefs_io
