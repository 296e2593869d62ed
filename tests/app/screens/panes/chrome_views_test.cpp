// The shared chrome on screen and over loopback: document toasts and
// docked menus, the attachments window with a stored file and a
// linked tile, and place search with its fallback to the geocoder.
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include "base/uncaught.h"
#include "fake_places.h"
#include "kit/glass.h"
#include "panes_fixture.h"
#include "platform/media_store_io.h"
#include "screens/panes/attachments/attachment_order.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/panes/doc_menus.h"
#include "screens/panes/location_picker.h"
#include "screens/panes/location_view.h"
#include "theme/app_theme.h"
#include "ui/controls.h"
#include "ui/scroll_view.h"
#include "until.h"

namespace {

// Drives menus, toasts, attachment windows and the location picker inside a shell of 1280 by 800
// with a live repo, apart from one test of pure geometry. A typical test opens something over
// home(0), lets pending work finish with run(), moves the clock with env.pump() to play animations
// and timers, then runs again so that results reach the watched futures. State is read back from
// the pane's messenger, its navigator or the widgets themselves. Tests that use FakePlaces point
// the shared location_picker::services() at it and reset them at their end, because the fake goes
// away with the test.
class ChromeViewsTest : public PanesTest {
 protected:
  ChromeViewsTest() {
    // Documents of type "note" open as a TestDocScreen, which the linked tile test later finds in
    // the second pane and asks for its arguments.
    open_doc::registerScreen("note", [](const DocScreenArgs& args) { return new TestDocScreen(args); });
    startRepo();
    makeShell({1280, 800});
  }
  // The length is set by resize() and no content is written, so a file of 50 MiB needs no buffer
  // of that size here; Qt fills the new bytes with zeros. The file is closed when out leaves
  // scope, before a caller opens the path.
  QString writeFile(const QString& name, qint64 size) {
    const QString path = files.filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    EXPECT_TRUE(out.resize(size));
    return path;
  }
  // Null while the pane shows no toast, so callers assert the pointer before they read its
  // content. The pointer belongs to the messenger: ask again after the clock has moved rather than
  // keep it.
  const ui::Toast* toast(int pane = 0) const { return shell->pane(pane)->messenger()->current(); }
  // The location picker over the window, or none.
  LocationPicker* shownPicker() const {
    return ui::test_kit::childrenOfType<LocationPicker>(window->widget()).value(0);
  }
  // A click on a row or button of a pop-up, and the pop-up's close played out.
  void clickAndClose(QWidget* widget) {
    // The first run() delivers the click, the 300 ms play the closing, and the last run() lets the
    // awaiting future finish. Callers can therefore read the picked value straight after this, but
    // should not count on the widget still being there.
    window->click(centre(widget));
    run();
    env.pump(300);
    run();
  }
  // Turns of the event loop without frames.
  static void turns() {
    // For tests that look at an animation halfway. There run() would carry the clock on to the
    // animation's end, while these turns deliver events and leave the time to env.pump().
    for (int i = 0; i < 5; ++i) settleTurn();
  }

