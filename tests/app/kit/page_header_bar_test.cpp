// The in-page search (query, matching, notices, focus requests, disposal) and
// the list pages' header bar: its leading back button and title spacing, the
// search button and field, the escape layer above lower layers, the installed
// neighbours, and the bar painted under a light and a dark theme.
#include "kit/page_header_bar.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "kit/escape_stack.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "theme/app_theme.h"
#include "ui/navigator.h"
#include "ui/route.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::TestWindow;
using ui::test_kit::UiEnvironment;

// `text` is what the user has typed and `row` is the list entry it is tried against.
struct MatchRow {
  const char* name;
  bool open;
  const char* text;  // in the field
  const char* row;
  bool matches;
};

// The text is set before the search opens, so the closed case proves that the flag decides and not
// an empty field. Open, "  AN " becomes "an", which occurs in "banana". Only the outer blanks are
// trimmed, so "a n" keeps its middle blank and finds nothing.
TEST(PageSearch, QueryAndMatchesFollowTheOpenFlag) {
  const MatchRow rows[] = {
      {"open and blank matches all", true, "  ", "anything", true},
      {"closed matches all whatever its text", false, "zebra", "apple", true},
      {"trimmed and case-folded", true, "  AN ", "Banana", true},
      {"case-folded row", true, "ban", "BANANA split", true},
      {"no occurrence", true, "kiwi", "Banana", false},
      {"inner blanks stay", true, "a n", "Banana", false},
  };
  for (const MatchRow& row : rows) {
    SCOPED_TRACE(row.name);
    PageSearch search(QStringLiteral("Search trash…"));
    search.controller().setText(QString::fromUtf8(row.text));
    if (row.open) search.open();
    EXPECT_EQ(search.matches(QString::fromUtf8(row.row)), row.matches);
    // A closed search has an empty query even with text in its controller, and an empty query
    // matches all rows.
    EXPECT_EQ(search.query(), row.open ? QString::fromUtf8(row.text).trimmed().toLower() : QString());
  }
}

TEST(PageSearch, NoticesOnlyForChangesAndNoneAfterDisposal) {
  UiEnvironment env;
  PageSearch search(QStringLiteral("Search archive…"));
  int notices = 0;
  Subscription s = search.listen([&] { ++notices; });
  search.close();
  EXPECT_EQ(notices, 0) << "closing a closed search";
  search.open();
  search.open();
  EXPECT_EQ(notices, 1) << "opening twice notifies once";
  // Setting the text straight on the controller sends no notice: the count goes from 1 to 2
  // through close() alone. Typed changes notify because they come through the search field.
  search.controller().setText(QStringLiteral("old"));
  search.close();
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(search.controller().text(), QStringLiteral("old")) << "the text stays for the next open";
  search.open();
  EXPECT_EQ(search.query(), QStringLiteral("old"));
  search.dispose();
  // The search is still open when it is disposed, so this close() would otherwise be a real
  // change. The count stays at the 3 reached by the last open().
  search.close();
  search.clear();
  search.open();
  EXPECT_EQ(notices, 3);
}

TEST(PageSearch, FocusAfterTheNextFrameAndAgain120msLaterButNotOnceDisposed) {
  UiEnvironment env;
  TestWindow window(QSize(300, 100));
  auto* editor = new QLineEdit(window.widget());
  auto* other = new QLineEdit(window.widget());
  editor->setGeometry(0, 0, 100, 30);
  other->setGeometry(0, 40, 100, 30);
  editor->show();
  other->show();
  // Focus starts on another field, so each later focus on `editor` can only come from the search's
  // own request.
  other->setFocus();
  env.settle();

  PageSearch search(QStringLiteral("Search notifications…"));
  search.setFocusTarget(editor);
  // Clearing a closed search empties it, notifies, asks for focus and stays closed.
  search.controller().setText(QStringLiteral("x"));
  int notices = 0;
  Subscription s = search.listen([&] { ++notices; });
  search.clear();
  EXPECT_FALSE(editor->hasFocus()) << "not before the frame";
  // One 16 ms frame is enough for the first attempt and far short of the 120 ms of the second.
  env.pump(16);
  EXPECT_TRUE(editor->hasFocus());
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(search.controller().text().isEmpty());
  EXPECT_FALSE(search.isOpen());

  // A field that cannot take focus at the first attempt gets it at the second.
  other->setFocus();
  // A hidden widget cannot hold focus, so the attempt after the first frame fails. The field is
  // shown again before the second attempt is due.
  editor->hide();
  search.open();
  env.pump(16);
  EXPECT_FALSE(editor->hasFocus());
  editor->show();
  // The extra 16 ms carry the clock past the delay, so the timer has surely fired.
  env.pump(PageSearch::kRefocusMs + 16);
  EXPECT_TRUE(editor->hasFocus());

  // Requests pending at disposal are dropped.
  other->setFocus();
  // The search is still open from the step above and a repeated open() changes nothing, so it is
  // closed first to make this a fresh opening with fresh requests.
  search.close();
  search.open();
  search.dispose();
  // The wait covers both the frame and the later attempt, so neither can slip through after the
  // check.
  env.pump(PageSearch::kRefocusMs + 32);
  EXPECT_TRUE(other->hasFocus());
}

