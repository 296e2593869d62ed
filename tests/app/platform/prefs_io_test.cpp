/*
 * Checks Prefs, whose observables take their first value from the settings store and whose setters
 * write back to it, and the helpers in prefs_io. A value is loaded when its accessor is first
 * called after resetForTests(), so the table tests reset, then write the key, then call the
 * accessor. The store itself has to be initialised before any of this, which the fixture does.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "kv_test_support.h"
#include "platform/file_io.h"
#include "platform/kv_io.h"
#include "platform/prefs_io.h"
#include "service_test.h"
#include "task_outcome.h"

namespace {

class PrefsTest : public ServiceTest {
 protected:
  // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a constructor.
  PrefsTest() { EXPECT_TRUE(watch(KV::init())->succeeded()); }
};

TEST_F(PrefsTest, InitialValuesFromTheSettingsStore) {
  struct Row {
    const char* key;
    std::optional<QString> stored;
    // The accessor and not the observable itself, so that building the table loads nothing before
    // the row's key is written.
    Observable<bool>& (*value)();
    bool expected;
  };
  const Row rows[] = {
      {"qen:is24Hour", std::nullopt, Prefs::is24Hour, false},
      {"qen:is24Hour", "1", Prefs::is24Hour, true},
      {"qen:is24Hour", "true", Prefs::is24Hour, false},  // only "1" is true
      {"qen:clockWheel", std::nullopt, Prefs::clockWheel, true},
      {"qen:clockWheel", "0", Prefs::clockWheel, false},
      {"qen:clockWheel", "", Prefs::clockWheel, false},  // present, not "1"
      {"qen:seenDemo", std::nullopt, Prefs::seenDemo, false},
      {"qen:seenDemo", "1", Prefs::seenDemo, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " = " + row.stored.value_or("(absent)").toStdString());
    Prefs::resetForTests();
    // An absent key and an empty one differ: clockWheel falls back to true when absent but reads
    // "" as false.
    if (row.stored)
      KV::set(row.key, *row.stored);
    else
      KV::remove(row.key);
    EXPECT_EQ(row.value().value(), row.expected);
  }
}

TEST_F(PrefsTest, TextZoomLoadsUnclampedAndStoresClamped) {
  // A stored 2.5 is kept although a setter would cut it to 1.4. Text that is no number, and "inf",
  // fall back to 1.0.
  const std::pair<std::optional<QString>, double> loads[] = {
      {std::nullopt, 1.0}, {"2.5", 2.5}, {"1.2", 1.2}, {"big", 1.0}, {"inf", 1.0}};
  for (const auto& [stored, expected] : loads) {
    Prefs::resetForTests();
    if (stored)
      KV::set("qen:textZoom", *stored);
    else
      KV::remove("qen:textZoom");
    EXPECT_EQ(Prefs::textZoom().value(), expected) << stored.value_or("(absent)").toStdString();
  }
  // Setting limits the zoom to 0.8 through 1.4, and a whole number keeps its decimal: 1.0 is
  // stored as "1.0".
  const std::pair<double, const char*> saves[] = {{2.0, "1.4"}, {0.5, "0.8"}, {1.0, "1.0"}, {1.15, "1.15"}};
  for (const auto& [zoom, stored] : saves) {
    Prefs::setTextZoom(zoom);
    EXPECT_EQ(KV::get("qen:textZoom"), stored) << zoom;
    // The observable takes the limited value as well, so it matches what the next start would
    // load.
    EXPECT_EQ(Prefs::textZoom().value(), QString(stored).toDouble());
  }
  EXPECT_EQ(KV::get("qen:zoomBase"), std::nullopt);  // no phone reset on the desktop
}

TEST_F(PrefsTest, SettersNotifyOnChangeOnlyAndStore) {
  int heard = 0;
  auto subscription = Prefs::is24Hour().listen([&](bool) { ++heard; });
  Prefs::setIs24Hour(true);
  Prefs::setIs24Hour(true);
  // Listening does not call back with the current value, and setting true a second time is silent,
  // which leaves one call.
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(KV::get("qen:is24Hour"), "1");
  Prefs::setIs24Hour(false);
  EXPECT_EQ(KV::get("qen:is24Hour"), "0");
  Prefs::setClockWheel(false);
  EXPECT_EQ(KV::get("qen:clockWheel"), "0");
  Prefs::setSeenDemo();
  EXPECT_TRUE(Prefs::seenDemo().value());
  EXPECT_EQ(KV::get("qen:seenDemo"), "1");
  EXPECT_TRUE(Prefs::nativeText());
}

TEST_F(PrefsTest, WallpaperIsStoredAndRemoved) {
  // Written before the first bgImage() call, which is what loads it.
  KV::set("qen:bgImage", "data:image/png;base64,AA==");
  EXPECT_EQ(Prefs::bgImage().value(), "data:image/png;base64,AA==");
  // The prefix takes the whole text past KV::kLongValue, so this covers a long value, which must
  // come back uncut.
  const QString longUrl = "data:image/jpeg;base64," + QString(KV::kLongValue, u'A');
  Prefs::setBgImage(longUrl);
  EXPECT_EQ(KV::get("qen:bgImage"), longUrl);
  // Clearing removes the key instead of storing an empty text.
  Prefs::setBgImage(std::nullopt);
  EXPECT_EQ(Prefs::bgImage().value(), std::nullopt);
  EXPECT_EQ(KV::get("qen:bgImage"), std::nullopt);
}

TEST_F(PrefsTest, DesktopPlatformValues) {
  EXPECT_FALSE(prefs_io::isTouchScreen());
  EXPECT_FALSE(prefs_io::isPhoneScreen());
  EXPECT_EQ(prefs_io::platformTextBase(), 1.0);
  EXPECT_EQ(prefs_io::_shortestSide(), 0);  // no window in this test
}

TEST_F(PrefsTest, PickedFilesBecomeDataUrlsByExtension) {
  const std::pair<const char*, const char*> rows[] = {
      {"a.PNG", "image/png"}, {"b.jpg", "image/jpeg"}, {"c.JpEg", "image/jpeg"}, {"d.webp", "image/webp"},
      {"e.gif", "image/gif"}, {"f.bmp", "image/jpeg"}, {"noext", "image/jpeg"},
  };
  // Every file gets the same PNG-like bytes, so the type can only come from the name: case is
  // ignored, and ".bmp" or no extension gives JPEG.
  for (const auto& [name, mime] : rows) {
    const QString path = dirs.root() + "/" + name;
    // The size is passed because the content holds a zero byte, at which a plain C string would
    // end. Six bytes make eight base64 characters with no padding.
    writeBytes(path, QByteArray("\x89PNG\x00\xff", 6));
    EXPECT_EQ(prefs_io::_dataUrlOfFile(path), QString("data:") + mime + ";base64,iVBORwD/") << name;
  }
  EXPECT_THROW(prefs_io::_dataUrlOfFile(dirs.root() + "/missing.png"), IoError);
  auto same = watch(prefs_io::downscaleImageDataUrl("data:image/gif;base64,R0"));
  EXPECT_EQ(same->value, "data:image/gif;base64,R0");
}

}  // namespace
