// The theme controller: the stored choice, the resolved key, its change
// notices, and Standard following the device's light or dark setting (the
// application palette, switched here as the platform would).
#include "theme/theme_controller.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include "platform/kv_io.h"

namespace {

constexpr const char* kKey = "qen:theme";

// Window and text colours are switched together, so that the palette reads as consistently dark or
// light whichever of the two is looked at.
QPalette paletteOf(bool dark) {
  QPalette palette;
  palette.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(0xF0, 0xF0, 0xF0));
  palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
  return palette;
}

class ThemeControllerTest : public ::testing::Test {
 protected:
  // Storage is emptied before the controller is reset, so no earlier choice can be read back, and
  // the device starts out light in every test.
  ThemeControllerTest() {
    KV::resetForTests();
    ThemeController::resetForTests();
    setDevice(false);
  }
  ~ThemeControllerTest() override {
    ThemeController::resetForTests();
    KV::resetForTests();
    // The palette belongs to the whole application and would leak into later tests. It is put back
    // last, when the controller has already been reset.
    QApplication::setPalette(saved_);
  }

  static void setDevice(bool dark) { QApplication::setPalette(paletteOf(dark)); }

  // Counts the change notices of the resolved key.
  int notices = 0;
  // The listener captures the fixture, so the subscription must not outlive it. Each test keeps it
  // in a local, and subscribes after its setup so that only later changes are counted.
  Subscription counting() {
    return ThemeController::notifier().listen([this](const AppThemeKey&) { ++notices; });
  }

 private:
  // The initialiser runs before the constructor's body, so it saves the palette as it was before
  // setDevice() replaced it.
  QPalette saved_ = QApplication::palette();
};

