// Failure toasts in a pane: the pattern's cases, the promotion steps, the
// opt-out content, and the clearance that lifts floating toasts over bars.
#include <gtest/gtest.h>

#include "kit/glass.h"
#include "theme/app_theme.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::Toast;
using ui::ToastAction;
using ui::ToastContent;

// persist is set to false, not left unset: promotion treats the two differently once a toast has
// its own action or close icon.
Toast plain(const QString& text) {
  Toast t;
  t.content = ToastContent::plain(text);
  t.persist = false;
  return t;
}

// Case does not matter ("ERROR"), but a word must stand whole: "unfailing" and "errorless" contain
// failure words and still do not match. The rows are decoded as UTF-8, since the dash and the
// typographic apostrophe take several bytes each.
TEST(CriticalToast, ThePatternMatchesWholeFailureWords) {
  const std::pair<const char*, bool> rows[] = {
      {"Could not accept the invite — try again.", true},
      {"Demo file not saved", true},
      {"Couldn't load backups", true},
      {"Couldn\u2019t load backups", true},  // a typographic apostrophe
      {"Couldnt load backups", true},        // or none
      {"That file could not be read as an image.", true},
      {"Write failed", true},
      {"ERROR while syncing", true},
      {"Access denied", true},
      {"Changes were lost", true},
      {"Can't open", true},
      {"Unable to reach Drive", true},
      {"The note wasn't saved", true},
      {"Link copied", false},
      {"Playback is off while recording — stop the recording to play audio.", false},
      {"An unfailing friend", false},
      {"Two failures", false},  // "failures" is not one of the words
      {"errorless", false},
  };
  for (const auto& [text, critical] : rows)
    EXPECT_EQ(glass::isCriticalToast(QString::fromUtf8(text)), critical) << text;
}

// The fields that must survive get values of their own here, so a promotion that built a new toast
// instead of copying the given one would show. The close icon stays unset because the added
// Dismiss already offers a way to close.
TEST(CriticalToast, APlainCriticalToastPersistsWithDismissAndKeepsTheRest) {
  Toast t = plain(QStringLiteral("Could not accept the invite — try again."));
  t.durationMs = 2000;
  t.margin = QMarginsF(1, 2, 3, 4);
  t.behavior = ui::ToastBehavior::Floating;
  t.key = QStringLiteral("invite");
  const Toast p = glass::promoteCriticalToast(t);
  // An optional is compared with a bool here, so an unset persist fails this check just as false
  // does.
  EXPECT_EQ(p.persist, true);
  ASSERT_TRUE(p.action);
  EXPECT_EQ(p.action->label, QStringLiteral("Dismiss"));
  EXPECT_EQ(p.showCloseIcon, std::nullopt);
  EXPECT_EQ(p.durationMs, 2000);
  EXPECT_EQ(p.margin, t.margin);
  EXPECT_EQ(p.behavior, t.behavior);
  EXPECT_EQ(p.key, t.key);
  EXPECT_EQ(t.persist, false) << "the toast given is never changed";
}

// The fields up to closeIcon describe the toast given, the rest the result expected. A null
// actionAfter means that the result has no action.
struct StepRow {
  const char* name;
  std::optional<bool> persist;
  bool action;
  std::optional<bool> closeIcon;
  bool promoted;
  const char* actionAfter;  // the action label of the result
  std::optional<bool> closeIconAfter;
};

