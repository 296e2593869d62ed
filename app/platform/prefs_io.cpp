/*
 * Keeps display preferences in observables that are filled from the settings store on first use. A
 * setter updates the observable first and then writes the same value under its key. The phone test
 * feeds both the text base and the one-time zoom reset, and its answer is cached like the
 * observables. Both caches join the service resets, so that a test can start again from the store.
 */
#include "platform/prefs_io.h"

#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <algorithm>
#include <cmath>

#include "base/service_resets.h"
#include "base/stored_json.h"
#include "platform/file_io.h"
#include "platform/kv_io.h"

namespace {

const QString kTextZoom = QStringLiteral("qen:textZoom");
const QString kIs24Hour = QStringLiteral("qen:is24Hour");
const QString kClockWheel = QStringLiteral("qen:clockWheel");
const QString kBgImage = QStringLiteral("qen:bgImage");
const QString kSeenDemo = QStringLiteral("qen:seenDemo");
const QString kZoomBase = QStringLiteral("qen:zoomBase");
// The value of qen:zoomBase once the one-time phone reset of the zoom ran.
const QString kZoomBaseDone = QStringLiteral("3");

constexpr double kPhoneShortestSide = 600;
constexpr double kPhoneTextBase = 1.075;

// The counterpart of _loadBool, which takes "1" as true and other stored text as false.
QString flagText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// Runs load just when the slot is empty, so later changes made directly in the store are not seen
// until the slot is reset.
template <typename T, typename Load>
Observable<T>& lazy(std::unique_ptr<Observable<T>>& slot, Load load) {
  if (!slot) slot = std::make_unique<Observable<T>>(load());
  return *slot;
}

std::optional<bool> phoneScreen;

}  // namespace

std::unique_ptr<Observable<double>> Prefs::_textZoom;
std::unique_ptr<Observable<bool>> Prefs::_is24Hour;
std::unique_ptr<Observable<bool>> Prefs::_clockWheel;
std::unique_ptr<Observable<std::optional<QString>>> Prefs::_bgImage;
std::unique_ptr<Observable<bool>> Prefs::_seenDemo;

Observable<double>& Prefs::textZoom() { return lazy(_textZoom, _loadZoom); }

Observable<bool>& Prefs::is24Hour() {
  return lazy(_is24Hour, [] { return _loadBool(kIs24Hour, false); });
}

Observable<bool>& Prefs::clockWheel() {
  return lazy(_clockWheel, [] { return _loadBool(kClockWheel, true); });
}

Observable<std::optional<QString>>& Prefs::bgImage() {
  return lazy(_bgImage, [] { return KV::get(kBgImage); });
}

Observable<bool>& Prefs::seenDemo() {
  return lazy(_seenDemo, [] { return _loadBool(kSeenDemo, false); });
}

void Prefs::setTextZoom(double zoom) {
  const double clamped = std::clamp(zoom, kMinZoom, kMaxZoom);
  // Must come before the store is written: the first textZoom() call runs _loadZoom, whose
  // one-time reset could otherwise overwrite the new zoom with "1.0". A zoom of 2.0 is kept and
  // stored as 1.4.
  textZoom().set(clamped);
  KV::set(kTextZoom, stored_json::numberPointZero(clamped));
}

void Prefs::setIs24Hour(bool on) {
  is24Hour().set(on);
  KV::set(kIs24Hour, flagText(on));
}

void Prefs::setClockWheel(bool on) {
  clockWheel().set(on);
  KV::set(kClockWheel, flagText(on));
}

// No value removes the key, so the next load finds none again.
void Prefs::setBgImage(const std::optional<QString>& dataUrl) {
  bgImage().set(dataUrl);
  if (dataUrl)
    KV::set(kBgImage, *dataUrl);
  else
    KV::remove(kBgImage);
}

void Prefs::setSeenDemo() {
  seenDemo().set(true);
  KV::set(kSeenDemo, QStringLiteral("1"));
}

