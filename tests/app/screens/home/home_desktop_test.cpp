// The home screen with the mouse and keys of a desktop, through the real
// window: a right click opens the tile's menu, a plain drag files a tile into
// a folder, Ctrl+click and Shift+click select, Delete trashes the selection
// after the same question; what they did is read back after the repository is
// reopened from disk.
#include <QtTest/QTest>

#include "home_fixture.h"
#include "program_end.h"
#include "reorderable_grid/reorderable_grid_view.h"
#include "screens/home/doc_tile.h"
#include "screens/home/tile_grid.h"
#include "screens/home/trash_screen.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "ui/popups.h"
#include "ui/text_field.h"

namespace {

class HomeDesktopTest : public HomeTest {
 protected:
  HomeDesktopTest() { startRepo(); }

  DocTile* tile(const QString& id) const { return home()->grid()->tileOf(id); }
  QStringList tileIds() const {
    QStringList ids;
    for (const DocPreview& p : home()->grid()->arranged()) ids.append(p.summary.id);
    return ids;
  }
  void clickWith(const QString& id, Qt::KeyboardModifiers modifiers,
                 Qt::MouseButton button = Qt::LeftButton) {
    ASSERT_TRUE(tile(id)) << id.toStdString();
    QTest::mouseClick(window->handle(), button, modifiers, centre(tile(id)).toPoint());
    run();
  }
  QStringList selected() const { return home()->selection().ids(); }
  // The newest visible text button reading `text`: a row of the open menu.
  ui::Button* menuRow(const QString& text) const {
    ui::Button* found = nullptr;
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* b = dynamic_cast<ui::Button*>(w); b && w->isVisible() && b->text() == text) found = b;
    return found;
  }
  // The repository ends as at a program's end and starts again from its files.
  void reopen() {
    endProgram();
    window.reset();
    run();
    Repo::resetForTests();
    KV::resetForTests();
    ASSERT_TRUE(watch(KV::init())->succeeded());
    open_doc::resetScreensForTests();
    folder_screen::registerScreen();
    startRepo();
    makeShell();
  }
};

TEST_F(HomeDesktopTest, RightClickDragModifiedClicksAndDeleteWorkAndLastAfterAReopen) {
  const QString a = makeDoc("note", "Alpha");
  const QString b = makeDoc("note", "Beta");
  const QString c = makeDoc("note", "Gamma");
  const QString folder = makeDoc("folder", "Box");
  makeShell();
  const QStringList order = tileIds();
  ASSERT_EQ(order.size(), 4);

  // Ctrl+click toggles one tile at a time; a plain click while selecting toggles too.
  clickWith(a, Qt::ControlModifier);
  EXPECT_EQ(selected(), QStringList{a});
  EXPECT_EQ(topPage(), home()) << "a Ctrl+click opens nothing";
  clickWith(c, Qt::ControlModifier);
  EXPECT_EQ(selected(), (QStringList{a, c}));
  clickWith(c, Qt::ControlModifier);
  EXPECT_EQ(selected(), QStringList{a});

  // Shift+click adds every tile from the last one selected to the clicked one.
  const QString last = order.back() == a ? order.front() : order.back();
  clickWith(last, Qt::ShiftModifier);
  const qsizetype from = order.indexOf(a), to = order.indexOf(last);
  QStringList range = order.mid(std::min(from, to), std::abs(to - from) + 1);
  std::sort(range.begin(), range.end());
  QStringList got = selected();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, range);
  home()->setFocus();
  window->key(Qt::Key_Escape);
  run();
  ASSERT_FALSE(home()->selecting());

  // A right click selects the tile alone and opens the selection's actions as a menu.
  clickWith(a, Qt::ControlModifier);
  clickWith(b, Qt::NoModifier, Qt::RightButton);
  EXPECT_EQ(selected(), QStringList{b}) << "a right click outside the selection takes the tile alone";
  EXPECT_EQ(topPage(), home());
  ui::Button* rename = menuRow("Rename");
  ASSERT_TRUE(rename) << "no menu on the right click";
  EXPECT_FALSE(menuRow("Share")) << "what the bar cannot do now is left out";
  EXPECT_TRUE(menuRow("Delete"));
  click(rename);
  pump(400);
  ui::TextField* field = nullptr;
  for (QWidget* w : window->widget()->findChildren<QWidget*>())
    if (auto* f = dynamic_cast<ui::TextField*>(w); f && w->isVisible()) field = f;
  ASSERT_TRUE(field) << "the menu's Rename asks for the name";
  ASSERT_EQ(field->text(), "Beta");
  field->editor()->setFocus();
  field->editor()->selectAll();
  window->type("Beta renamed");
  window->key(Qt::Key_Return);
  run();
  pump(400);
  EXPECT_EQ(value(Repo::docTitle(b)), "Beta renamed");
  home()->setFocus();
  window->key(Qt::Key_Escape);
  run();

  // A plain mouse drag, without a hold, carries a tile onto the folder.
  const QPointF start = centre(tile(a));
  auto mouse = window->mouse();
  mouse.down(start);
  pump(16);
  mouse.moveBy(QPointF(16, 0));
  pump(16);
  ASSERT_TRUE(home()->grid()->grid()->isDragging()) << "the drag starts at once";
  EXPECT_TRUE(home()->grid()->grid()->mouseDrag());
  for (int step = 1; step <= 10; ++step) {
    mouse.moveTo(start + (centre(tile(folder)) - start) * (step / 10.0));
    pump(16);
  }
  pump(600);
  EXPECT_EQ(home()->dropTarget(), std::optional<QString>(folder));
  mouse.up();
  run();
  pump(600);
  EXPECT_EQ(value(Repo::folderChildren(folder)), QStringList{a});
  EXPECT_FALSE(home()->selecting()) << "the drag selected nothing";

  // Delete asks the selection bar's question first: cancelled, nothing goes.
  clickWith(b, Qt::ControlModifier);
  clickWith(c, Qt::ControlModifier);
  ASSERT_EQ(selected(), (QStringList{b, c}));
  home()->setFocus();
  window->key(Qt::Key_Delete);
  run();
  press("Cancel");
  pump(600);
  EXPECT_FALSE(value(Repo::isTrashed(b)));
  EXPECT_EQ(selected(), (QStringList{b, c}));
  home()->setFocus();
  window->key(Qt::Key_Delete);
  run();
  press("Trash");
  pump(600);
  EXPECT_TRUE(value(Repo::isTrashed(b)));
  EXPECT_TRUE(value(Repo::isTrashed(c)));
  EXPECT_FALSE(home()->selecting());

  reopen();
  EXPECT_EQ(tileIds(), QStringList{folder});
  EXPECT_EQ(value(Repo::folderChildren(folder)), QStringList{a});
  EXPECT_TRUE(value(Repo::isTrashed(b)));
  EXPECT_TRUE(value(Repo::isTrashed(c)));
  EXPECT_EQ(value(Repo::docTitle(b)), "Beta renamed");
  EXPECT_FALSE(value(Repo::isTrashed(a)));
}

