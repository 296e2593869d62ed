// Whether the sketchpad's header and bottom bar are hidden, through runs of
// scrolls, taps and view moves at and away from the top, with and without
// something open over the pages.
#include <gtest/gtest.h>

#include <QtCore/QList>
#include <string>

#include "screens/sketch/model/sketch_chrome_hiding.h"

namespace {

// Replays short scripts of scrolls, taps and view moves against a fresh SketchChromeHiding and
// checks after each step whether the chrome is hidden. A step first sets the two answers the
// object asks for through its callbacks, being at the top and being held, and then makes its call.
// At the end the listener's count is compared with the number of flips seen between steps, so a
// repeated or a missing notice fails as well.
enum class Act { scroll, tap, tapClosingPanel, move, show };

struct Step {
  Act act;
  bool atTop;
  bool held;
  bool hiddenAfter;
};

struct Case {
  std::string name;
  QList<Step> steps;
};

TEST(SketchChromeHidingTest, ScrollsTapsAndMovesHideAndShowTheChromeAsTheReaderExpects) {
  const QList<Case> cases{
      {"a scroll away from the top hides, taps show and hide again",
       {{Act::scroll, false, false, true}, {Act::tap, false, false, false}, {Act::tap, false, false, true}}},
      {"a scroll at the top waits and hides once the view left the top",
       {{Act::scroll, true, false, false}, {Act::move, false, false, true}}},
      {"a view move at the top drops the waiting hide",
       {{Act::scroll, true, false, false},
        {Act::move, true, false, false},
        {Act::move, false, false, false}}},
      {"a shown chrome drops the waiting hide",
       {{Act::scroll, true, false, false},
        {Act::show, true, false, false},
        {Act::move, false, false, false}}},
      {"back at the top the chrome shows",
       {{Act::scroll, false, false, true}, {Act::move, true, false, false}}},
      {"nothing hides while something open holds it",
       {{Act::scroll, false, true, false},
        {Act::tap, false, true, false},
        {Act::scroll, false, false, true}}},
      {"a tap at the top does not hide", {{Act::tap, true, false, false}}},
      {"a tap whose press closed a panel only closes it",
       {{Act::tapClosingPanel, false, false, false}, {Act::tap, false, false, true}}},
      {"a tap that closed a panel still shows hidden chrome",
       {{Act::scroll, false, false, true}, {Act::tapClosingPanel, false, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool atTop = false, held = false;
    // The callbacks capture the locals by reference, so a step changes what the object is told the
    // next time it asks, without a call of its own.
    SketchChromeHiding hiding([&] { return atTop; }, [&] { return held; });
    int notified = 0;
    const Subscription sub = hiding.hidden().listen([&](const bool&) { ++notified; });
    bool was = false;
    int changes = 0;
    for (int i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      // Both are set before the act: a scroll with atTop true must leave the chrome shown, and the
      // move after it with atTop false must then hide it.
      atTop = step.atTop;
      held = step.held;
      switch (step.act) {
        case Act::scroll:
          hiding.hideForScroll();
          break;
        case Act::tap:
          // Each tap needs its press first, which says whether that press closed a panel.
          hiding.pressed(false);
          hiding.tap();
          break;
        case Act::tapClosingPanel:
          hiding.pressed(true);
          hiding.tap();
          break;
        case Act::move:
          hiding.viewMoved();
          break;
        case Act::show:
          hiding.show();
          break;
      }
      EXPECT_EQ(hiding.isHidden(), step.hiddenAfter) << "after step " << i;
      // Compared with the state after the previous step; hidden, shown, hidden from a shown start
      // makes three changes.
      if (hiding.isHidden() != was) ++changes;
      was = hiding.isHidden();
    }
    EXPECT_EQ(notified, changes) << "listeners hear each change once";
  }
}

}  // namespace
