// The pin and locate buttons of an attachments panel row, clicked in a window
// on the offscreen platform: a pinned item with a locate action gets both side
// by side, anything else the pin alone, each calling its own action.
#include <gtest/gtest.h>
#include <QStringList>
#include <memory>

#include "editor/format_toolbar.h"
#include "screens/note/note_pin_buttons.h"
#include "screens/panes/attachments/attachment_controls.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// Each test passes one widget from locateButton to show, which puts it in a window and pumps
// events, then sends clicks through that window. The callbacks made by record append their names
// to calls, so one list shows which action ran and in what order.
class NotePinButtonsTest : public ::testing::Test {
 protected:
  QWidget* show(QWidget* buttons) {
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(200, 100), buttons);
    env.pump(20);
    return buttons;
  }
  void click(QWidget* w) {
    // Clicks go to window coordinates, so w must already be inside the window from the latest
    // show.
    window->click(w->mapTo(window->widget(), QRectF(w->rect()).center()));
    env.pump(20);
  }
  std::function<void()> record(const char* what) {
    // Only the pointer is captured, so what must outlive the callback; string literals do.
    return [this, what] { calls << QString::fromUtf8(what); };
  }

  // Declared before window, so it is destroyed after it.
  ui::test_kit::UiEnvironment env;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  QStringList calls;
};

TEST_F(NotePinButtonsTest, APinnedItemWithALocateActionGetsBothButtons) {
  QWidget* row = show(note_pin_buttons::locateButton(QStringLiteral("Unpin from the text"), true,
                                                     record("toggle"), record("locate")));
  const QList<FormatToolButton*> buttons = ui::test_kit::childrenOfType<FormatToolButton>(row);
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(row->sizeHint(), QSize(80, 40));
  // Left and right are told apart by x, since the order in which the children are found need not
  // match the layout.
  FormatToolButton* locate = buttons[0]->x() < buttons[1]->x() ? buttons[0] : buttons[1];
  FormatToolButton* pin = locate == buttons[0] ? buttons[1] : buttons[0];
  EXPECT_EQ(locate->toolTip(), attachments_window::kLocateTooltip);
  EXPECT_EQ(pin->toolTip(), QStringLiteral("Unpin from the text"));
  EXPECT_TRUE(pin->isActive());
  click(locate);
  click(pin);
  // Swapped callbacks would give toggle, then locate.
  EXPECT_EQ(calls, (QStringList{"locate", "toggle"}));
}

TEST_F(NotePinButtonsTest, OtherwiseThePinAloneShowsWhetherItIsPinned) {
  struct Case {
    const char* why;
    bool pinned;
    bool withLocate;
  };
  const Case cases[] = {
      {"not pinned, with a locate action", false, true},
      {"pinned, without a locate action", true, false},
      {"not pinned, nothing to locate", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // calls is shared by the cases; uncleared, the second would end with two toggles.
    calls.clear();
    // A row holding both buttons would fail this cast and give null. An empty function stands for
    // no locate action.
    auto* pin = dynamic_cast<FormatToolButton*>(
        show(note_pin_buttons::locateButton(QStringLiteral("Pin here"), c.pinned, record("toggle"),
                                            c.withLocate ? record("locate") : std::function<void()>())));
    ASSERT_NE(pin, nullptr) << "one button, not a row";
    EXPECT_EQ(pin->isActive(), c.pinned);
    EXPECT_EQ(pin->toolTip(), QStringLiteral("Pin here"));
    click(pin);
    EXPECT_EQ(calls, QStringList{"toggle"});
  }
}

}  // namespace