// A mouse drag let go where it started is no hold: it neither moves nor selects.
TEST_F(HomeDesktopTest, AMouseDragBackToItsStartChangesNothing) {
  const QString a = makeDoc("note", "Alpha");
  makeDoc("note", "Beta");
  makeShell();
  const QStringList order = tileIds();
  const QPointF start = centre(tile(a));
  auto mouse = window->mouse();
  mouse.down(start);
  pump(16);
  mouse.moveBy(QPointF(20, 0));
  pump(16);
  ASSERT_TRUE(home()->grid()->grid()->isDragging());
  mouse.moveTo(start);
  pump(16);
  mouse.up();
  run();
  pump(600);
  EXPECT_EQ(tileIds(), order);
  EXPECT_FALSE(home()->selecting());
  EXPECT_EQ(topPage(), home());
}

// The trash selects as its hint says: a right click starts the selection,
// Ctrl+click adds to it, and neither opens a tile's sheet.
TEST_F(HomeDesktopTest, TheTrashSelectsByRightClickAndCtrlClick) {
  const QString a = makeDoc("note", "Alpha");
  const QString b = makeDoc("note", "Beta");
  ASSERT_TRUE(settle(Repo::trashDoc(a))->succeeded());
  ASSERT_TRUE(settle(Repo::trashDoc(b))->succeeded());
  makeShell();
  auto* trash = new TrashScreen(AppThemeKey::standardLight);
  shell->pane(0)->navigator()->push(std::make_unique<ui::PageRoute>([trash] { return trash; }));
  run();
  pump(400);
  ASSERT_EQ(trash->current().size(), 2);
  const auto clickOn = [&](const QString& id, Qt::KeyboardModifiers modifiers, Qt::MouseButton button) {
    QWidget* shown = trash->grid()->tileOf(id);
    ASSERT_TRUE(shown);
    QTest::mouseClick(window->handle(), button, modifiers, centre(shown).toPoint());
    run();
  };
  clickOn(a, Qt::NoModifier, Qt::RightButton);
  EXPECT_TRUE(trash->selecting());
  EXPECT_EQ(trash->selected(), QStringList{a});
  clickOn(b, Qt::ControlModifier, Qt::LeftButton);
  EXPECT_EQ(trash->selected(), (QStringList{a, b}));
  EXPECT_EQ(find<ui::PopupCard>(), nullptr) << "no tile sheet opened";
  EXPECT_TRUE(value(Repo::isTrashed(a)));
}

}  // namespace
