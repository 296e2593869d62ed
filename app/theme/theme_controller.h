// The user's theme choice, stored under qen:theme, and the theme key it
// resolves to: the chosen theme, or for Standard the dark or light one that
// follows the device.
#pragma once

#include <memory>
#include <optional>

#include "base/observable.h"
#include "theme/app_theme.h"

class ThemeController {
 public:
  // Once per process: follows the device's brightness from here on.
  static void init();
  // None is Standard. Any other key than lucid, cyberObsidian and
  // playfulCorporate is ignored.
  static void set(std::optional<AppThemeKey> key);
  // The user's choice; none is Standard. Read from qen:theme on first use.
  static Observable<std::optional<AppThemeKey>>& choice();
  // The resolved key that themed views rebuild on.
  static Observable<AppThemeKey>& notifier();

  static std::optional<AppThemeKey> _loadChoice();
  static AppThemeKey _resolve();
  static void _apply();
  // What the brightness watch reports when the platform's brightness changes.
  static void _deviceChanged(ui::Brightness brightness);
  // The platform's brightness: that of its window palette.
  static ui::Brightness _platformBrightness();

  static void resetForTests();

 private:
  static ui::Brightness device();

  static std::unique_ptr<Observable<std::optional<AppThemeKey>>> _choice;
  static std::unique_ptr<Observable<AppThemeKey>> _notifier;
  static std::optional<ui::Brightness> _device;
  static std::unique_ptr<QObject> _watch;
};
