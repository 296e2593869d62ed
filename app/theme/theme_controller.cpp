/*
 * Folds two inputs, the user's stored choice and the platform's brightness, into the one key that
 * notifier() carries. Both set() and a palette change end in _apply(), which resolves the key
 * afresh. The shared state is static and made on first use, so the accessors work before init(),
 * but brightness changes are followed only after it.
 */
#include "theme/theme_controller.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include "base/service_resets.h"
#include "platform/kv_io.h"

namespace {

const QString kThemeKey = QStringLiteral("qen:theme");
const QString kStandard = QStringLiteral("standard");

// Reports every change of the application palette, where the platform's
// light or dark setting shows.
class BrightnessWatch : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A filter on the application object sees the events of other objects too, hence the test of
    // the receiver.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
      ThemeController::_deviceChanged(ThemeController::_platformBrightness());
    return false;
  }
};

// The two standard keys are results of _resolve(), not choices, so set() drops them.
bool choosable(AppThemeKey key) {
  return key == AppThemeKey::lucid || key == AppThemeKey::cyberObsidian ||
         key == AppThemeKey::playfulCorporate;
}

}  // namespace

std::unique_ptr<Observable<std::optional<AppThemeKey>>> ThemeController::_choice;
std::unique_ptr<Observable<AppThemeKey>> ThemeController::_notifier;
std::optional<ui::Brightness> ThemeController::_device;
std::unique_ptr<QObject> ThemeController::_watch;

void ThemeController::init() {
  if (_watch) return;
  _watch = std::make_unique<BrightnessWatch>();
  if (qApp) qApp->installEventFilter(_watch.get());
  // Read afresh, since device() may have cached an older brightness before the watch was in place.
  _device = _platformBrightness();
  _apply();
}

void ThemeController::set(std::optional<AppThemeKey> key) {
  if (key && !choosable(*key)) return;
  choice().set(key);
  // Standard is stored as a word of its own, because a missing entry loads as lucid.
  KV::set(kThemeKey, key ? AppThemeKeyMeta::name(*key) : kStandard);
  _apply();
}

Observable<std::optional<AppThemeKey>>& ThemeController::choice() {
  if (!_choice) _choice = std::make_unique<Observable<std::optional<AppThemeKey>>>(_loadChoice());
  return *_choice;
}

Observable<AppThemeKey>& ThemeController::notifier() {
  if (!_notifier) _notifier = std::make_unique<Observable<AppThemeKey>>(_resolve());
  return *_notifier;
}

std::optional<AppThemeKey> ThemeController::_loadChoice() {
  const QString stored = KV::get(kThemeKey).value_or(QString());
  if (stored == kStandard) return std::nullopt;
  for (AppThemeKey key : {AppThemeKey::cyberObsidian, AppThemeKey::playfulCorporate})
    if (stored == AppThemeKeyMeta::name(key)) return key;
  // Reached for a stored lucid, for nothing stored and for an unknown name alike.
  return AppThemeKey::lucid;
}

AppThemeKey ThemeController::_resolve() {
  if (const auto chosen = choice().value()) return *chosen;
  return device() == ui::Brightness::dark ? AppThemeKey::standardDark : AppThemeKey::standardLight;
}

void ThemeController::_apply() { notifier().set(_resolve()); }

void ThemeController::_deviceChanged(ui::Brightness brightness) {
  if (device() == brightness) return;
  // Kept even while a chosen theme hides it, so a later switch to Standard resolves to the current
  // brightness.
  _device = brightness;
  _apply();
}

ui::Brightness ThemeController::_platformBrightness() {
  if (!qApp) return ui::Brightness::light;
  const QPalette palette = QGuiApplication::palette();
  return AppTheme::isLightTile(palette.color(QPalette::Window)) ? ui::Brightness::light
                                                                : ui::Brightness::dark;
}

ui::Brightness ThemeController::device() {
  if (!_device) _device = _platformBrightness();
  return *_device;
}

void ThemeController::resetForTests() {
  // The filter is taken off before its object is destroyed. References handed out earlier by
  // choice() or notifier() are invalid after this.
  if (_watch && qApp) qApp->removeEventFilter(_watch.get());
  _watch.reset();
  _choice.reset();
  _notifier.reset();
  _device.reset();
}

namespace {
[[maybe_unused]] const bool joinedThemeControllerResets =
    ServiceResets::join("ThemeController", &ThemeController::resetForTests);
}  // namespace