  // Removed with its contents when the fixture is destroyed. The test framework builds a new
  // fixture for each test, so file names cannot clash between tests.
  QTemporaryDir files;
};

TEST_F(ChromeViewsTest, DocToastsFollowTheFailureRule) {
  struct Case {
    const char* name;
    const char* message;
    doc_header::DocToastOptions options;
    bool persists;
    bool closeIcon;
    bool dismissBody;
    bool nonCritical;
  };
  // The failure is recognised from the message: "Upload failed" persists although no option is
  // set. An action moves the way out from the body to the close icon, and critical = false
  // overrules the wording, so "Sync failed once" is timed although it contains "failed".
  const Case cases[] = {
      {"Plain", "Saved a copy", {}, false, false, false, false},
      {"FailureGetsDismiss", "Upload failed", {}, true, false, true, false},
      {"FailureWithActionGetsTheCloseIcon",
       "Could not save",
       {.actionLabel = QString("Retry")},
       true,
       true,
       false,
       false},
      {"ExplicitlyNotCritical", "Sync failed once", {.critical = false}, false, false, false, true},
  };
  for (const Case& c : cases) {
    const ui::Toast made = doc_header::docToast(c.message, c.options);
    EXPECT_EQ(made.persists(), c.persists) << c.name;
    EXPECT_EQ(made.showCloseIcon.value_or(false), c.closeIcon) << c.name;
    // Plain text is expected just where the body carries neither a dismiss control nor the
    // non-critical form. In the table that leaves the plain notice and the failure with an action,
    // whose close icon lies outside the content.
    EXPECT_EQ(made.content.isPlainText(), !c.dismissBody && !c.nonCritical) << c.name;
    EXPECT_EQ(made.margin->bottom(), 52) << c.name;
  }
  EXPECT_EQ(doc_header::docToast("x", {.aboveBar = false}).margin->bottom(), 10);

  // Shown in the pane: a new notice replaces the one before, and a timed one ends by its safety closer.
  doc_header::showDocToast(home(0), "First");
  doc_header::showDocToast(home(0), "Second", {.durationMs = 1000});
  run();
  ASSERT_TRUE(toast());
  EXPECT_EQ(toast()->content.text, "Second");
  // The notice asks for 1000 ms; the other 700 leave room for the closer to act and the toast to
  // leave. The check below accepts an empty messenger as well as a different toast.
  env.pump(1700);
  run();
  EXPECT_FALSE(toast() && toast()->content.text == "Second");
}

TEST_F(ChromeViewsTest, DockedMenusHangBelowTheirAnchorAndReturnTheRowsValue) {
  using doc_header::dockedPlacement;
  const QSizeF area(1000, 600);
  // The anchor's centre is 450 + 100 / 2 = 500, half of the area's 1000, and the tie goes to the
  // left. The menu's left edge lines up with the anchor at 450, and its top is the anchor's
  // bottom, 10 + 30 = 40, plus a gap of 4.
  const auto centred = dockedPlacement(area, QRectF(450, 10, 100, 30));
  EXPECT_TRUE(centred.top);
  EXPECT_FALSE(centred.right) << "a centre exactly on the middle hangs at the left";
  EXPECT_EQ(centred.margins, QMarginsF(450, 44, 12, 12));
  EXPECT_EQ(dockedPlacement(area, QRectF(3, 10, 30, 30)).margins.left(), 12) << "never closer than 12";
  // The centre, 978.5, is past the middle, so the menu hangs at the right. The anchor ends at 997,
  // which would leave a margin of 3; it is raised to 12, just as the left margin of 3 was above.
  const auto right = dockedPlacement(area, QRectF(960, 10, 37, 30));
  EXPECT_TRUE(right.right);
  EXPECT_EQ(right.margins.right(), 12);
  // Without an anchor the menu rests at the bottom instead: the top margin is 0 and the bottom one
  // 56.
  EXPECT_EQ(dockedPlacement(area, std::nullopt).margins, QMarginsF(12, 0, 12, 56));
  // A point becomes an alignment from -1 to 1 on each axis, as 2 * position / extent - 1. For
  // (750, 150) in 1000 by 600 that is 1.5 - 1 = 0.5 and 0.5 - 1 = -0.5. An empty area has no
  // extent to divide by, so it gives the fixed bottom centre (0, 1).
  EXPECT_EQ(doc_header::popAlignment(area, {0, 600}), QPointF(-1, 1));
  EXPECT_EQ(doc_header::popAlignment(area, {750, 150}), QPointF(0.5, -0.5));
  EXPECT_EQ(doc_header::popAlignment({}, {5, 5}), QPointF(0, 1));

  // The tile order menu: the current row is selected, a tap closes with its key, the barrier with none.
  auto* anchor = new QWidget(home(0));
  anchor->setGeometry(1000, 10, 40, 30);
  anchor->show();
  auto chosen = watch(doc_header::showTileOrderMenu(anchor, "name"));
  run();
  env.pump(400);
  ui::Route* menu = shell->pane(0)->navigator()->top();
  ASSERT_FALSE(menu->isPageRoute());
  QWidget* manual = nullptr;
  // The row is found by its accessible name, so a change of that label breaks this lookup before
  // it reaches the value "manual", which is what callers depend on.
  for (QWidget* w : menu->page()->findChildren<QWidget*>())
    if (w->accessibleName() == QString::fromUtf8("Manual (drag)")) manual = w;
  ASSERT_TRUE(manual);
  window->click(centre(manual));
  run();
  env.pump(400);
  run();
  ASSERT_TRUE(chosen->succeeded());
  EXPECT_EQ(*chosen->value, "manual");

  auto dismissed = watch(doc_header::showTileOrderMenu(anchor, "name"));
  run();
  env.pump(400);
  // Ten pixels in from the window's bottom right corner, clear of the menu, so the click lands on
  // the barrier. A dismissal still completes the future with success; an empty value is what tells
  // it from a choice.
  window->click({1270, 790});
  run();
  env.pump(400);
  run();
  ASSERT_TRUE(dismissed->succeeded());
  EXPECT_EQ(*dismissed->value, std::nullopt);
}

TEST(SheetTilt, TheSheetTipsUpAboutItsBottomEdgeAsItGrows) {
  const QSizeF size(300, 200);
  EXPECT_TRUE(doc_header::sheetTilt(size, 1).isIdentity()) << "upright once grown";
  const QTransform start = doc_header::sheetTilt(size, 0);
  EXPECT_EQ(start.map(QPointF(0, 200)), QPointF(0, 200)) << "the bottom edge stays";
  EXPECT_EQ(start.map(QPointF(300, 200)), QPointF(300, 200));
  // Symmetry is checked through the sum: if the left corner moves in by d, the right one must land
  // at 300 - d, and the two add up to the width again. At half the growth the inset must lie
  // strictly between none and that of the start.
  const QPointF topLeft = start.map(QPointF(0, 0)), topRight = start.map(QPointF(300, 0));
  EXPECT_GT(topLeft.x(), 0) << "the top edge, further away, is narrower";
  EXPECT_NEAR(topLeft.x() + topRight.x(), 300, 1e-9) << "and stays centred";
  EXPECT_GT(topLeft.y(), 0) << "and lower: the sheet leans back";
  const QPointF halfway = doc_header::sheetTilt(size, 0.5).map(QPointF(0, 0));
  EXPECT_GT(halfway.x(), 0);
  EXPECT_LT(halfway.x(), topLeft.x());
}

TEST_F(ChromeViewsTest, AMenuGrowingFromAPointTiltsUnderAGlimmerThemeOnly) {
  auto* anchor = new QWidget(home(0));
  anchor->setGeometry(600, 10, 40, 30);
  anchor->show();
  const auto content = [](QWidget*) { return doc_header::dockedMenuCaption("Tile order"); };
  struct Case {
    const char* name;
    AppThemeKey theme;
    bool anchored;
    bool tilts;
  } cases[] = {
      {"grown from a point under a glimmer theme", AppThemeKey::cyberObsidian, false, true},
      {"hanging from an anchor", AppThemeKey::cyberObsidian, true, false},
      {"under a theme without the glimmer style", AppThemeKey::standardLight, false, false},
  };
  ui::Navigator* navigator = shell->pane(0)->navigator();
  for (const Case& c : cases) {
    // The theme is set on the navigator before the menu opens, so the menu is built under the
    // theme of its case. The navigator is shared by the three cases, which is why every round
    // closes its menu and checks that a page is on top again.
    ui::Theme::provide(navigator, AppTheme::data(c.theme));
    const std::optional<QRectF> below =
        c.anchored ? std::optional<QRectF>(QRectF(600, 10, 40, 30)) : std::nullopt;
    // The point (620, 700) is passed in all three cases. The anchored case thus shows that an
    // anchor rules out the tilt even when a point is given too.
    ui::RouteFuture closed = doc_header::showDockedMenu(anchor, content, below, 300, QPointF(620, 700));
    // 48 ms catches the menu while it is still growing. Once it is open the panel must report no
    // tilt at all, which is stricter than a tilt that happens to be the identity.
    env.pump(48);
    ASSERT_FALSE(navigator->top()->isPageRoute());
    QWidget* panel = navigator->top()->page();
    EXPECT_EQ(doc_header::sheetTiltOf(panel).has_value(), c.tilts) << c.name << ", while growing";
    env.pump(400);
    EXPECT_EQ(doc_header::sheetTiltOf(panel), std::nullopt) << c.name << ": upright once open";
    doc_header::closeMenu(panel, QVariant());
    run();
    env.pump(400);
    run();
    EXPECT_TRUE(navigator->top()->isPageRoute()) << c.name << ": closed";
  }
}

TEST_F(ChromeViewsTest, PopupToastKeepsOneOnScreen) {
  // Counts over the whole application, so it does not matter which parent the toast was given. The
  // visibility test leaves out one that is already hidden but not yet deleted.
  auto shown = [] {
    int count = 0;
    for (QWidget* w : QApplication::allWidgets())
      if (w->objectName() == u"popupToast" && w->isVisible()) ++count;
    return count;
  };
  doc_header::showPopupToast(home(0));
  run();
  EXPECT_EQ(shown(), 1);
  doc_header::showPopupToast(home(0));
  run();
  EXPECT_EQ(shown(), 1) << "the newer replaces the older at once";
  env.pump(4000 + 400);
  run();
  EXPECT_EQ(shown(), 0) << "gone after 4 s and its leaving";
}

TEST_F(ChromeViewsTest, StoringAFileChecksItsSizeBeforeReadingIt) {
  const QString owner = makeDoc("note", "Owner");
  // Exactly 50 MiB is accepted; one byte more is refused before a byte is read.
  PickedFile big = PickedFile::atPath(writeFile("big.bin", attachments_window::kMaxAttachmentBytes + 1));
  bool read = false;
  // Replaces the file's reader with one that records the call. Checking the size after reading
  // would still refuse the file, but would set this flag.
  big.readBytes = [&read]() -> QCoro::Task<QByteArray> {
    read = true;
    co_return QByteArray();
  };
  // A refusal is not an error: the future succeeds with an empty value, and the user learns the
  // reason from the toast. Callers must check the value as well as the success.
  auto refused = settle(attachments_window::storeAttachment(home(0), big, owner));
  ASSERT_TRUE(refused->succeeded());
  EXPECT_EQ(*refused->value, std::nullopt);
  EXPECT_FALSE(read);
  run();
  ASSERT_TRUE(toast());
  EXPECT_EQ(toast()->content.text, attachments_window::kTooLarge);

  // The given name is two spaces, which counts as blank and becomes "File". The PDF type must then
  // come from the path, since neither that name nor the zero bytes of the content suggest it.
  PickedFile exact =
      PickedFile::atPath(writeFile("exact.pdf", attachments_window::kMaxAttachmentBytes), "  ");
  auto stored = settle(attachments_window::storeAttachment(home(0), exact, owner));
  ASSERT_TRUE(stored->succeeded()) << uncaught::errorText(stored->error).toStdString();
  ASSERT_TRUE(*stored->value);
  const TaskAtt att = **stored->value;
  EXPECT_TRUE(att.id.startsWith("att-"));
  EXPECT_EQ(att.name, "File") << "a blank name";
  EXPECT_EQ(att.mime, "application/pdf");
  EXPECT_EQ(att.len, attachments_window::kMaxAttachmentBytes);
  auto size = settle(MediaStore::sizeOf(att.id));
  ASSERT_TRUE(size->value && *size->value);
  EXPECT_EQ(**size->value, attachments_window::kMaxAttachmentBytes) << "the bytes are in the media store";
}

TEST_F(ChromeViewsTest, AttachedFileAndLinkedTileOpenFromTheirCards) {
  const QString owner = makeDoc("note", "Owner");
  const QString linked = makeDoc("note", "Linked now");
  auto stored = settle(
      attachments_window::storeAttachment(home(0), PickedFile::atPath(writeFile("plan.txt", 12)), owner));
  ASSERT_TRUE(stored->value && *stored->value) << uncaught::errorText(stored->error).toStdString();
  const TaskAtt att = **stored->value;
  // The link carries the title it was stored with, "Linked then", while the document is now called
  // "Linked now"; the two differ so that the card shows which one it uses. No document has the id
  // 999, so there the stored title is all that is left.
  DocLink link{linked, "note", "Linked then"};
  DocLink gone{"999", "tasklist", "Old list"};
  const QList<MediaEntry> entries{att, link, gone};

  AttachmentsWindowConfig config;
  int renamed = 0;
  for (const MediaEntry& entry : entries) {
    // The open callback runs at a later click, after this loop has ended, so it holds its own
    // copies of the entry, the list and the owner. The rename counter is captured by reference and
    // outlives the clicks.
    config.items.append(attachments_window::attachmentEntryItem(
        entry, nullptr, [] {}, [&](const QString&) { ++renamed; },
        [this, entry, entries, owner] {
          attachments_window::openDocAttEntry(home(0), entry, entries, owner);
        }));
  }
  EXPECT_EQ(config.items[0].subtitle, "TXT · " + task_media::formatBytes(12));
  EXPECT_EQ(config.items[1].title, "Linked now") << "the linked document's title now";
  EXPECT_EQ(config.items[2].title, "Old list") << "a missing document keeps the stored title";
  EXPECT_FALSE(config.items[1].onRename) << "links take their name from their own screen";
  config.onClose = [] {};
  auto* windowView = new AttachmentsWindow(config, home(0));
  windowView->setGeometry(20, 20, 420, 400);
  windowView->show();
  run();
  ASSERT_EQ(windowView->cards().size(), 3);

  // The linked tile opens beside.
  window->click(centre(windowView->cards()[1]));
  run();
  env.pump(600);
  run();
  ASSERT_EQ(shell->axis(), split_layout::Axis::horizontal);
  TestDocScreen* opened = find<TestDocScreen>(1);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->args.doc.id, linked);

