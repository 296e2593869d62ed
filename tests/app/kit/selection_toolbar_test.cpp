// The text selection menus: the editors' own items unchanged, the contrast
// menu's colours and its late fade-in (closed to pointers for 160 ms), the
// builder shown on a context-menu request, and the read-only selection area
// reporting its selection.
#include "kit/selection_toolbar.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include "theme/app_theme.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::hex;

// Separators become "|" so that comparing two lists also checks where the groups are divided, and
// not just the names and order of the items.
QStringList actionTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
  return texts;
}

class SelectionToolbarTest : public ::testing::Test {
 protected:
  SelectionToolbarTest() {
    ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::standardDark));
    editor->setGeometry(10, 10, 300, 100);
    editor->setPlainText(QStringLiteral("Milk and honey"));
    editor->show();
    env.settle();
  }
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(400, 300)};
  // Declared after window because its initializer calls window.widget(), and members are
  // initialized in declaration order. The parent widget owns the editor, so the fixture does not
  // delete it.
  QPlainTextEdit* editor = new QPlainTextEdit(window.widget());
};

TEST_F(SelectionToolbarTest, BothMenusCarryTheEditorsOwnItemsUnchanged) {
  // Qt leaves deleting a standard context menu to the caller, hence the unique_ptr. This one is
  // the reference that the two built menus are compared with.
  std::unique_ptr<QMenu> own(editor->createStandardContextMenu());
  std::unique_ptr<QMenu> system(selection_toolbar::systemTextMenu(window.widget(), editor));
  std::unique_ptr<QMenu> contrast(
      selection_toolbar::contrastSelectionToolbar(window.widget(), editor, Qt::white));
  // Without this check, three empty menus would compare equal and the test would pass with nothing
  // to show.
  ASSERT_FALSE(actionTexts(own.get()).isEmpty());
  EXPECT_EQ(actionTexts(system.get()), actionTexts(own.get()));
  EXPECT_EQ(actionTexts(contrast.get()), actionTexts(own.get()));
  // QLineEdit has its own createStandardContextMenu, unrelated to the one in QPlainTextEdit, so
  // systemTextMenu has to handle both kinds of editor.
  auto* line = new QLineEdit(window.widget());
  std::unique_ptr<QMenu> lineOwn(line->createStandardContextMenu());
  std::unique_ptr<QMenu> lineSystem(selection_toolbar::systemTextMenu(window.widget(), line));
  EXPECT_EQ(actionTexts(lineSystem.get()), actionTexts(lineOwn.get()));

  const auto chrome = selection_toolbar::contrastChrome(window.widget(), Qt::white);
  EXPECT_EQ(hex(contrast->palette().color(QPalette::Window)), hex(chrome.surface));
  EXPECT_EQ(hex(contrast->palette().color(QPalette::WindowText)), hex(QColor(Qt::white)));
  // The system menu takes its ink from the theme provided on the window, while the contrast menu
  // above uses the white passed in.
  EXPECT_EQ(hex(system->palette().color(QPalette::WindowText)),
            hex(ui::Theme::of(window.widget()).colors.onSurface));
}

