// What screens put on and around attachment entries, on screen: cards
// dragged to a new place by a long press, the pills of entries, the pin,
// locate and flip buttons, picking a tile to link, and the toolbar strip's
// hint of more to the right.
#include "screens/panes/attachments/attachment_controls.h"
#include "panes_fixture.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/panes/hscroll_hint.h"
#include "screens/panes/players/sketch_audio.h"
#include "theme/app_theme.h"
#include "ui/theme.h"

namespace {

// Drives the attachment widgets with presses in a 1280 × 800 shell and checks what they show and
// which callbacks they make. Window tests fill an AttachmentsWindowConfig, open it with
// showWindow() and read the cards back by their place on screen; the pill, pin, flip and link
// tests call functions of attachments_window or build the widget directly. Widgets that get
// pressed are children of home(0), while several that are just inspected are held by a unique_ptr.
// After input a test calls run() before it reads the result. The link picker is a setting that
// outlives a test, so the fixture clears it.
class Wide : public ui::View {
 public:
  explicit Wide(int width) : width_(width) {}
  // The fixed hint makes the overflow exact: 900 px of content in a 300 px strip leaves 600 px to
  // scroll.
  QSize sizeHint() const override { return {width_, 40}; }

 private:
  int width_;
};

class AttachmentControlsTest : public PanesTest {
 protected:
  AttachmentControlsTest() {
    startRepo();
    makeShell({1280, 800});
  }
  // The picker set by a test captures that test's locals by reference, so it must not stay in
  // place once the test has ended.
  ~AttachmentControlsTest() override { attachments_window::setDocLinkPicker({}); }