  // A gone tile gives its notice, and opens nothing.
  window->click(centre(windowView->cards()[2]));
  run();
  ASSERT_TRUE(toast(0));
  EXPECT_EQ(toast(0)->content.text, attachments_window::kTileGone);

  // The file opens in its preview.
  const size_t routes = shell->pane(0)->navigator()->routes().size();
  window->click(centre(windowView->cards()[0]));
  run();
  env.pump(400);
  EXPECT_EQ(shell->pane(0)->navigator()->routes().size(), routes + 1);
}

// Opened on the last of twelve entries, the window scrolls that card into the middle of its list, or as
// near as the list's end allows, and the card pulses once; the others do not.
TEST_F(ChromeViewsTest, AWindowOpenedOnAnEntryRevealsItsCardAndPulsesIt) {
  // Entry 11 is the last of the twelve, where the end of the list can stop the scroll short of
  // centring; entry 5 has cards on both sides.
  for (int highlighted : {11, 5}) {
    AttachmentsWindowConfig config;
    for (int i = 0; i < 12; ++i) {
      AttachmentItem item;
      item.key = QStringLiteral("a:att-%1").arg(i);
      item.title = QStringLiteral("File %1").arg(i);
      config.items.append(item);
    }
    config.highlightKey = config.items[highlighted].key;
    config.onClose = [] {};
    auto* view = new AttachmentsWindow(config, home(0));
    view->setGeometry(20, 20, 420, view->sizeHint().height());
    view->show();
    // Turns and frames by hand: settling would play the pulse to its end.
    turns();
    env.pump(16);
    turns();
    ui::ScrollView* list = view->list();
    ASSERT_GT(list->metrics().maxExtent, 0) << "twelve cards outgrow the window";
    AttachmentCard* card = view->cards()[highlighted];
    EXPECT_TRUE(card->highlighted());
    EXPECT_TRUE(card->pulsing()) << "the highlighted card pulses when shown";
    EXPECT_FALSE(view->cards()[0]->pulsing());
    env.pump(300);
    turns();
    EXPECT_TRUE(card->pulsing()) << "the pulse lasts longer than the scroll";
    // The offset that puts the card's centre on the list's centre. A card at 500 that is 60 high,
    // in a list 300 high, gives 500 + 30 - 150 = 380; if the list could scroll no further than
    // 350, the clamp would make it 350. The tolerance of 1 allows for rounding to whole pixels.
    const double middle = card->y() + card->height() / 2.0 - list->height() / 2.0;
    EXPECT_NEAR(list->pixels(), std::clamp(middle, 0.0, list->metrics().maxExtent), 1) << highlighted;
    EXPECT_TRUE(list->rect().contains(QRect(card->mapTo(list, QPoint(0, 0)), card->size()))) << highlighted;
    env.pump(1400);
    run();
    EXPECT_FALSE(card->pulsing()) << "once, not again";
    delete view;
  }
}