// On a phone screen whose marker is not yet "3", the stored zoom is dropped for 1.0 and the marker
// is set, so that a zoom chosen later survives the next start.
double Prefs::_loadZoom() {
  const double stored = _loadDouble(kTextZoom, 1.0);
  if (prefs_io::isPhoneScreen() && KV::get(kZoomBase) != kZoomBaseDone) {
    KV::set(kTextZoom, QStringLiteral("1.0"));
    KV::set(kZoomBase, kZoomBaseDone);
    return 1.0;
  }
  return stored;
}

double Prefs::_loadDouble(const QString& key, double fallback) {
  const auto text = KV::get(key);
  bool ok = false;
  const double value = text ? text->toDouble(&ok) : 0;
  return ok && std::isfinite(value) ? value : fallback;
}

// The fallback covers just an absent key: a stored "0" is false even for clockWheel, whose
// fallback is true.
bool Prefs::_loadBool(const QString& key, bool fallback) {
  const auto text = KV::get(key);
  return text ? *text == QStringLiteral("1") : fallback;
}

// Destroys the observables, so references obtained from the accessors before this call must be
// fetched again.
void Prefs::resetForTests() {
  _textZoom.reset();
  _is24Hour.reset();
  _clockWheel.reset();
  _bgImage.reset();
  _seenDemo.reset();
}

namespace prefs_io {

// No touch-first desktop layout is built: pointer and keyboard rule here.
bool isTouchScreen() { return false; }

bool isPhoneScreen() {
  // isTouchScreen is asked first, and while it is false the windows are not looked at. The answer
  // is kept until resetForTests, whatever happens to the window's size.
  if (!phoneScreen) phoneScreen = isTouchScreen() && _shortestSide() < kPhoneShortestSide;
  return *phoneScreen;
}

double platformTextBase() { return isPhoneScreen() ? kPhoneTextBase : 1.0; }

double _shortestSide() {
  // The cast gives null both without an application object and for one that is not a GUI
  // application, where there are no windows to ask.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
  const auto windows = QGuiApplication::topLevelWindows();
  if (windows.isEmpty()) return 0;
  const QWindow* window = windows.first();
  const double ratio = window->devicePixelRatio();
  if (!(ratio > 0)) return 0;
  // Scaling rounds to whole device pixels, so the result can differ slightly from the window's own
  // size: a side of 601 at ratio 1.25 becomes 751 and then 600.8.
  const QSize physical = window->size() * ratio;
  return std::min(physical.width(), physical.height()) / ratio;
}

QCoro::Task<QString> downscaleImageDataUrl(QString dataUrl) { co_return dataUrl; }

// The suffix is the part after the last dot, and the type follows from it alone, not from the
// bytes. An unreadable file throws IoError.
QString _dataUrlOfFile(const QString& path) {
  const auto bytes = file_io::readAll(path);
  if (!bytes) throw IoError(QStringLiteral("cannot read ") + path);
  return QStringLiteral("data:") + _mimeForImageExtension(QFileInfo(path).suffix()) +
         QStringLiteral(";base64,") + QString::fromLatin1(bytes->toBase64());
}

QString _mimeForImageExtension(const QString& extension) {
  const QString lower = extension.toLower();
  if (lower == u"png") return QStringLiteral("image/png");
  if (lower == u"webp") return QStringLiteral("image/webp");
  if (lower == u"gif") return QStringLiteral("image/gif");
  return QStringLiteral("image/jpeg");  // jpg, jpeg, and anything else
}

void resetForTests() { phoneScreen.reset(); }

}  // namespace prefs_io

namespace {
// These constants exist for their initializers, which register the resets during static
// initialization.
[[maybe_unused]] const bool joinedPrefsResets = ServiceResets::join("Prefs", &Prefs::resetForTests);
[[maybe_unused]] const bool joinedPrefsIoResets = ServiceResets::join("prefs_io", &prefs_io::resetForTests);
}  // namespace