TEST_F(ThemeControllerTest, StoredValueGivesTheChoice) {
  // An empty stored value means that the key is absent, while an empty choice means Standard. The
  // two must not be confused: an absent key gives lucid.
  struct Row {
    std::optional<QString> stored;
    std::optional<AppThemeKey> choice;
    const char* why;
  };
  const Row rows[] = {
      {std::nullopt, AppThemeKey::lucid, "first start"},
      {"standard", std::nullopt, "Standard"},
      {"lucid", AppThemeKey::lucid, "by name"},
      {"cyberObsidian", AppThemeKey::cyberObsidian, "by name"},
      {"playfulCorporate", AppThemeKey::playfulCorporate, "by name"},
      {"CyberObsidian", AppThemeKey::lucid, "letter case differs"},
      {"standardDark", AppThemeKey::lucid, "a resolved key is never a choice"},
      {"2", AppThemeKey::lucid, "never by position"},
      {"", AppThemeKey::lucid, "empty"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // The controller is reset for each row so that it reads the storage afresh instead of keeping
    // the previous row's choice.
    ThemeController::resetForTests();
    if (row.stored)
      KV::set(kKey, *row.stored);
    else
      KV::remove(kKey);
    // The choice is read without calling init(), so reading it must be enough to load the stored
    // value.
    EXPECT_EQ(ThemeController::choice().value(), row.choice);
  }
}

TEST_F(ThemeControllerTest, FirstStartIsGlassySeaWhateverTheDevice) {
  // The device is made dark before init(), to show that an absent choice does not fall back to
  // following it.
  setDevice(true);
  ThemeController::init();
  EXPECT_EQ(ThemeController::notifier().value(), AppThemeKey::lucid);
  EXPECT_EQ(AppThemeKeyMeta::label(ThemeController::notifier().value()), QStringLiteral("Glassy Sea"));
}

TEST_F(ThemeControllerTest, StandardFollowsTheDeviceWithoutARestart) {
  ThemeController::init();
  const Subscription sub = counting();
  // An empty choice selects Standard. The word is what gets stored, while the notifier carries the
  // key resolved for the current device, so one call gives one notice.
  ThemeController::set(std::nullopt);
  EXPECT_EQ(KV::get(kKey), QStringLiteral("standard"));
  EXPECT_EQ(ThemeController::choice().value(), std::nullopt);
  EXPECT_EQ(ThemeController::notifier().value(), AppThemeKey::standardLight);
  EXPECT_EQ(notices, 1);

  setDevice(true);
  // The new key is checked directly after the palette change: the controller has to follow it
  // without a further call from the test.
  EXPECT_EQ(ThemeController::notifier().value(), AppThemeKey::standardDark);
  EXPECT_EQ(notices, 2);
  setDevice(true);  // the same brightness again: no notice
  EXPECT_EQ(notices, 2);
  setDevice(false);
  EXPECT_EQ(ThemeController::notifier().value(), AppThemeKey::standardLight);
  EXPECT_EQ(notices, 3);
}

TEST_F(ThemeControllerTest, AChosenThemeIgnoresTheDevice) {
  ThemeController::init();
  const Subscription sub = counting();
  ThemeController::set(AppThemeKey::cyberObsidian);
  EXPECT_EQ(KV::get(kKey), QStringLiteral("cyberObsidian"));
  EXPECT_EQ(ThemeController::notifier().value(), AppThemeKey::cyberObsidian);
  EXPECT_EQ(notices, 1);
  // Going dark would change the resolved key under Standard. With a named theme, neither the key
  // nor the notice count may move.
  setDevice(true);
  EXPECT_EQ(ThemeController::notifier().value(), AppThemeKey::cyberObsidian);
  EXPECT_EQ(notices, 1);
  ThemeController::set(AppThemeKey::cyberObsidian);  // unchanged: no notice
  EXPECT_EQ(notices, 1);
}

TEST_F(ThemeControllerTest, ResolvedKeysCannotBeChosen) {
  ThemeController::init();
  ThemeController::set(AppThemeKey::playfulCorporate);
  // Both listeners are added after the valid choice is made, so their counts start at zero and any
  // notice must come from the refused keys.
  const Subscription sub = counting();
  int choiceNotices = 0;
  const Subscription choiceSub = ThemeController::choice().listen([&](const auto&) { ++choiceNotices; });
  for (const AppThemeKey key : {AppThemeKey::standardDark, AppThemeKey::standardLight}) {
    // A refused key leaves all three places as they were: the storage, the choice and the resolved
    // key.
    ThemeController::set(key);
    EXPECT_EQ(KV::get(kKey), QStringLiteral("playfulCorporate"));
    EXPECT_EQ(ThemeController::choice().value(), AppThemeKey::playfulCorporate);
    EXPECT_EQ(ThemeController::notifier().value(), AppThemeKey::playfulCorporate);
  }
  EXPECT_EQ(notices, 0);
  EXPECT_EQ(choiceNotices, 0);
}

TEST_F(ThemeControllerTest, TheChoiceOutlivesARestart) {
  ThemeController::init();
  ThemeController::set(std::nullopt);
  ThemeController::resetForTests();  // a new process with the same settings
  // Standard was chosen on a light device and is loaded on a dark one. The result is standardDark,
  // which shows that the stored value is the choice and not the key it resolved to.
  setDevice(true);
  ThemeController::init();
  EXPECT_EQ(ThemeController::choice().value(), std::nullopt);
  EXPECT_EQ(ThemeController::notifier().value(), AppThemeKey::standardDark);

  ThemeController::set(AppThemeKey::playfulCorporate);
  ThemeController::resetForTests();
  // init() is not called after this reset, so the notifier too must load the stored choice when it
  // is first read.
  EXPECT_EQ(ThemeController::notifier().value(), AppThemeKey::playfulCorporate);
}

TEST_F(ThemeControllerTest, InitRunsOnce) {
  ThemeController::init();
  ThemeController::set(std::nullopt);
  ThemeController::init();  // does not install a second watch
  const Subscription sub = counting();
  setDevice(true);
  // One palette change must give one notice, although init() was called twice.
  EXPECT_EQ(notices, 1);
}

}  // namespace
