#pragma once
// What the root view tells the whole tree about the window besides the
// theme: the text scale and the 24-hour clock preference. Views read it
// through ui::Scope<AppMedia>.
#include "ui/scope.h"

struct AppMedia {
  double textScale = 1;
  bool alwaysUse24HourFormat = false;
  bool operator==(const AppMedia&) const = default;

  // The value provided nearest above widget, or the default.
  static AppMedia of(const QWidget* widget) { return ui::Scope<AppMedia>::valueOr(widget, AppMedia{}); }
};

namespace app_media {

// The linear text scale: the platform's scale of a 16 px text, by the
// platform's text base and the user's zoom.
inline double textScale(double platformScaledSixteen, double platformTextBase, double textZoom) {
  return platformScaledSixteen / 16 * platformTextBase * textZoom;
}

}  // namespace app_media