// An unset persist holds promotion back when the toast has an action or a close icon already; an
// explicit true or false does not. A toast with its own action keeps it and gets the close button
// instead of Dismiss.
TEST(CriticalToast, PromotionStepsByPersistActionAndCloseIcon) {
  const StepRow rows[] = {
      {"own action, persist unset: unchanged", std::nullopt, true, std::nullopt, false, "Retry",
       std::nullopt},
      {"own action, persist off: keeps it and gains a close button", false, true, std::nullopt, true, "Retry",
       true},
      {"persist on, nothing else: gains Dismiss", true, false, std::nullopt, true, "Dismiss", std::nullopt},
      {"close icon, persist unset: unchanged", std::nullopt, false, true, false, nullptr, true},
      {"close icon, persist off: gains Dismiss and keeps the icon", false, false, true, true, "Dismiss",
       true},
  };
  for (const StepRow& row : rows) {
    SCOPED_TRACE(row.name);
    Toast t = plain(QStringLiteral("Write failed"));
    t.persist = row.persist;
    if (row.action) t.action = ToastAction{QStringLiteral("Retry"), {}};
    t.showCloseIcon = row.closeIcon;
    const Toast p = glass::promoteCriticalToast(t);
    // Checks that persist was switched on just where a row expects it. With persist off and
    // promoted, both sides are true; with persist already on, both are false, and the check below
    // covers that row.
    EXPECT_EQ(p.persist == true && t.persist != true, row.promoted && t.persist != true);
    if (row.promoted) {
      EXPECT_EQ(p.persist, true);
    }
    if (row.actionAfter) {
      ASSERT_TRUE(p.action);
      EXPECT_EQ(p.action->label, QString::fromLatin1(row.actionAfter));
    } else {
      EXPECT_FALSE(p.action);
    }
    EXPECT_EQ(p.showCloseIcon, row.closeIconAfter);
  }
}

// The toasts built here leave persist unset, so a result of true shows that the text was read and
// matched, and nullopt that the toast was left alone. The failure word of the rich text sits in
// its second child, so the spans must be read and not just the root. The last toast has no failure
// word and keeps its explicit false.
TEST(CriticalToast, OnlyPlainTextIsRead) {
  ui::RichSpan rich;
  rich.children.push_back(ui::RichSpan{ui::RichSpan::Kind::Text, std::nullopt, QStringLiteral("Sync "), {}});
  rich.children.push_back(ui::RichSpan{ui::RichSpan::Kind::Text, std::nullopt, QStringLiteral("ERROR"), {}});
  Toast r;
  r.content = ToastContent::richText(rich);
  EXPECT_EQ(glass::promoteCriticalToast(r).persist, true) << "a rich text's plain text is read";
  Toast row;
  row.content = ToastContent::custom([] { return new QWidget; });
  EXPECT_EQ(glass::promoteCriticalToast(row).persist, std::nullopt) << "a row of views is not read";
  Toast opted;
  opted.content = glass::nonCriticalContent(QStringLiteral("Upload failed"));
  EXPECT_EQ(glass::promoteCriticalToast(opted).persist, std::nullopt) << "NonCriticalToastText opts out";
  EXPECT_EQ(glass::promoteCriticalToast(plain(QStringLiteral("Link copied"))).persist, false);
}

TEST(CriticalToast, APaneMessengerPromotesAndTheClearanceLiftsFloatingToasts) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window(QSize(400, 300));
  ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::standardLight));
  auto* messenger = new AppScaffoldMessenger(window.widget());
  messenger->setGeometry(window.widget()->rect());
  auto* document = new QWidget;
  messenger->setChild(document);
  messenger->show();
  // Set before the toast is shown, and on the document that is then passed to showToast, which
  // ties the toast to this clearance.
  glass::toastClearance(document, 44);
  messenger->showToast(plain(QStringLiteral("Demo file not saved")), document);
  env.settle();
  ASSERT_NE(messenger->current(), nullptr);
  EXPECT_EQ(messenger->current()->persist, true);
  const QRect r = messenger->currentView()->geometry();
  // QRect::bottom() is the last row inside the rectangle, hence the + 1. The gap of 52 is the
  // clearance of 44 plus 8, so in a pane 300 high the toast ends at 248.
  EXPECT_EQ(messenger->height() - (r.bottom() + 1), 52);
  EXPECT_EQ(r.left(), 15);
  EXPECT_EQ(messenger->width() - (r.right() + 1), 15);
  env.pump(10000);
  EXPECT_NE(messenger->current(), nullptr) << "a promoted toast does not close by itself";
  window.grab().save(QStringLiteral("toast-promoted.png"));
}

}  // namespace