// A first empty route is pushed here, so a screen added by openScreen() is the second one and has
// something to go back to. The members depend on their order: the navigator needs the window, and
// the keyboard refers to `keyboardUp`, so each is declared after what it uses.
class PageHeaderBarTest : public ::testing::Test {
 protected:
  PageHeaderBarTest() {
    ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::standardLight));
    navigator->setGeometry(0, 0, 480, 200);
    navigator->show();
    navigator->push(std::make_unique<ui::PageRoute>([] { return new QWidget; }));
    env.settle();
  }
  // The neighbours are shared by the whole process, and a test may install lambdas that refer to
  // its local variables. They must be put back before another bar is built.
  ~PageHeaderBarTest() override { page_header::neighbours() = page_header::plainNeighbours(); }

  // Opens a screen inside a boundary whose content is the bar built by `make`.
  void openScreen(std::function<PageHeaderBar*()> make) {
    // The bar is built inside the route's builder, where it can be placed under the boundary.
    // `content`, `boundary` and `bar` are filled in there, so they may be used only after
    // openScreen() has settled and returned.
    navigator->push(std::make_unique<ui::PageRoute>([this, make] {
      auto* page = new QWidget;
      content = new QWidget;
      boundary = new EscapeBoundary(content, keyboard, page);
      boundary->resize(480, 200);
      bar = make();
      // setParent() hides a widget, so the show() below is needed even for a bar that was visible
      // before. The parent is `content`, which puts the bar inside the boundary its escape layer
      // belongs to.
      bar->setParent(content);
      bar->setGeometry(0, 0, 480, PageHeaderBar::kHeight);
      bar->show();
      return page;
    }));
    env.settle();
  }
  // Clicks are given in window coordinates, so the widget's centre is mapped all the way up to the
  // window.
  QPointF centreOf(QWidget* w) const { return QPointF(w->mapTo(window.widget(), w->rect().center())); }
  // Hidden widgets are passed over, so a button that exists but does not belong to the current
  // mode counts as absent. The result is null when nothing visible has the tooltip.
  QWidget* withTooltip(const QString& tip) const {
    for (QWidget* w : bar->findChildren<QWidget*>())
      if (w->toolTip() == tip && w->isVisible()) return w;
    return nullptr;
  }

  UiEnvironment env;
  TestWindow window{QSize(480, 200)};
  ui::Navigator* navigator = new ui::Navigator(window.widget());
  Observable<bool> keyboardUp{false};
  SoftKeyboard keyboard{keyboardUp, [] { return false; }};
  QWidget* content = nullptr;
  EscapeBoundary* boundary = nullptr;
  PageHeaderBar* bar = nullptr;
};

