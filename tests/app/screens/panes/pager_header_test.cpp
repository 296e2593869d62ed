// The attachment pager's header on a bare host: the file buttons right-aligned
// and gone for a recording, each button and the title calling its own hook,
// Download dimmed until it has an action, and the kind's badge drawn.
#include "screens/panes/attachments/pager_header.h"

#include "panes_fixture.h"
#include "screens/panes/attachments/viewer_controls.h"

namespace {

class PagerHeaderTest : public PanesTest {
 protected:
  PagerHeaderTest() {
    host = new QWidget;
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(480, 120), host);
    run();
  }
  // The header is a child of the host and goes with it. Each call uses the same rectangle, so a
  // test that makes a second header deletes the first one before, or the two would overlap.
  PagerHeader* make(bool removable) {
    PagerHeaderHooks hooks{.close = [this] { calls.append("close"); },
                           .rename = [this] { calls.append("rename"); },
                           .remove = {}};
    // Without this the remove hook stays an empty function, and the header then builds no remove
    // button at all.
    if (removable) hooks.remove = [this] { calls.append("remove"); };
    auto* header = new PagerHeader(std::move(hooks), host);
    header->setGeometry(0, 0, 480, 44);
    header->show();
    run();
    return header;
  }
  void tap(QWidget* widget) {
    window->click(centre(widget));
    run();
  }

  QWidget* host = nullptr;  // owned by the window
  QStringList calls;
};

TEST_F(PagerHeaderTest, AFileShowsItsButtonsAtTheRightAndARecordingHasNone) {
  PagerHeader* header = make(true);
  header->set(QStringLiteral("plan.txt"), QStringLiteral("Text  ·  2 KB"), true, QStringLiteral("text/plain"),
              true);
  run();
  EXPECT_EQ(header->titleView()->title(), QStringLiteral("plan.txt"));
  EXPECT_EQ(header->titleView()->subtitle(), QStringLiteral("Text  ·  2 KB"));
  EXPECT_TRUE(header->titleView()->renameable());
  ASSERT_NE(header->removeButton(), nullptr);
  // Worked from the right edge: 480 - 12 - 36 puts remove at x = 432, and a further gap of 8 and
  // width of 36 put download at 388. The y of 4 centres a 36 px button in the 44 px header.
  EXPECT_EQ(header->removeButton()->geometry().topLeft(), QPoint(480 - 12 - 36, 4));
  EXPECT_EQ(header->downloadButton()->geometry().topLeft(), QPoint(480 - 12 - 36 - 8 - 36, 4));
  // QRect::right() is the last pixel inside the rectangle, so one is added to get the edge. Here
  // the title has to end at 388 - 8 = 380.
  EXPECT_EQ(header->titleView()->geometry().right() + 1, header->downloadButton()->x() - 8);
  const int fileTitleWidth = header->titleView()->width();

  // The remove hook is still set on this header. The last argument alone takes both file buttons
  // away, so the same header can go from a file to a recording.
  header->set(QStringLiteral("Lecture"), QStringLiteral("Recording  ·  1:05"), false,
              QStringLiteral("audio/*"), false);
  run();
  EXPECT_FALSE(header->downloadButton()->isVisible());
  EXPECT_FALSE(header->removeButton()->isVisible());
  EXPECT_FALSE(header->titleView()->renameable());
  EXPECT_GT(header->titleView()->width(), fileTitleWidth) << "the title takes the buttons' room";
}

TEST_F(PagerHeaderTest, EachButtonAndTheTitleCallTheirOwnHookAndThereIsNoRemoveWithoutOne) {
  PagerHeader* removable = make(true);
  removable->set(QStringLiteral("plan.txt"), {}, true, QStringLiteral("text/plain"), true);
  run();
  tap(removable->titleView());
  tap(removable->removeButton());
  tap(removable->closeButton());
  EXPECT_EQ(calls, (QStringList{"rename", "remove", "close"}));
  // Deleting a child also takes it off its parent's list, so the host will not delete it a second
  // time.
  delete removable;

  PagerHeader* plain = make(false);
  // The button is null here and not merely hidden, so callers have to check the pointer before
  // using it.
  EXPECT_EQ(plain->removeButton(), nullptr);
}

TEST_F(PagerHeaderTest, DownloadIsDimmedUntilItHasAnActionAndThenCallsIt) {
  PagerHeader* header = make(false);
  header->set(QStringLiteral("scan.pdf"), {}, false, QStringLiteral("application/pdf"), true);
  run();
  EXPECT_FALSE(header->downloadButton()->lit());
  int downloads = 0;
  // The button lights up at once, without a turn of the event loop. The action holds a reference
  // to the local counter, and the empty function set below drops it again.
  header->setDownload([&] { ++downloads; });
  EXPECT_TRUE(header->downloadButton()->lit());
  tap(header->downloadButton());
  EXPECT_EQ(downloads, 1);
  header->setDownload({});
  EXPECT_FALSE(header->downloadButton()->lit());
}

TEST_F(PagerHeaderTest, TheBadgeShowsTheEntrysKind) {
  PagerHeader* header = make(false);
  // The rectangle starts at x = 56, and its y of 7 centres 30 px in the 44 px header. All three
  // pictures use it, so they can be compared pixel by pixel.
  const QRect badge(12 + 36 + 8, 7, 30, 30);
  const QImage bare = header->grab(badge).toImage();
  header->set(QStringLiteral("plan.txt"), {}, false, QStringLiteral("text/plain"), true);
  run();
  const QImage file = header->grab(badge).toImage();
  header->set(QStringLiteral("Lecture"), {}, false, QStringLiteral("audio/*"), false);
  run();
  const QImage recording = header->grab(badge).toImage();
  EXPECT_NE(file, bare) << "no badge before an entry is shown";
  EXPECT_NE(recording, file);
}

}  // namespace