  AttachmentsWindow* showWindow(AttachmentsWindowConfig config) {
    // This replaces an onClose the caller may have set; config is a copy, so the caller's own
    // stays as it was.
    config.onClose = [] {};
    auto* view = new AttachmentsWindow(std::move(config), home(0));
    view->setGeometry(20, 20, 420, 480);
    view->show();
    run();
    return view;
  }
  static AttachmentItem item(const QString& key) {
    AttachmentItem one;
    one.key = key;
    // The title repeats the key, so a test can tell the cards apart by one short string.
    one.title = key;
    one.onTap = [] {};
    return one;
  }
  QStringList keys(AttachmentsWindow* view) const {
    QStringList out;
    QList<AttachmentCard*> byPlace = view->cards();
    // Sorted by y because cards() need not follow the screen: during a drag the held card is still
    // cards()[0] while it already stands second. The sort works on a copy and leaves the window's
    // own list alone.
    std::sort(byPlace.begin(), byPlace.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    for (AttachmentCard* card : byPlace) out.append(card->item().key);
    return out;
  }
  // A long press on `card`, a move of `dy`, a release.
  void longPressDrag(QWidget* card, double dy) {
    auto mouse = window->mouse();
    const QPointF from = centre(card);
    mouse.down(from);
    // The press has to be held still for long enough to count as a long press before the pointer
    // moves.
    env.pump(600);
    // The way is split into eight moves with time between them, as a hand would make it: a dy of
    // 80 becomes steps of 10 px.
    for (int i = 1; i <= 8; ++i) {
      mouse.moveTo(from + QPointF(0, dy * i / 8));
      env.pump(16);
    }
    mouse.up();
    run();
  }
};

TEST_F(AttachmentControlsTest, ALongPressDragsACardToItsNewPlace) {
  AttachmentsWindowConfig config;
  config.items = {item("a:1"), item("a:2"), item("a:3")};
  std::vector<std::pair<int, int>> moves;
  config.onReorder = [&](int from, int to) { moves.emplace_back(from, to); };
  AttachmentsWindow* view = showWindow(config);
  ASSERT_EQ(view->cards().size(), 3);

  // Held, the card lifts and the others make room below it.
  auto mouse = window->mouse();
  const QPointF from = centre(view->cards()[0]);
  mouse.down(from);
  env.pump(600);
  mouse.moveTo(from + QPointF(0, 75));
  env.pump(16);
  // The button is still down here, so the checks below see the drag under way, before onReorder
  // has been called.
  run();
  EXPECT_TRUE(view->cards()[0]->lifted());
  EXPECT_EQ(view->dragTo(), 1);
  EXPECT_EQ(keys(view), QStringList({"a:2", "a:1", "a:3"})) << "the second card moved up";
  mouse.moveTo(from + QPointF(0, 145));
  env.pump(16);
  mouse.up();
  run();
  ASSERT_EQ(moves.size(), 1u);
  // Counted after the move, the last of three places is 2; an index to insert before would have
  // been 3.
  EXPECT_EQ(moves[0], std::make_pair(0, 2)) << "the to index is the card's place after the move";
  // The callback just records the move and changes no items, so the new order comes from the
  // window itself.
  EXPECT_EQ(keys(view), QStringList({"a:2", "a:3", "a:1"}));
  EXPECT_FALSE(view->cards()[2]->lifted());
}

// Docked over a page of the theme's surface colour, the window stands on the ground of audio windows, not
// on the page's own colour.
TEST_F(AttachmentControlsTest, TheDockedWindowStandsApartFromThePageItFloatsOver) {
  // The theme is provided before the window is built and before the reference to it is taken, so
  // both see the same colours.
  ui::Theme::provide(home(0), AppTheme::data(AppThemeKey::lucid));
  const ui::Theme& theme = ui::Theme::of(home(0));
  // If the two surfaces had the same colour, the pixel check below would pass on either ground, so
  // the test stops here instead.
  ASSERT_NE(sketch_audio::audioSurface(home(0)).name(), theme.colors.surface.name()) << "a theme that tells";
  AttachmentsWindowConfig config;
  config.docked = true;
  config.items = {item("a:1")};
  AttachmentsWindow* view = showWindow(config);
  const QImage shot = window->grab().convertToFormat(QImage::Format_ARGB32);
  // Inside the window, right of its heading and above its card.
  const QPoint inside = view->mapTo(window->widget(), QPoint(view->width() / 2 + 40, 8));
  EXPECT_EQ(ui::test_kit::hex(shot.pixelColor(inside)), ui::test_kit::hex(sketch_audio::audioSurface(view)));
}

TEST_F(AttachmentControlsTest, WithoutAReorderCallbackCardsDoNotMoveAndATapStillOpens) {
  AttachmentsWindowConfig config;
  int opened = 0;
  config.items = {item("a:1"), item("a:2")};
  config.items[0].onTap = [&] { ++opened; };
  AttachmentsWindow* view = showWindow(config);
  // 80 px is further than the 75 px that moves a card one place when reordering is on, so an
  // unchanged order is due to the absent callback.
  longPressDrag(view->cards()[0], 80);
  EXPECT_EQ(keys(view), QStringList({"a:1", "a:2"}));
  EXPECT_EQ(view->dragFrom(), -1);
  window->click(centre(view->cards()[0]));
  run();
  // The count covers the long press as well: had its release opened the entry, this would be 2.
  EXPECT_EQ(opened, 1);
}

TEST_F(AttachmentControlsTest, PillsShowTheirEntry) {
  // The document's title differs from the one stored in the link below, so the label shows which
  // of the two the pill uses.
  const QString linked = makeDoc("sketchpad", "Renamed pad");
  const ui::Theme& theme = ui::Theme::of(home(0));
  struct Case {
    const char* name;
    MediaEntry entry;
    char16_t icon;
    QString label;
    QColor colour;
  };
  const Case cases[] = {
      {"a pdf", TaskAtt{"att-1", std::nullopt, "Plan.pdf", "application/pdf"}, icons::pdf, "Plan.pdf",
       QColor(0xE5, 0x53, 0x4B)},
      {"an image", TaskAtt{"att-2", std::nullopt, "Photo", "image/png"}, icons::image, "Photo",
       theme.colors.primary},
      {"a blank name", TaskAtt{"att-3", std::nullopt, "  ", "text/plain"}, icons::file, "Untitled", {}},
      {"a link shows the live title", DocLink{linked, "sketchpad", "Old pad"}, icons::pen, "Renamed pad",
       theme.colors.primary},
      {"a recording", MediaRecording{}, icons::attach, "Untitled", {}},
  };
  for (const Case& c : cases) {
    // The unique_ptr can own a pill made for home(0), since a deleted widget takes itself off its
    // Qt parent.
    std::unique_ptr<AttachmentPill> pill(attachments_window::attachmentEntryPill(home(0), c.entry, [] {}));
    EXPECT_EQ(pill->config().icon, c.icon) << c.name;
    EXPECT_EQ(pill->shownLabel(), c.label) << c.name;
    // A default QColor is invalid; the cases that give one leave the colour unchecked.
    if (c.colour.isValid()) {
      EXPECT_EQ(pill->config().colour, c.colour) << c.name;
    }
    EXPECT_FALSE(pill->removeMark()) << c.name << ": entry pills have no remove mark";
    EXPECT_EQ(pill->sizeHint().height(), 28) << c.name;
  }
  // The 80 letters are far wider than the 120 px allowed for the label, so the cap has to act; the
  // whole pill may then be at most 173 px wide.
  std::unique_ptr<AttachmentPill> large(attachments_window::attachmentEntryPill(
      home(0), TaskAtt{"att-4", std::nullopt, std::string(80, 'x').c_str(), "text/plain"}, [] {}, true, 120));
  EXPECT_EQ(large->sizeHint().height(), 36);
  EXPECT_LE(large->sizeHint().width(), 5 + 26 + 8 + 120 + 14) << "the label keeps to its maximum width";
}

TEST_F(AttachmentControlsTest, APillTakesTapsLongPressesAndItsRemoveMark) {
  int taps = 0, holds = 0, removes = 0;
  AttachmentPill::Config config;
  config.label = "Card photo";
  config.colour = Qt::blue;
  config.onTap = [&] { ++taps; };
  config.onLongPress = [&] { ++holds; };
  config.onRemove = [&] { ++removes; };
  auto* pill = new AttachmentPill(config, home(0));
  // The pill is sized from its own hint, so the presses below meet the layout it asks for.
  pill->setGeometry(QRect(QPoint(40, 300), pill->sizeHint()));
  pill->show();
  run();
  ASSERT_TRUE(pill->removeMark());
  EXPECT_EQ(pill->removeMark()->toolTip(), "Remove");
  // 20 px left of the middle keeps the press on the label's side, away from the remove mark at the
  // right.
  window->click(centre(pill) - QPointF(20, 0));
  run();
  EXPECT_EQ(taps, 1);
  auto mouse = window->mouse();
  mouse.down(centre(pill) - QPointF(20, 0));
  // The hold is reported once the time has passed; the release that follows must not add a tap.
  env.pump(600);
  mouse.up();
  run();
  EXPECT_EQ(holds, 1);
  EXPECT_EQ(taps, 1) << "a long press is no tap";
  // The close mark takes presses a few px outside its square.
  const QRect mark(pill->removeMark()->mapTo(window->widget(), QPoint()), pill->removeMark()->size());
  // right() is the last pixel inside the mark, so this point is clear of the square and would be a
  // tap on the pill if the mark did not reach out for it.
  window->click(QPointF(mark.right() + 3, mark.center().y()));
  run();
  EXPECT_EQ(removes, 1);
  EXPECT_EQ(taps, 1);
}

TEST_F(AttachmentControlsTest, PinLocateAndFlipButtons) {
  int toggles = 0, locates = 0, flips = 0;
  auto toggle = [&] { ++toggles; };
  auto locate = [&] { ++locates; };
  std::unique_ptr<QWidget> inactive(attachments_window::attachmentPinButton({}, false, "Pin to line"));
  EXPECT_FALSE(inactive->isEnabled()) << "a view-only document gives no toggle";
  std::unique_ptr<QWidget> pinnedAlone(attachments_window::attachmentPinButton(toggle, true, "Unpin"));
  // The type is asserted first, since the static_casts below rely on it.
  ASSERT_TRUE(dynamic_cast<AttachmentToolButton*>(pinnedAlone.get()));
  EXPECT_EQ(static_cast<AttachmentToolButton*>(pinnedAlone.get())->icon(), icons::pin);
  EXPECT_TRUE(static_cast<AttachmentToolButton*>(pinnedAlone.get())->active());
  // Pinned, the pin is painted filled rather than as the outlined glyph of an active button.
  AttachmentToolButton outlined(icons::pin, "Unpin", toggle, true);
  outlined.resize(40, 40);
  pinnedAlone->resize(40, 40);
  // Both buttons have the same size, icon and active state, so a difference in the pictures comes
  // from how the pin is drawn.
  EXPECT_NE(pinnedAlone->grab().toImage(), outlined.grab().toImage());
  std::unique_ptr<QWidget> unpinned(
      attachments_window::attachmentPinButton(toggle, false, "Pin", {}, locate));
  ASSERT_TRUE(dynamic_cast<AttachmentToolButton*>(unpinned.get())) << "never a locate button while unpinned";
  EXPECT_EQ(static_cast<AttachmentToolButton*>(unpinned.get())->icon(), icons::pin);

  QWidget* row =
      attachments_window::attachmentPinButton(toggle, true, "Unpin", "Show where it’s pinned", locate);
  // The row comes without a parent. Qt hides a widget when it is given a new one, so show() has to
  // come after this.
  row->setParent(home(0));
  row->setGeometry(QRect(QPoint(40, 200), row->sizeHint()));
  row->show();
  run();
  const QList<AttachmentToolButton*> buttons = ui::test_kit::childrenOfType<AttachmentToolButton>(row);
  ASSERT_EQ(buttons.size(), 2);
  // The buttons are ordered by x because the order of the child list says nothing certain about
  // their place in the row.
  AttachmentToolButton* first = buttons[0]->x() < buttons[1]->x() ? buttons[0] : buttons[1];
  AttachmentToolButton* second = first == buttons[0] ? buttons[1] : buttons[0];
  EXPECT_EQ(first->icon(), icons::locate) << "the locate button comes first";
  EXPECT_EQ(first->toolTip(), "Show where it’s pinned");
  window->click(centre(first));
  window->click(centre(second));
  run();
  EXPECT_EQ(locates, 1);
  EXPECT_EQ(toggles, 1);

  QWidget* flip = attachments_window::attachmentFlipButton(true, [&] { ++flips; });
  flip->setParent(home(0));
  flip->setGeometry(QRect(QPoint(40, 260), flip->sizeHint()));
  flip->show();
  run();
  EXPECT_EQ(flip->size(), QSize(104, 40));
  // The flag tells which side the entry is on now: true means the back, so the tip offers the
  // front.
  EXPECT_EQ(flip->toolTip(), "Move to the card front");
  std::unique_ptr<QWidget> front(attachments_window::attachmentFlipButton(false, [] {}));
  EXPECT_EQ(front->toolTip(), "Move to the card back");
  window->click(centre(flip));
  run();
  EXPECT_EQ(flips, 1);
}

TEST_F(AttachmentControlsTest, PickingATileGivesALinkToIt) {
  const QString current = makeDoc("note", "Here");
  const QString other = makeDoc("tasklist", "Groceries");
  auto none = settle(attachments_window::pickTileLink(home(0), current));
  // The result has two layers: the outer optional is empty if the task gave no value, the inner
  // one if there is no link. value_or folds both into no link.
  EXPECT_FALSE(none->value.value_or(std::nullopt)) << "no picker, no link";

  QString asked;
  std::optional<DocSummary> answer = DocSummary{other, "tasklist", "Groceries"};
  // The lambda reads answer at the moment it is asked, so resetting answer later turns the same
  // picker into one that is cancelled.
  attachments_window::setDocLinkPicker(
      [&](QWidget*, QString askingId) -> QCoro::Task<std::optional<DocSummary>> {
        asked = askingId;
        co_return answer;
      });
  auto picked = settle(attachments_window::pickTileLink(home(0), current));
  // Both layers are checked before the double dereference below.
  ASSERT_TRUE(picked->value && *picked->value);
  EXPECT_EQ(**picked->value, (DocLink{other, "tasklist", "Groceries"}));
  EXPECT_EQ(asked, current) << "the picker leaves the current document out";
  answer.reset();
  auto cancelled = settle(attachments_window::pickTileLink(home(0), current));
  EXPECT_FALSE(cancelled->value.value_or(std::nullopt));
}

TEST_F(AttachmentControlsTest, TheStripHintsAtMoreToTheRightUntilItsEnd) {
  // The fade has a fixed width: 34 px of 340 leaves 1 - 34 / 340 = 0.9. On a 20 px strip the same
  // sum gives -0.7, which is why it is held at 0.
  EXPECT_DOUBLE_EQ(HScrollHint::fadeStop(340, true), 0.9);
  EXPECT_DOUBLE_EQ(HScrollHint::fadeStop(340, false), 1);
  EXPECT_DOUBLE_EQ(HScrollHint::fadeStop(20, true), 0) << "clamped for a strip narrower than the fade";

  auto* fits = new HScrollHint(new Wide(200), home(0));
  fits->setGeometry(20, 100, 300, 40);
  fits->show();
  auto* overflows = new HScrollHint(new Wide(900), home(0));
  overflows->setGeometry(20, 200, 300, 40);
  overflows->show();
  run();
  EXPECT_FALSE(fits->more());
  EXPECT_FALSE(fits->chevron()->isVisible());
  EXPECT_FALSE(fits->scrollView()->graphicsEffect()) << "no fade on a strip that fits";
  EXPECT_TRUE(overflows->more());
  EXPECT_TRUE(overflows->chevron()->isVisible());
  EXPECT_TRUE(overflows->scrollView()->graphicsEffect());
  // The chevron lies over the strip, so it has to let presses through to what is beneath it.
  EXPECT_TRUE(overflows->chevron()->testAttribute(Qt::WA_TransparentForMouseEvents));

  // The end is at 600, so 599.5 leaves half a pixel, which no longer counts as more.
  overflows->scrollView()->jumpTo(900 - 300 - 0.5);
  run();
  EXPECT_FALSE(overflows->more()) << "within 1 px of the end";
  EXPECT_FALSE(overflows->chevron()->isVisible());
  // Scrolling back leaves 500 px to the right, and the hint has to return.
  overflows->scrollView()->jumpTo(100);
  run();
  EXPECT_TRUE(overflows->more());
}

}  // namespace