// Built again after a change (a removal, a rename), the window keeps the place its list was scrolled to, and
// the highlight it already pointed out is not scrolled to or pulsed again.
TEST_F(ChromeViewsTest, AWindowBuiltAgainAfterAChangeKeepsItsPlace) {
  // Keys depend on the index alone, so the windows with 12 and 11 items agree on the first eleven
  // keys and on the highlighted one. That lets the second window recognise the highlight as
  // already shown.
  const auto configOf = [](int count) {
    AttachmentsWindowConfig config;
    for (int i = 0; i < count; ++i) {
      AttachmentItem item;
      item.key = QStringLiteral("a:att-%1").arg(i);
      item.title = QStringLiteral("File %1").arg(i);
      config.items.append(item);
    }
    config.highlightKey = config.items[0].key;
    config.onClose = [] {};
    return config;
  };
  auto* first = new AttachmentsWindow(configOf(12), home(0));
  first->setGeometry(20, 20, 420, 400);
  first->show();
  run();
  const QPointF over = QPointF(first->list()->mapTo(window->widget(), first->list()->rect().center()));
  for (int i = 0; i < 4; ++i) window->wheel(over, QPoint(0, -120));
  run();
  const double place = first->list()->pixels();
  ASSERT_GT(place, 0) << "scrolled down";

  auto* again = new AttachmentsWindow(configOf(11), home(0));  // one removed
  // Must come before the first window is deleted, since it takes its state from there, and before
  // the new one is shown, since showing a window with a highlight is what starts the scroll and
  // the pulse.
  again->continueFrom(*first);
  delete first;
  again->setGeometry(20, 20, 420, 400);
  again->show();
  turns();
  env.pump(16);
  turns();
  EXPECT_FALSE(again->cards()[0]->pulsing()) << "the highlight was pointed out already";
  env.pump(300);
  turns();
  // One card fewer can shorten the scroll range. A place of 400 with a new end at 350 is held to
  // 350; otherwise it must match exactly.
  EXPECT_EQ(again->list()->pixels(), std::min(place, again->list()->metrics().maxExtent))
      << "where it was, not back at the top nor at the highlight";
  delete again;
}