TEST_F(SelectionToolbarTest, TheContrastMenuCannotBeTappedBeforeItFadesIn) {
  editor->selectAll();
  QMenu* menu = selection_toolbar::contrastSelectionToolbar(window.widget(), editor, Qt::white);
  menu->popup(QPoint(20, 20));
  env.pump(16);
  ASSERT_TRUE(menu->isVisible());
  EXPECT_EQ(menu->windowOpacity(), 0);
  QAction* selectAll = nullptr;
  for (QAction* a : menu->actions())
    if (a->objectName() == QStringLiteral("select-all")) selectAll = a;
  ASSERT_NE(selectAll, nullptr);
  int triggered = 0;
  QObject::connect(selectAll, &QAction::triggered, [&] { ++triggered; });
  // Read once the menu is visible, when its items have been laid out. The same point serves both
  // clicks, so the time elapsed is what differs between them.
  const QPoint at = menu->actionGeometry(selectAll).center();

  env.pump(100);
  QTest::mouseClick(menu, Qt::LeftButton, {}, at);
  EXPECT_EQ(triggered, 0) << "at 116 ms the menu is still closed to pointers";
  EXPECT_EQ(menu->windowOpacity(), 0);

  // This brings the time to 176 ms, past the 160 ms delay, where the fade may have begun but must
  // not be complete. Another kFadeMs then reaches beyond its end, so opacity must be exactly 1 and
  // the click gets through.
  env.pump(60);
  const double early = menu->windowOpacity();
  env.pump(selection_toolbar::kFadeMs);
  EXPECT_LT(early, 1);
  EXPECT_EQ(menu->windowOpacity(), 1);
  QTest::mouseClick(menu, Qt::LeftButton, {}, at);
  EXPECT_EQ(triggered, 1);
  delete menu;
}

TEST_F(SelectionToolbarTest, TheBuilderShowsItsMenuOnAContextMenuRequest) {
  int replaced = 0;
  // Installed first only to be replaced: its counter must stay at 0, which shows that setting a
  // builder does not add to the earlier one.
  selection_toolbar::setContextMenuBuilder(editor, [&](QWidget* target) {
    ++replaced;
    return selection_toolbar::systemTextMenu(target, target);
  });
  int built = 0;
  selection_toolbar::setContextMenuBuilder(editor, [&](QWidget* target) {
    ++built;
    return selection_toolbar::systemTextMenu(target, target);
  });
  QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(20, 20), editor->mapToGlobal(QPoint(20, 20)));
  // A text edit is a scroll area and receives its context-menu events through the viewport, so the
  // request is sent there and not to the editor itself.
  QCoreApplication::sendEvent(editor->viewport(), &request);
  env.pump(16);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(replaced, 0) << "the later builder takes the earlier one's place";
  // The builder's menu is not handed back to the test, so it is picked up as the application's
  // active popup.
  QMenu* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(actionTexts(shown),
            actionTexts(std::unique_ptr<QMenu>(editor->createStandardContextMenu()).get()));
  // A popup is active for the whole application, so it is closed here instead of being left open
  // for whatever runs next.
  shown->close();
}

TEST_F(SelectionToolbarTest, TheSelectionAreaReportsEachChangeOfTheSelectedText) {
  auto* label = new QLabel(QStringLiteral("What is the capital of Peru?"));
  auto* area = new SystemSelectionArea(label, window.widget());
  area->setGeometry(10, 150, 380, 40);
  area->show();
  env.settle();
  std::vector<std::optional<QString>> heard;
  area->onSelectionChanged = [&](const std::optional<QString>& text) { heard.push_back(text); };
  // A plain QLabel does not let its text be selected with the mouse, so this flag shows that the
  // area turned selection on.
  EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);

  label->setFocus();
  QTest::keyClick(label, Qt::Key_A, Qt::ControlModifier);
  env.pump(16);
  label->setSelection(0, 4);
  // QLabel has no signal for a selection changed from code. The Shift key leaves the selection
  // alone but gives the area an event after which it can compare the text with what it last
  // reported.
  QTest::keyClick(label, Qt::Key_Shift);
  env.pump(16);
  QTest::keyClick(label, Qt::Key_Shift);  // nothing changed: nothing heard
  env.pump(16);
  // A length of 0 clears the selection, which must be reported as nullopt and not as an empty
  // string.
  label->setSelection(0, 0);
  QTest::keyClick(label, Qt::Key_Shift);
  env.pump(16);
  // Four key clicks yield three reports, as the repeated Shift adds none. The assertion also
  // guards the indexing below.
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0], QStringLiteral("What is the capital of Peru?"));
  EXPECT_EQ(heard[1], QStringLiteral("What"));
  EXPECT_EQ(heard[2], std::nullopt);
}

}  // namespace
