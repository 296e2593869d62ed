// The note's bottom bar on its own in a window on the offscreen platform: its
// chips and list buttons call their actions through real clicks, and with the
// text tools open the chips give way as the room runs out.
#include <gtest/gtest.h>
#include <QStringList>
#include <memory>

#include "editor/text_editor.h"
#include "screens/note/note_bottom_bar.h"
#include "screens/panes/hscroll_hint.h"
#include "text/controllers/styled_text_controller.h"
#include "theme/app_theme.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/theme.h"

namespace {

// Shows the note's bottom bar at a chosen width and checks what its buttons call, what it is drawn
// on and which chips stay visible. The action callbacks append a word to one shared list, which
// the click test compares as a whole, so order and extra calls count. After a change to the tools
// or the recording state, arrange() and a pump come before geometry or pixels are read.
class NoteBottomBarTest : public ::testing::Test {
 protected:
  void show(int width, std::optional<AppThemeKey> theme = std::nullopt) {
    NoteBarActions actions;
    actions.controller = &ctrl;
    actions.focus = focus;
    actions.recording = [this] { return recording; };
    actions.onToggleTools = [this] { calls << QStringLiteral("tools"); };
    actions.onSettings = [this] { calls << QStringLiteral("settings"); };
    actions.onAttachments = [this] { calls << QStringLiteral("attachments"); };
    actions.onPrefix = [this](const QString& prefix) { calls << QStringLiteral("prefix ") + prefix; };
    actions.onHeading = [this](std::optional<QString> size) {
      calls << QStringLiteral("heading ") + size.value_or(QStringLiteral("none"));
    };
    actions.onChanged = [this] { calls << QStringLiteral("changed"); };
    actions.onPanel = [this] { calls << QStringLiteral("panel"); };
    auto* host = new QWidget;
    // Provided before the bar is created, so the bar is built under this theme.
    if (theme) ui::Theme::provide(host, AppTheme::data(*theme));
    // On a second show() the new window is built first and then replaces the old one, which takes
    // the earlier bar with it; a bar pointer kept from before is no longer valid.
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(width, 200), host);
    bar = new NoteBottomBar(std::move(actions), host);
    bar->setGeometry(0, 200 - int(NoteBottomBar::kHeight), width, int(NoteBottomBar::kHeight));
    bar->show();
    env.pump(20);
  }
  void click(QWidget* w) {
    window->click(w->mapTo(window->widget(), QRectF(w->rect()).center()));
    env.pump(20);
  }

  ui::test_kit::UiEnvironment env;
  StyledTextController ctrl;
  std::shared_ptr<EditorHandle> focus = std::make_shared<EditorHandle>();
  bool recording = false;
  QStringList calls;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  NoteBottomBar* bar = nullptr;  // owned by the window
};

TEST_F(NoteBottomBarTest, ChipsAndListButtonsCallTheirActions) {
  show(900);
  click(bar->toolsChip());
  click(bar->settingsChip());
  click(bar->attachChip());
  EXPECT_EQ(calls, (QStringList{"tools", "settings", "attachments"}));
  EXPECT_FALSE(bar->toolbar()->isVisibleTo(bar)) << "the tools start closed";

  calls.clear();
  bar->setToolsOpen(true);
  env.pump(NoteBottomBar::kResizeMs + 50);
  EXPECT_EQ(bar->toolsChip()->toolTip(), QStringLiteral("Hide text tools"));
  EXPECT_TRUE(bar->toolsChip()->isActive());
  for (const char* tooltip : {"Bulleted list", "Numbered list"}) {
    FormatToolButton* b = bar->toolbar()->control(QString::fromUtf8(tooltip));
    ASSERT_NE(b, nullptr) << tooltip;
    bar->strip()->scrollView()->jumpTo(b->x());
    env.pump(20);
    click(b);
  }
  EXPECT_EQ(calls, (QStringList{"prefix - ", "prefix 1. "}));

  bar->setToolsOpen(false);
  EXPECT_EQ(bar->toolsChip()->toolTip(), QStringLiteral("Text tools"));
  env.pump(NoteBottomBar::kResizeMs + 50);
  EXPECT_FALSE(bar->toolbar()->isVisibleTo(bar));
}

// The format toolbar lies on the bar's own ground in every theme: its sideways strip fills nothing behind
// the tools, so light icons of a dark theme never stand on the platform's light window grey.
TEST_F(NoteBottomBarTest, TheTextToolsStandOnTheBarsGround) {
  for (const AppThemeKey key : {AppThemeKey::standardDark, AppThemeKey::standardLight}) {
    SCOPED_TRACE(AppThemeKeyMeta::name(key).toStdString());
    show(900, key);
    bar->setToolsOpen(true);
    env.pump(NoteBottomBar::kResizeMs + 50);
    const QImage shot = window->grab().convertToFormat(QImage::Format_ARGB32);
    const QColor ground = ui::Theme::of(bar).colors.surfaceContainer;
    // The far end of the strip, past the last of the tools.
    const QPoint end = bar->mapTo(
        window->widget(), QPoint(bar->fillBox()->geometry().right() - 4, int(NoteBottomBar::kHeight) / 2));
    EXPECT_EQ(ui::test_kit::hex(shot.pixelColor(end)), ui::test_kit::hex(ground));
  }
}