TEST_F(ChromeViewsTest, WindowWithoutItemsSaysSoAndShowsTheHintOnlyWithAddButtons) {
  AttachmentsWindowConfig config;
  config.emptyHint = "Add files or link tiles";
  AttachmentsWindow bare(config);
  EXPECT_TRUE(bare.showsEmptyState());
  EXPECT_FALSE(bare.showsEmptyHint());
  config.adds.append({icons::file, "File", "Attach a file", std::nullopt, [] {}});
  AttachmentsWindow withAdds(config);
  EXPECT_TRUE(withAdds.showsEmptyHint());
  EXPECT_EQ(withAdds.addButtons().size(), 1);

  // With a row of its own above the list (the sketchpad's highlight switch), the empty state stands below it.
  QPointer<QWidget> row;
  // Set after the two windows above were built, so the row comes from the window below. The
  // QPointer turns null if the row is destroyed, which the assertion on it would catch.
  config.extra = [&row] {
    row = new ui::Toggle(ui::Toggle::Kind::Switch, QStringLiteral("Highlight ink"));
    return row.data();
  };
  ui::test_kit::TestWindow host(QSize(500, 700));
  auto* withRow = new AttachmentsWindow(config, host.widget());
  withRow->setGeometry(QRect(QPoint(0, 0), withRow->sizeHint()));
  withRow->show();
  env.pump(16);
  run();
  ASSERT_TRUE(row);
  EXPECT_GE(withRow->emptyStateBox().top(), row->geometry().bottom()) << "not over the row";
  for (const QWidget* add : withRow->addButtons())
    EXPECT_LE(withRow->emptyStateBox().bottom(), add->geometry().top()) << "nor over the add buttons";
}