TEST_F(PageHeaderBarTest, SearchOpensTheFieldAndEscClosesItBeforeLowerLayers) {
  PageSearch search(QStringLiteral("Search trash…"));
  openScreen([&] { return new PageHeaderBar(QStringLiteral("Trash"), {}, &search); });
  ASSERT_NE(bar->backButton(), nullptr) << "the navigator can go back";
  // The title spacing depends on what leads the bar: 8 after a back button, 12 while searching,
  // and 16 when there is neither.
  EXPECT_EQ(bar->titleSpacing(), 8);
  EXPECT_EQ(bar->shownTitle(), QStringLiteral("Trash"));
  ASSERT_NE(withTooltip(QStringLiteral("Search")), nullptr);
  EXPECT_EQ(withTooltip(QStringLiteral("Close search")), nullptr);

  // This stands in for a list selection that also wants Escape. It is active before the search
  // opens, so the first Escape has two takers and the search must win.
  auto* selection = new QWidget(content);
  std::vector<std::string> escaped;
  auto* lower = new EscapeLayer(selection, escape_stack::kSelectionPriority, QStringLiteral("selection"), {});
  lower->setOnEscape([&] {
    escaped.push_back("selection");
    // Switching itself off is what a real selection does once cleared, and it leaves the layer
    // with nothing more to handle.
    lower->setActive(false);
  });
  lower->setActive(true);

  window.click(centreOf(withTooltip(QStringLiteral("Search"))));
  env.settle();
  ASSERT_TRUE(search.isOpen());
  EXPECT_EQ(bar->titleSpacing(), 12);
  ASSERT_NE(bar->searchField(), nullptr);
  EXPECT_TRUE(bar->searchField()->isVisible());
  EXPECT_FALSE(bar->backButton()->isVisible()) << "no back button while searching";
  EXPECT_NE(withTooltip(QStringLiteral("Close search")), nullptr);
  EXPECT_EQ(withTooltip(QStringLiteral("Search")), nullptr);
  // The field may be a wrapper that passes focus to an inner editor, so either may hold it. The
  // proxy is looked up only when the field itself has no focus.
  EXPECT_TRUE(bar->searchField()->hasFocus() || bar->searchField()->focusProxy()->hasFocus());

  int notices = 0;
  // Listening starts after the opening, so the five notices are exactly the five typed letters of
  // "Lists".
  Subscription s = search.listen([&] { ++notices; });
  window.type(QStringLiteral("Lists"));
  EXPECT_EQ(search.query(), QStringLiteral("lists"));
  EXPECT_EQ(notices, 5) << "every change of the field notifies";

  window.key(Qt::Key_Escape);
  env.settle();
  EXPECT_FALSE(search.isOpen()) << "the search bar closes first";
  EXPECT_TRUE(escaped.empty());
  // Closing takes the bar's layer out of the stack, which is what lets the second Escape reach the
  // selection.
  EXPECT_FALSE(bar->escapeLayer()->registered());
  EXPECT_TRUE(bar->backButton()->isVisible());
  window.key(Qt::Key_Escape);
  env.settle();
  EXPECT_EQ(escaped, (std::vector<std::string>{"selection"}));
  // The two routes are the fixture's empty one and this screen, so neither Escape was taken as a
  // wish to go back.
  EXPECT_EQ(navigator->routes().size(), 2u) << "the screen stays";

  // "Close search" closes it too, and the text waits for the next open.
  search.open();
  env.settle();
  window.click(centreOf(withTooltip(QStringLiteral("Close search"))));
  env.settle();
  EXPECT_FALSE(search.isOpen());
  // The controller keeps the text as typed; only query() is lower-cased.
  EXPECT_EQ(search.controller().text(), QStringLiteral("Lists"));
}

TEST_F(PageHeaderBarTest, WithoutASearchOrABackButtonTheTitleStartsAt16) {
  auto* root = new PageHeaderBar(QStringLiteral("A rather long title for a header bar of this size"), {});
  // The parent is the window rather than a route of the navigator, which is why no back button
  // appears. At 200 px the bar is too narrow for the title, so it has to be shortened.
  root->setParent(window.widget());
  root->setGeometry(0, 0, 200, PageHeaderBar::kHeight);
  root->show();
  env.settle();
  EXPECT_EQ(root->backButton(), nullptr) << "outside a navigator there is nothing to go back to";
  EXPECT_EQ(root->titleSpacing(), 16);
  EXPECT_EQ(root->titleRect().left(), 16);
  EXPECT_TRUE(root->shownTitle().endsWith(QChar(0x2026))) << "cut with an ellipsis";
  // The search pointer was left out, so no search button may exist at all. Unlike withTooltip(),
  // this looks at hidden widgets too.
  for (QWidget* w : root->findChildren<QWidget*>()) EXPECT_NE(w->toolTip(), QStringLiteral("Search"));
  EXPECT_EQ(root->sizeHint().height(), 44);
}

