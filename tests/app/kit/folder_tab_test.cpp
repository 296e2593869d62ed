/*
 * Moves one anchor between two links and checks, step by step, which link points at it and which
 * listeners hear of it.
 */
#include "kit/folder_tab.h"

#include <gtest/gtest.h>

#include "ui/test_kit/ui_test_kit.h"

namespace {

TEST(FolderTabAnchor, TheLinkKnowsItsAnchorAndHearsItsLayouts) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window(QSize(300, 100));
  FolderTabLink link, other;
  int notices = 0, otherNotices = 0;
  Subscription a = link.changed().listen([&] { ++notices; });
  Subscription b = other.changed().listen([&] { ++otherNotices; });
  auto* anchor = new FolderTabAnchor(&link, new QWidget, window.widget());
  anchor->setGeometry(10, 10, 120, 30);
  anchor->show();
  env.settle();
  EXPECT_EQ(link.anchor(), anchor);
  EXPECT_GE(notices, 1) << "after its layout";
  // Only growth from here matters, as the number of layout notices so far is not fixed.
  const int before = notices;
  anchor->resize(140, 30);
  env.settle();
  EXPECT_GT(notices, before);
  anchor->setLink(&other);
  EXPECT_EQ(link.anchor(), nullptr) << "the old link forgets it, without a notice";
  EXPECT_EQ(other.anchor(), anchor);
  // No settle runs after setLink, so the new link's anchor and its one notice arrive within the
  // call.
  EXPECT_EQ(otherNotices, 1);
  const int otherBefore = otherNotices;
  anchor->hide();
  EXPECT_EQ(other.anchor(), nullptr);
  EXPECT_EQ(otherNotices, otherBefore + 1) << "detaching clears and notifies";
}

}  // namespace