TEST_F(ChromeViewsTest, StoredOrderLoadsAppliesAndSavesAfterTheFrame) {
  const QString owner = makeDoc("note", "Ordered");
  // Stored ids have no prefix, while item keys do: "b" matches "l:b" and "a" matches "a:a". The
  // unlisted "a:c" goes in front, giving c, b, a.
  ASSERT_TRUE(settle(Repo::noteSetProp(owner, "attOrder", R"(["b","a"])"))->succeeded());
  AttachmentOrder order(owner);
  QList<AttachmentItem> items;
  for (const char* key : {"a:a", "l:b", "a:c"}) items.append(AttachmentItem{key});
  EXPECT_EQ(order.apply(items).first().key, "a:a") << "before loading: unchanged";
  ASSERT_TRUE(settle(order.load(false))->succeeded());
  QStringList keys;
  for (const AttachmentItem& item : order.apply(items)) keys.append(item.key);
  EXPECT_EQ(keys, (QStringList{"a:c", "l:b", "a:a"}));
  // Nothing was moved, yet the property is rewritten: applying an order that lacks an item is
  // enough to save the completed one, and the write waits until the loop runs.
  run();
  EXPECT_EQ(settle(Repo::noteProp(owner, "attOrder"))->value, R"(["c","b","a"])");

  // A view-only order is applied but never written.
  ASSERT_TRUE(settle(Repo::noteSetProp(owner, "attOrder", R"(["a"])"))->succeeded());
  AttachmentOrder readOnly(owner);
  ASSERT_TRUE(settle(readOnly.load(true))->succeeded());
  // Both calls would alter a writable order: apply() meets two unlisted items and move() shifts
  // the first to the end. The stored value must still be the single "a".
  readOnly.apply(items);
  readOnly.move(items, 0, 2);
  run();
  EXPECT_EQ(settle(Repo::noteProp(owner, "attOrder"))->value, R"(["a"])");
}

TEST_F(ChromeViewsTest, PlaceSearchFallsBackToTheGeocoderOnlyWhenTheMakersServiceFails) {
  FakePlaces places;
  location_picker::services().maker = QUrl(places.makerBase());
  location_picker::services().geocoder = QUrl(places.geocoderBase());
  places.places = FakeResponse::json(200, R"({"ok":true,"hits":[{"title":"Cafe","subtitle":"High St"}]})");
  auto found = fakes::finish(location_picker::_searchPlaces("caf", "sess"));
  ASSERT_TRUE(found->succeeded());
  EXPECT_EQ(*found->value, (QList<PlaceHit>{{"Cafe", "High St"}}));
  ASSERT_EQ(places.makerRequests().size(), 1);
  EXPECT_EQ(places.makerRequests()[0].queryValue("q"), "caf");
  EXPECT_EQ(places.makerRequests()[0].queryValue("s"), "sess");
  EXPECT_TRUE(places.geocoderRequests().isEmpty());

  places.places = FakeResponse::json(200, R"({"ok":true,"hits":[]})");
  EXPECT_EQ(*fakes::finish(location_picker::_searchPlaces("none", "sess"))->value, QList<PlaceHit>{});
  EXPECT_TRUE(places.geocoderRequests().isEmpty()) << "no hits is an answer";

  places.places = FakeResponse::json(500, "{}");
  places.photon =
      FakeResponse::json(200, R"({"features":[{"properties":{"name":"Bath Abbey","city":"Bath"}}]})");
  EXPECT_EQ(*fakes::finish(location_picker::_searchPlaces("abbey", "sess"))->value,
            (QList<PlaceHit>{{"Bath Abbey", "Bath"}}));
  ASSERT_EQ(places.geocoderRequests().size(), 1);
  EXPECT_EQ(places.geocoderRequests()[0].queryValue("limit"), "6");

  // Both services fail here, one by a dropped connection and one by an unreadable body. The search
  // still succeeds with an empty list, so the caller has no error to handle.
  places.places = FakeResponse::dropped();
  places.photon = FakeResponse::json(200, "not json");
  EXPECT_EQ(*fakes::finish(location_picker::_searchPlaces("x y", "sess"))->value, QList<PlaceHit>{})
      << "a failing geocoder gives no hits";
  location_picker::services() = {};
}