TEST_F(NoteBottomBarTest, WithTheToolsOpenTheSettingsChipGivesWayFirstAndARecordingKeepsTheAttachmentsChip) {
  struct Case {
    const char* why;
    int width;
    bool toolsOpen;
    bool recording;
    bool settingsShown;
    bool attachShown;
    int attachWidth;
  };
  // With the tools open and no recording, 500 px holds both chips, 420 only the settings chip and
  // 300 neither. A recording at 300 brings back the attachments chip, 72 px wide instead of 40,
  // and leaves the settings chip hidden.
  const Case cases[] = {
      {"tools closed, narrow", 300, false, false, true, true, 40},
      {"tools open, room for both", 500, true, false, true, true, 40},
      {"tools open, room for the settings chip only", 420, true, false, true, false, 40},
      {"tools open, narrow", 300, true, false, false, false, 40},
      {"tools open, narrow, recording", 300, true, true, false, true, 72},
      {"tools closed, recording", 500, false, true, true, true, 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    recording = c.recording;
    show(c.width);
    bar->setToolsOpen(c.toolsOpen);
    bar->syncRecording();
    bar->arrange();
    env.pump(20);
    EXPECT_EQ(bar->settingsChip()->isVisible(), c.settingsShown);
    EXPECT_EQ(bar->attachChip()->isVisible(), c.attachShown);
    // Width and place are compared only for a visible chip; the 40 in rows that hide it has no
    // effect.
    if (c.attachShown) {
      EXPECT_EQ(bar->attachChip()->width(), c.attachWidth);
      EXPECT_LE(bar->attachChip()->geometry().right(), c.width);
      if (c.settingsShown) {
        EXPECT_LE(bar->attachChip()->geometry().right(), bar->settingsChip()->geometry().left());
      }
    }
    // Checked for hidden chips too: the tooltip follows the recording, not the chip's visibility.
    EXPECT_EQ(bar->attachChip()->toolTip(),
              c.recording ? QStringLiteral("Recording — show controls") : QStringLiteral("Attachments"));
  }
}

// The strip grows from the bar's left end with an ease-out curve, clipped, and shrinks back to the empty
// box of closed tools, which then shows nothing; the tools inside keep their own size meanwhile.
TEST_F(NoteBottomBarTest, OpeningAndClosingTheToolsChangesTheStripsSizeOverTime) {
  show(900);
  const QRect closed = bar->fillBox()->geometry();
  bar->setToolsOpen(true);
  EXPECT_TRUE(bar->toolbar()->isVisibleTo(bar)) << "shown as the opening begins";
  env.pump(NoteBottomBar::kResizeMs + 50);
  const QRect open = bar->fillBox()->geometry();
  ASSERT_GT(open.width(), 200);
  EXPECT_EQ(open.height(), int(NoteBottomBar::kHeight));
  EXPECT_EQ(open.left(), closed.left());

  bar->setToolsOpen(false);
  env.pump(NoteBottomBar::kResizeMs / 2 - 10);
  bar->setToolsOpen(false);  // the same again restarts nothing
  env.pump(10);
  const QRect half = bar->fillBox()->geometry();
  EXPECT_EQ(half.left(), open.left()) << "anchored at its left end";
  EXPECT_LT(half.width(), open.width() / 2) << "past the middle at half time, eased out";
  EXPECT_GT(half.width(), 0);
  EXPECT_LT(half.height(), int(NoteBottomBar::kHeight));
  EXPECT_GT(half.height(), int(NoteBottomBar::kClosedHeight));
  EXPECT_NEAR(half.center().y(), open.center().y(), 1) << "centred on the bar";
  EXPECT_EQ(bar->strip()->width(), open.width()) << "clipped, not squeezed";
  EXPECT_TRUE(bar->toolbar()->isVisibleTo(bar));
  env.pump(NoteBottomBar::kResizeMs / 2 + 50);
  EXPECT_EQ(bar->fillBox()->width(), 0);
  EXPECT_FALSE(bar->toolbar()->isVisibleTo(bar));
}

// A bar too narrow for every tool shows that more lie to the right until the strip is scrolled to its end.
TEST_F(NoteBottomBarTest, ANarrowBarHintsAtTheToolsBeyondItsRightEnd) {
  for (const int width : {900, 360}) {
    SCOPED_TRACE(width);
    show(width);
    bar->setToolsOpen(true);
    env.pump(NoteBottomBar::kResizeMs + 50);
    const bool overflows = bar->toolbar()->width() > bar->strip()->width();
    EXPECT_EQ(overflows, width == 360);
    EXPECT_EQ(bar->strip()->more(), overflows);
    EXPECT_EQ(bar->strip()->chevron()->isVisible(), overflows);
    if (!overflows) continue;
    bar->strip()->scrollView()->jumpTo(bar->strip()->scrollView()->metrics().maxExtent);
    env.pump(20);
    EXPECT_FALSE(bar->strip()->more());
    EXPECT_FALSE(bar->strip()->chevron()->isVisible());
  }
}

}  // namespace