TEST_F(PageHeaderBarTest, InstalledNeighboursTakeTheActionsInOrderAndTheSearchField) {
  std::vector<QString> islandTips;
  int fields = 0;
  // The tooltips are read before the vector is moved on to the plain version, since a moved-from
  // vector can no longer be relied on. Passing it on keeps the real island, so its geometry can be
  // checked below.
  page_header::neighbours().actionIsland = [&](std::vector<QWidget*> actions) -> QWidget* {
    for (QWidget* a : actions) islandTips.push_back(a->toolTip());
    return page_header::plainNeighbours().actionIsland(std::move(actions));
  };
  page_header::neighbours().splitButton = [](QWidget*) -> QWidget* {
    auto* split = new QWidget;
    split->setToolTip(QStringLiteral("Split"));
    split->resize(36, 36);
    return split;
  };
  page_header::neighbours().searchField = [&](PageSearch& search, std::function<void()> onChanged,
                                              std::function<void()> onClear) -> QWidget* {
    ++fields;
    return page_header::plainNeighbours().searchField(search, std::move(onChanged), std::move(onClear));
  };
  PageSearch search(QStringLiteral("Search archive…"));
  auto* sort = new QWidget;
  sort->setToolTip(QStringLiteral("Sort"));
  auto* select = new QWidget;
  select->setToolTip(QStringLiteral("Select"));
  openScreen([&] { return new PageHeaderBar(QStringLiteral("Archive"), {sort, select}, &search); });
  // The bar puts its own search button first, then the caller's actions in the order given, and
  // the split button last.
  EXPECT_EQ(islandTips, (std::vector<QString>{QStringLiteral("Search"), QStringLiteral("Sort"),
                                              QStringLiteral("Select"), QStringLiteral("Split")}));
  // QRect::right() is left + width - 1, hence the extra 1 below the bar's width of 480.
  EXPECT_EQ(bar->actionIsland()->geometry().right(), 480 - 1 - PageHeaderBar::kEndGap);
  EXPECT_EQ(fields, 0) << "the field is made when the search first opens";
  search.open();
  env.settle();
  search.close();
  env.settle();
  search.open();
  env.settle();
  // Closing keeps the field and the second opening uses it again, so the factory runs once for two
  // openings.
  EXPECT_EQ(fields, 1);

  // The field's clear action empties the search and keeps it open.
  search.controller().setText(QStringLiteral("tax"));
  // The clear button is looked up among visible widgets, so the field first gets time to react to
  // its new text.
  env.settle();
  QWidget* clear = withTooltip(QStringLiteral("Clear"));
  ASSERT_NE(clear, nullptr);
  window.click(centreOf(clear));
  env.settle();
  EXPECT_TRUE(search.controller().text().isEmpty());
  EXPECT_TRUE(search.isOpen());
}

TEST_F(PageHeaderBarTest, TheBarIsPaintedInItsThemeWithTheTitleInInk) {
  for (const AppThemeKey key : {AppThemeKey::standardLight, AppThemeKey::standardDark}) {
    SCOPED_TRACE(AppThemeKeyMeta::name(key).toStdString());
    // Each theme gets a window of its own, apart from the fixture's, which provides the light
    // theme.
    TestWindow shot(QSize(320, PageHeaderBar::kHeight));
    ui::Theme::provide(shot.widget(), AppTheme::data(key));
    auto* header = new PageHeaderBar(QStringLiteral("Trash"), {}, nullptr, key, shot.widget());
    header->setGeometry(0, 0, 320, PageHeaderBar::kHeight);
    header->show();
    env.settle();
    const QImage image = shot.grab().convertToFormat(QImage::Format_ARGB32);
    // This point lies far to the right of the short title and near the top, so it shows the bar's
    // bare background.
    const QColor background = image.pixelColor(300, 4);
    const bool light = key == AppThemeKey::standardLight;
    EXPECT_EQ(background.lightness() > 128, light) << ui::test_kit::hex(background);
    // The title's glyphs lie 16 px in and contrast with the bar.
    const QRectF title = header->titleRect();
    int inked = 0;
    // The count covers 24 rows and 60 columns where the title starts. A pixel counts when its
    // lightness differs from the background by more than 80, so faint edge pixels are left out.
    // The low bar of 20 pixels proves that text is drawn without depending on a particular font.
    for (int y = 10; y < 34; ++y)
      for (int x = int(title.left()); x < int(title.left()) + 60; ++x)
        if (std::abs(image.pixelColor(x, y).lightness() - background.lightness()) > 80) ++inked;
    EXPECT_GT(inked, 20);
    // ASSERT ends the test at the first stray pixel. With the title 16 px in, EXPECT could print
    // up to 44 * 16 = 704 failures.
    for (int y = 0; y < 44; ++y)
      for (int x = 0; x < int(title.left()); ++x)
        ASSERT_LT(std::abs(image.pixelColor(x, y).lightness() - background.lightness()), 30)
            << "nothing before the title at " << x << "," << y;
  }
}

}  // namespace