TEST_F(ChromeViewsTest, LocationPickerSearchesOnceTypingPausesAndOffersTypedRecentAndFoundRows) {
  FakePlaces places;
  location_picker::services().maker = QUrl(places.makerBase());
  location_picker::services().geocoder = QUrl(places.geocoderBase());
  places.places = FakeResponse::json(200, R"({"ok":true,"hits":[{"title":"Mill Lane","subtitle":"Bath"},
      {"title":"mi"}]})");
  auto picked = watch(location_picker::showLocationPicker(home(0), "", {"Home", "Mill House, Leeds", "Gym"}));
  run();
  env.pump(300);
  LocationPicker* picker = shownPicker();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->field()->placeholderText(), "Add location");
  EXPECT_FALSE(picker->card()) << "no current location: no card";
  EXPECT_EQ(picker->rows().size(), 3) << "the recent locations";

  EXPECT_TRUE(picker->field()->hasFocus()) << "the field takes the keys when the picker opens";
  // The leading space is trimmed before the length is judged: " m" counts as one character, and
  // the typed row reads "m".
  window->type(" m");
  run();
  env.pump(400);
  run();
  EXPECT_TRUE(places.makerRequests().isEmpty()) << "one character sends nothing";
  EXPECT_EQ(picker->rows().first(), (PlaceHit{"m", ""})) << "the typed row first";

  // By the check for silence 200 ms have passed since the "i" but just 100 since the "l". The next
  // 200 bring the "l" to 300, past the pause of 250, and the request carries the full "mil".
  window->type("i");
  env.pump(100);
  window->type("l");
  env.pump(100);
  EXPECT_TRUE(places.makerRequests().isEmpty()) << "still typing";
  env.pump(200);
  // The answer travels over loopback in real time, which the test clock does not drive, so it is
  // waited for rather than pumped.
  ASSERT_TRUE(until([&] { return !picker->hits().isEmpty(); }));
  run();
  ASSERT_EQ(places.makerRequests().size(), 1) << "one request 250 ms after the last change";
  EXPECT_EQ(places.makerRequests()[0].queryValue("q"), "mil");
  // The order is typed, recent, found. Of the recents only "Mill House, Leeds" contains "mil", and
  // it is split at the comma into title and subtitle. Results of the service are not filtered by
  // the text: "mi" stays although it does not contain "mil".
  const QList<PlaceHit> rows = picker->rows();
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0], (PlaceHit{"mil", ""}));
  EXPECT_EQ(rows[1], (PlaceHit{"Mill House", "Leeds"}));
  EXPECT_EQ(rows[2], (PlaceHit{"Mill Lane", "Bath"}));
  EXPECT_EQ(rows[3], (PlaceHit{"mi", ""}));

  clickAndClose(picker->rowViews()[2]);
  ASSERT_TRUE(picked->succeeded());
  EXPECT_EQ(*picked->value, "Mill Lane, Bath");
  location_picker::services() = {};
}

TEST_F(ChromeViewsTest, LocationPickerWithALocationOffersItsRemoval) {
  FakePlaces places;
  location_picker::services().maker = QUrl(places.makerBase());
  // The current location has spaces around it that the recent one lacks. It is trimmed before the
  // comparison, or "Office, Main St" would be offered as a row beside "Gym".
  auto picked =
      watch(location_picker::showLocationPicker(home(0), "  Office, Main St ", {"Office, Main St", "Gym"}));
  run();
  env.pump(300);
  LocationPicker* picker = shownPicker();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->field()->placeholderText(), "Change location");
  ASSERT_TRUE(picker->card());
  EXPECT_EQ(picker->rows(), (QList<PlaceHit>{{"Gym", ""}})) << "never the current location itself";
  clickAndClose(picker->card()->removeButton());
  ASSERT_TRUE(picked->succeeded());
  EXPECT_EQ(*picked->value, "") << "removed";
  location_picker::services() = {};
}

