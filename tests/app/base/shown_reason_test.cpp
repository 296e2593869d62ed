/*
 * Runs uncaught::shownReason over a table of failure messages and compares each result with the
 * short text expected for it. A row travels whole as the test's parameter, so a new rule needs
 * only a new row in the table at the end.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include "base/uncaught.h"

namespace {

struct ReasonCase {
  const char* name;
  QString message;
  QString shown;
};
// gtest finds this function by its argument's type and prints the row's name in a failure instead
// of the struct's raw bytes.
void PrintTo(const ReasonCase& c, std::ostream* out) { *out << c.name; }

class ShownReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(ShownReasonTest, KeepsTheReasonWithoutPathsOrTrace) {
  EXPECT_EQ(uncaught::shownReason(GetParam().message), GetParam().shown);
}

// Row names become test names, so they must be unique and hold only letters, digits and
// underscores. In LongCut, 300 letters come out as 119 and the ellipsis, 120 characters in all.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShownReasonTest,
    ::testing::Values(
        ReasonCase{"Plain", "the disk is full", "the disk is full"},
        ReasonCase{"ReasonAfterThePath", "cannot write /home/a b/docs/x.tmp: No space left on device",
                   "No space left on device"},
        ReasonCase{"ReasonAfterTwoPaths", "cannot rename /d/x.tmp to /d/x: Directory not empty",
                   "Directory not empty"},
        ReasonCase{"WordsBeforeTheLastPath", "a document's file no longer holds it: /home/u/.local/docs/x",
                   "a document's file no longer holds it"},
        ReasonCase{
            "TraceLinesDropped",
            "a document's file can no longer be read: /s/x\n#0 0x7f12 qen::read_released\n#1 0x7f34 main",
            "a document's file can no longer be read"},
        ReasonCase{"WindowsPath", R"(cannot open C:\Users\a\x.json: Access is denied.)", "Access is denied."},
        ReasonCase{"QuotedHomePath", "cannot create '~/notes/x'", "cannot create"},
        ReasonCase{"SlashInsideAWordIsNoPath", "read and/or write failed", "read and/or write failed"},
        ReasonCase{"OnlyAPath", "/home/u/x", "unknown error"}, ReasonCase{"Empty", "", "unknown error"},
        ReasonCase{"LongCut", QString(300, u'a'), QString(119, u'a') + u'…'}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