// Ten places in a short window: the busy line runs while the search is out, and the rows past the room
// scroll into reach, the last of them picked.
TEST_F(ChromeViewsTest, LocationPickerScrollsToItsLastResultAndPicksIt) {
  makeShell({900, 520});
  FakePlaces places;
  location_picker::services().maker = QUrl(places.makerBase());
  QStringList hits;
  for (int i = 1; i <= 10; ++i)
    hits << QStringLiteral(R"({"title":"Cafe %1","subtitle":"%1 High Street, Bath"})").arg(i);
  places.places = FakeResponse::json(200, QStringLiteral(R"({"ok":true,"hits":[%1]})").arg(hits.join(',')));
  places.places.delayMs = 1000;
  auto picked = watch(location_picker::showLocationPicker(home(0), "", {}));
  run();
  env.pump(300);
  LocationPicker* picker = shownPicker();
  ASSERT_TRUE(picker);
  EXPECT_FALSE(picker->busyBar()->isVisible());
  // Taken before typing, so the wait below reacts to the request caused by "cafe" and not to an
  // earlier one.
  const qsizetype asked = places.makerRequests().size();
  window->type("cafe");
  // Turns and frames by hand: settling would run the clock on while the bar moves.
  turns();
  env.pump(300);
  turns();
  EXPECT_TRUE(picker->busyBar()->isVisible()) << "the search is out";
  EXPECT_FALSE(picker->busyBar()->value()) << "a running bar, not a measured one";
  // The request reaches the stand-in through the event loop, in real time; its answer comes a second
  // after it, on the clock, and reaches the picker through the event loop again.
  ASSERT_TRUE(until([&] { return places.makerRequests().size() > asked; }, kUntilLimitMs, turns));
  // Twenty steps of 50 ms make up the answer's delay of 1000 ms. The clock may move on only once
  // the request has arrived, because the delay counts from there; the turns in between let the
  // answer travel as soon as it is due.
  for (int i = 0; i < 20; ++i) {
    env.pump(50);
    turns();
  }
  ASSERT_TRUE(until([&] { return picker->hits().size() == 10; }, kUntilLimitMs, turns));
  run();
  EXPECT_FALSE(picker->busyBar()->isVisible()) << "the answer is in";

  ASSERT_EQ(picker->rowViews().size(), 11) << "the typed row and the ten places";
  ui::ScrollView* list = picker->list();
  QWidget* last = picker->rowViews().last();
  // Worked out afresh at each call, because scrolling moves the row within the list.
  const auto lastInList = [&] { return QRect(last->mapTo(list, QPoint(0, 0)), last->size()); };
  EXPECT_LE(picker->height(), 520 - 48) << "the picker keeps inside the window";
  EXPECT_FALSE(list->rect().contains(lastInList())) << "the last place starts out of reach";
  const QPointF over = QPointF(list->mapTo(window->widget(), list->rect().center()));
  // Stops at the end of the list, or after 30 notches, so a list that fails to scroll ends in the
  // assertion below and not in an endless loop.
  for (int i = 0; i < 30 && list->pixels() < list->metrics().maxExtent; ++i) {
    window->wheel(over, QPoint(0, -120));
    run();
  }
  ASSERT_TRUE(list->rect().contains(lastInList())) << "scrolled into reach";
  clickAndClose(last);
  ASSERT_TRUE(picked->succeeded());
  EXPECT_EQ(*picked->value, "Cafe 10, 10 High Street, Bath");
  location_picker::services() = {};
}

// The card gives the address as many lines as it takes, up to two; the card grows with them.
TEST_F(ChromeViewsTest, ALocationCardGivesItsAddressUpToTwoLines) {
  FakePlaces places;
  location_picker::services().maker = QUrl(places.makerBase());
  // Everything after the first comma is the address, here 20 * 10 - 1 = 199 characters, long
  // enough to run into the limit of two lines. "Office" has no comma, hence no address and no
  // line.
  const QString longer = "Harbour Office, " + QString("Quay Road ").repeated(20).trimmed();
  for (const auto& [location, lines] :
       {std::pair{QString("Office, Main St"), 1}, std::pair{longer, 2}, std::pair{QString("Office"), 0}}) {
    LocationCard card(
        location, [] {}, true, window->widget());
    card.setGeometry(0, 0, 360, card.heightForWidth(360));
    EXPECT_EQ(card.subtitleLines(), lines) << location.toStdString();
    // Measured against a card without an address at the same width, so just the address lines
    // remain: 0, 18 or 36 pixels for none, one or two.
    EXPECT_EQ(card.height() - LocationCard(QString("Office"), [] {}).heightForWidth(360), lines * 18)
        << location.toStdString();
  }
  location_picker::services() = {};
}

}  // namespace
