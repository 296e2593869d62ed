/*
 * Runs a styled text controller through text edits, formatting commands and rendering, and
 * compares what comes out with values written by hand or computed a second way. The edit and
 * command tests load text and runs together, attach a counter to the controller, take one step,
 * then compare the runs in encoded form along with the notices and revision raises. The counter
 * has to be attached after loading, or loading would be counted too. Rendering tests look at the
 * span tree or the format ranges, where cuts come from runs, find marks and the composing range
 * together. The last tests mark finds without stored marks, from a query or over a finished tree.
 */
#include "text/controllers/styled_text_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

#include "qt_printers.h"

namespace {

using ui::RichSpan;
using ui::RichStyle;
using ui::TextSelection;

// Decoding from UTF-8 makes lengths and offsets count UTF-16 units, so an emoji in a literal takes
// two positions in a run's bounds.
QString u8(const char* text) { return QString::fromUtf8(text); }

// Text and runs go in through one setContent call, so the runs are taken as positions in the new
// text and are not moved by the edit rule.
std::unique_ptr<StyledTextController> controllerWith(const char* text, const char* spansJson) {
  auto controller = std::make_unique<StyledTextController>();
  controller->setContent(u8(text), StyleSpan::parseList(u8(spansJson)));
  return controller;
}

// Encodes the list in its present order. Attributes that are not set are left out and the keys
// have a fixed order, so a run read with "sz" before "b" comes out with "b" first and expected
// strings must follow that order.
QString encoded(const StyledTextController& controller) { return StyleSpan::encodeList(controller.spans); }

// Counts the notices of a controller and the raises of its revision.
struct Notices {
  // In the initializers the name controller means the parameter, so the revision can be read
  // before the member reference is bound. The callback captures this, so a Notices must stay where
  // it was built and must not be copied.
  explicit Notices(StyledTextController& controller)
      : revisionAtStart(controller.revision.value()),
        controller(controller),
        subscription(controller.listen([this] { ++count; })) {}
  // Counts from the value at construction, so raises made during set-up do not show.
  int revisions() const { return controller.revision.value() - revisionAtStart; }

  int count = 0;
  int revisionAtStart;
  StyledTextController& controller;
  // Declared last, so it is set up when count is already zero and destroyed before the members its
  // callback uses.
  Subscription subscription;
};

// ---- spans follow the text ----

struct EditCase {
  const char* name;
  const char* text;
  const char* spans;
  // The whole text after the edit, not a description of the edit; the controller has to work out
  // what was replaced.
  const char* newText;
  // The runs after the edit, as encoded() writes them.
  const char* expected;
  int revisions;  // raises of the revision by the edit
};

// GoogleTest finds this through the argument's namespace and prints the case by name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

class SpansFollowEditsTest : public ::testing::TestWithParam<EditCase> {};

// The text is heard to change once in each case, even where no run moves. The revision tells the
// two apart: it rises only when the edit changes the runs.
TEST_P(SpansFollowEditsTest, Spans) {
  const EditCase& c = GetParam();
  auto controller = controllerWith(c.text, c.spans);
  Notices notices(*controller);
  // setText carries no caret or range, so the replaced stretch follows from comparing old and new
  // text alone.
  controller->setText(u8(c.newText));
  EXPECT_EQ(encoded(*controller), u8(c.expected));
  EXPECT_EQ(notices.revisions(), c.revisions);
  EXPECT_EQ(notices.count, 1);
}

// The edit is what remains between the common prefix and the common suffix. For abcdef to axdef
// these are a and def, so [1, 3) is replaced by one character and the bold run [1, 3) becomes [1,
// 2). An insertion at a run's end extends it, one at its start pushes it along. In ab to abb the
// prefix is the whole of ab, so the new b goes in at 2, past the run that ends at 1, and the
// revision stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpansFollowEditsTest,
    ::testing::Values(
        EditCase{"TypedAtRunEndJoinsIt", "abc", R"([{"s":0,"e":3,"b":1}])", "abcd",
                 R"([{"s":0,"e":4,"b":1}])", 1},
        EditCase{"TypedAtRunStartStaysOutside", "abc", R"([{"s":0,"e":3,"b":1}])", "xabc",
                 R"([{"s":1,"e":4,"b":1}])", 1},
        EditCase{"TypedInsideRunJoinsIt", "abc", R"([{"s":0,"e":3,"b":1}])", "aXbc",
                 R"([{"s":0,"e":4,"b":1}])", 1},
        EditCase{"TypedWhereRunsTouchJoinsTheLeftOne", "ab", R"([{"s":0,"e":1,"b":1},{"s":1,"e":2,"i":1}])",
                 "axb", R"([{"s":0,"e":2,"b":1},{"s":2,"e":3,"i":1}])", 1},
        EditCase{"TypingOverAWholeRunKeepsItsAttributes", "abcdef", R"([{"s":1,"e":3,"b":1}])", "axdef",
                 R"([{"s":1,"e":2,"b":1}])", 1},
        EditCase{"DeletionShrinksTheRunItCuts", "abcdef", R"([{"s":1,"e":4,"b":1}])", "abdef",
                 R"([{"s":1,"e":3,"b":1}])", 1},
        EditCase{"DeletionRemovesTheRunItCovers", "abcdef", R"([{"s":2,"e":3,"b":1},{"s":4,"e":6,"u":1}])",
                 "abdef", R"([{"s":3,"e":5,"u":1}])", 1},
        // The middle is placed after the longest common prefix, so deleting
        // the first a counts as deleting the second, the bold one.
        EditCase{"DeletingFirstOfEqualNeighboursDeletesTheSecond", "aab", R"([{"s":1,"e":2,"b":1}])", "ab",
                 "", 1},
        EditCase{"TypingTheCharacterAfterTheCaretCountsAsTypedAfterIt", "ab", R"([{"s":0,"e":1,"b":1}])",
                 "abb", R"([{"s":0,"e":1,"b":1}])", 0},
        // Replacing [1, 4) of abcdef: the bold run is cut at 1, the italic
        // run's start moves to 1 and takes the replacement.
        EditCase{"ReplacingAcrossRuns", "abcdef", R"([{"s":0,"e":2,"b":1},{"s":3,"e":6,"i":1}])", "aXYef",
                 R"([{"s":0,"e":1,"b":1},{"s":1,"e":5,"i":1}])", 1},
        EditCase{"EditAfterEveryRunMovesNothing", "abc", R"([{"s":0,"e":1,"b":1}])", "abcd",
                 R"([{"s":0,"e":1,"b":1}])", 0},
        EditCase{"InsertBeforeEveryRunMovesThemAll", "abcd", R"([{"s":1,"e":2,"b":1},{"s":2,"e":4,"i":1}])",
                 "--abcd", R"([{"s":3,"e":4,"b":1},{"s":4,"e":6,"i":1}])", 1},
        EditCase{"DeletingTheWholeTextRemovesEveryRun", "abcd",
                 R"([{"s":0,"e":2,"b":1},{"s":2,"e":4,"i":1}])", "", "", 1},
        // Plain runs read from a stored list move like any other.
        EditCase{"PlainRunsMoveToo", "abc", R"([{"s":1,"e":3}])", "Xabc", R"([{"s":2,"e":4}])", 1},
        EditCase{"NoSpansNoRevision", "abc", "", "xyz", "", 0},
        // Surrogate pairs count as two code units.
        EditCase{"SurrogatePairBeforeRun", "ab", R"([{"s":1,"e":2,"b":1}])", "\U0001F600ab",
                 R"([{"s":3,"e":4,"b":1}])", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StyledTextController, SelectionOnlyChangeMovesNoSpan) {
  auto controller = controllerWith("abc", R"([{"s":0,"e":3,"b":1}])");
  Notices notices(*controller);
  // Moving the selection is a change of value that listeners hear, but it is no edit of the text,
  // so the runs and the revision must stay.
  controller->setSelection(TextSelection{1, 2});
  EXPECT_EQ(encoded(*controller), u8(R"([{"s":0,"e":3,"b":1}])"));
  EXPECT_EQ(notices.revisions(), 0);
  EXPECT_EQ(notices.count, 1);
  EXPECT_EQ(controller->value().selection, (TextSelection{1, 2}));
}

// Of ten characters, the run 5 to 20 keeps its part up to 10, while the run 12 to 15 lies wholly
// beyond the end and is dropped. Loading also leaves no selection and no composing range, so
// nothing still points into the earlier text.
TEST(StyledTextController, SetContentClampsSpansWithoutRaisingTheRevision) {
  StyledTextController controller;
  int notices = 0;
  const Subscription subscription = controller.listen([&] { ++notices; });
  controller.setContent(u8("0123456789"),
                        StyleSpan::parseList(u8(R"([{"s":5,"e":20,"b":1},{"s":12,"e":15,"i":1}])")));
  EXPECT_EQ(encoded(controller), u8(R"([{"s":5,"e":10,"b":1}])"));
  // Loading is heard by listeners but is not counted as a change of the styling; the revision
  // stays at the value a new controller has.
  EXPECT_EQ(controller.revision.value(), 0);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(controller.value().selection, (TextSelection{-1, -1}));
  EXPECT_FALSE(controller.value().composing.isValid());
}

// A new content does not move the spans it brings along.
TEST(StyledTextController, SetContentDoesNotApplyTheEditRule) {
  auto controller = controllerWith("abc", R"([{"s":0,"e":3,"b":1}])");
  // Going from abc to xxabc looks like two characters inserted at 0. Were the edit rule applied to
  // the new run, it would start at 4 instead of 2; the old bold run is replaced, not kept.
  controller->setContent(u8("xxabc"), StyleSpan::parseList(u8(R"([{"s":2,"e":5,"i":1}])")));
  EXPECT_EQ(encoded(*controller), u8(R"([{"s":2,"e":5,"i":1}])"));
}

// ---- formatting commands ----

TEST(StyledTextController, ToggleOnAHalfBoldSelectionBoldsAllThenUnbolds) {
  auto controller = controllerWith("abcdef", R"([{"s":0,"e":2,"b":1}])");
  Notices notices(*controller);
  // Only 0 to 2 of the range is bold, so the toggle sets bold on the whole of it. The two pieces
  // then have equal attributes and merge into one run, 0 to 4.
  controller->toggleAttr({0, 4}, u"b");
  EXPECT_EQ(encoded(*controller), u8(R"([{"s":0,"e":4,"b":1}])"));
  controller->toggleAttr({4, 0}, u"b");  // a backward selection is the same range
  // Now the whole range is bold, so the same toggle takes it away. The run left without attributes
  // is dropped, not kept as a plain one.
  EXPECT_EQ(encoded(*controller), u8(""));
  EXPECT_EQ(notices.count, 2);
  EXPECT_EQ(notices.revisions(), 2);
}

TEST(StyledTextController, AdjacentEqualRunsMerge) {
  auto controller = controllerWith("abcd", "");
  controller->toggleAttr({0, 2}, u"b");
  // The second range starts where the first ends. Without a merge the list would hold 0 to 2 and 2
  // to 4 as separate bold runs.
  controller->toggleAttr({2, 4}, u"b");
  EXPECT_EQ(encoded(*controller), u8(R"([{"s":0,"e":4,"b":1}])"));
}

TEST(StyledTextController, ToggleKeepsTheOtherAttributesOfAMixedSelection) {
  auto controller = controllerWith("abcdef", R"([{"s":0,"e":4,"b":1,"col":"E5484D"}])");
  // The range cuts the bold run at 2. The piece 2 to 4 gains italic beside its bold and colour,
  // and the unstyled stretch 4 to 6 gets a new run with italic alone.
  controller->toggleAttr({2, 6}, u"i");
  EXPECT_EQ(encoded(*controller), u8(R"([{"s":0,"e":2,"b":1,"col":"E5484D"},)"
                                     R"({"s":2,"e":4,"b":1,"i":1,"col":"E5484D"},{"s":4,"e":6,"i":1}])"));
  // Cuts at 1 and 5 turn three runs into five. Neighbours stay apart here because no two of them
  // have equal attributes.
  controller->toggleAttr({1, 5}, u"u");  // any other key is underline
  EXPECT_EQ(encoded(*controller), u8(R"([{"s":0,"e":1,"b":1,"col":"E5484D"},)"
                                     R"({"s":1,"e":2,"b":1,"u":1,"col":"E5484D"},)"
                                     R"({"s":2,"e":4,"b":1,"i":1,"u":1,"col":"E5484D"},)"
                                     R"({"s":4,"e":5,"i":1,"u":1},{"s":5,"e":6,"i":1}])"));
}

struct InvalidSelectionCase {
  const char* name;
  TextSelection selection;
};

void PrintTo(const InvalidSelectionCase& c, std::ostream* out) { *out << c.name; }

// Ranges that the commands must refuse as a whole. The text has four characters, so 2 to 5 is
// turned down and not cut to 2 to 4; setLineSize differs here, as it clamps a range that runs past
// the end.
class CommandsIgnoreInvalidSelectionTest : public ::testing::TestWithParam<InvalidSelectionCase> {};

TEST_P(CommandsIgnoreInvalidSelectionTest, NothingChangesNobodyHears) {
  auto controller = controllerWith("abcd", R"([{"s":0,"e":2,"b":1}])");
  Notices notices(*controller);
  const TextSelection selection = GetParam().selection;
  controller->toggleAttr(selection, u"b");
  controller->clearStyle(selection);
  controller->setColor(selection, u8("E5484D"), std::nullopt, false);
  // restyle takes plain bounds instead of a selection, so the same check has to hold for it too.
  // Were the callback run for the caret or a bad range, an underline would show in the runs.
  controller->restyle(selection.base, selection.extent, [](StyleSpan& run) { run.u = true; });
  EXPECT_EQ(encoded(*controller), u8(R"([{"s":0,"e":2,"b":1}])"));
  // A refused command is silent: a notice without a change would make listeners do work for
  // nothing.
  EXPECT_EQ(notices.count, 0);
  EXPECT_EQ(notices.revisions(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandsIgnoreInvalidSelectionTest,
                         ::testing::Values(InvalidSelectionCase{"Caret", {1, 1}},
                                           InvalidSelectionCase{"NoSelection", {-1, -1}},
                                           InvalidSelectionCase{"StartBelowZero", {-1, 2}},
                                           InvalidSelectionCase{"EndBeyondText", {2, 5}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StyledTextController, ClearStyleRemovesEveryAttributeInTheSelectionOnly) {
  auto controller = controllerWith("abcdef", R"([{"s":0,"e":6,"b":1,"i":1,"col":"E5484D","ff":"serif"}])");
  // The run is split in two around the cleared range. The middle has no attributes left and
  // therefore no run, and both outer parts keep all of theirs, the font included.
  controller->clearStyle({2, 4});
  EXPECT_EQ(encoded(*controller), u8(R"([{"s":0,"e":2,"b":1,"i":1,"col":"E5484D","ff":"serif"},)"
                                     R"({"s":4,"e":6,"b":1,"i":1,"col":"E5484D","ff":"serif"}])"));
}

TEST(StyledTextController, SetColorSetsOneColourAndNoneRemovesIt) {
  auto controller = controllerWith("abcdef", R"([{"s":0,"e":4,"col":"E5484D"}])");
  // The last argument picks which colour is set: true the highlight, false the text colour. The
  // other colour passed is ignored, so 00FF00 appears nowhere and the text colour of 0 to 4 stays.
  controller->setColor({2, 6}, u8("00FF00"), u8("FFEE00"), true);
  EXPECT_EQ(
      encoded(*controller),
      u8(R"([{"s":0,"e":2,"col":"E5484D"},{"s":2,"e":4,"col":"E5484D","hl":"FFEE00"},{"s":4,"e":6,"hl":"FFEE00"}])"));
  // An absent value removes the picked colour. The run 0 to 2 then has nothing left and goes, and
  // 2 to 4 and 4 to 6 now differ in nothing, so they merge into 2 to 6.
  controller->setColor({0, 6}, std::nullopt, u8("000000"), false);
  EXPECT_EQ(encoded(*controller), u8(R"([{"s":2,"e":6,"hl":"FFEE00"}])"));
}

// A plain run read from storage stays until a command merges it away.
TEST(StyledTextController, CommandsDropStoredPlainRuns) {
  auto controller = controllerWith("abcdef", R"([{"s":0,"e":3},{"s":4,"e":6,"b":1}])");
  // The toggled range does not touch the plain run 0 to 3, yet that run goes too, because a
  // command tidies the whole list and not just the part it changes.
  controller->toggleAttr({4, 5}, u"i");
  EXPECT_EQ(encoded(*controller), u8(R"([{"s":4,"e":5,"b":1,"i":1},{"s":5,"e":6,"b":1}])"));
}

TEST(StyledTextController, RestyleEditsEveryRunAndMerges) {
  auto controller = controllerWith("abcdef", R"([{"s":1,"e":2,"b":1}])");
  Notices notices(*controller);
  // The range holds three stretches: unstyled 0 to 1, bold 1 to 2 and unstyled 2 to 4. The
  // callback's change reaches all three, and the gaps get runs of their own. It still counts as
  // one notice and one revision.
  controller->restyle(0, 4, [](StyleSpan& run) { run.ff = QStringLiteral("mono"); });
  EXPECT_EQ(encoded(*controller),
            u8(R"([{"s":0,"e":1,"ff":"mono"},{"s":1,"e":2,"b":1,"ff":"mono"},{"s":2,"e":4,"ff":"mono"}])"));
  EXPECT_EQ(notices.count, 1);
  EXPECT_EQ(notices.revisions(), 1);
}

struct LineSizeCase {
  const char* name;
  const char* text;
  const char* spans;
  TextSelection selection;
  const char* size;  // nullptr for none
  const char* expected;
  // Whether the call changes anything; if so, exactly one notice and one revision raise are
  // expected, otherwise none of either.
  bool acts;
};

void PrintTo(const LineSizeCase& c, std::ostream* out) { *out << c.name; }

class SetLineSizeTest : public ::testing::TestWithParam<LineSizeCase> {};

TEST_P(SetLineSizeTest, Lines) {
  const LineSizeCase& c = GetParam();
  auto controller = controllerWith(c.text, c.spans);
  Notices notices(*controller);
  // The null pointer must become an absent size here, as building a string from it would give a
  // present but empty one.
  controller->setLineSize(c.selection, c.size ? std::optional(u8(c.size)) : std::nullopt);
  EXPECT_EQ(encoded(*controller), u8(c.expected));
  EXPECT_EQ(notices.count, c.acts ? 1 : 0);
  EXPECT_EQ(notices.revisions(), c.acts ? 1 : 0);
}

// The selection is widened to whole lines before the size is applied. In ab, cd, ef the lines lie
// at 0 to 2, 3 to 5 and 6 to 8, so a caret at 4 sizes 3 to 5, without the line break, and the
// range 1 to 4 sizes 0 to 5. The same size switches off only when it already covers the whole
// line: with 0 to 2 of abcd sized, the rest is filled in instead. A caret on an empty line has
// nothing to size, so nobody is notified.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetLineSizeTest,
    ::testing::Values(
        LineSizeCase{"CaretSizesItsLine", "ab\ncd\nef", "", {4, 4}, "l", R"([{"s":3,"e":5,"sz":"l"}])", true},
        LineSizeCase{
            "SameSizeAgainSwitchesItOff", "ab\ncd\nef", R"([{"s":3,"e":5,"sz":"l"}])", {3, 3}, "l", "", true},
        LineSizeCase{"OtherSizeReplacesIt",
                     "ab\ncd",
                     R"([{"s":3,"e":5,"sz":"l"}])",
                     {5, 5},
                     "m",
                     R"([{"s":3,"e":5,"sz":"m"}])",
                     true},
        LineSizeCase{"PartlySizedLineGetsTheSize",
                     "abcd",
                     R"([{"s":0,"e":2,"sz":"l","b":1}])",
                     {1, 1},
                     "l",
                     R"([{"s":0,"e":2,"b":1,"sz":"l"},{"s":2,"e":4,"sz":"l"}])",
                     true},
        LineSizeCase{"NoneRemovesTheSize",
                     "abcd",
                     R"([{"s":0,"e":4,"sz":"m","i":1}])",
                     {2, 2},
                     nullptr,
                     R"([{"s":0,"e":4,"i":1}])",
                     true},
        // The block of lines, the line breaks between them included.
        LineSizeCase{
            "SelectionOverSeveralLines", "ab\ncd\nef", "", {1, 4}, "m", R"([{"s":0,"e":5,"sz":"m"}])", true},
        LineSizeCase{
            "CaretAtLineStartTakesThatLine", "ab\ncd", "", {3, 3}, "l", R"([{"s":3,"e":5,"sz":"l"}])", true},
        LineSizeCase{
            "CaretAtLineEndTakesThatLine", "ab\ncd", "", {2, 2}, "l", R"([{"s":0,"e":2,"sz":"l"}])", true},
        LineSizeCase{
            "SelectionBeyondTextIsClamped", "ab\ncd", "", {4, 40}, "l", R"([{"s":3,"e":5,"sz":"l"}])", true},
        LineSizeCase{"EmptyLineDoesNothing", "ab\n\ncd", "", {3, 3}, "l", "", false},
        LineSizeCase{"EmptyTextDoesNothing", "", "", {0, 0}, "l", "", false},
        LineSizeCase{"NoSelectionDoesNothing", "abc", "", {-1, -1}, "l", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct AttrsAtCase {
  const char* name;
  const char* spans;
  TextSelection selection;
  const char* expected;  // the span found, encoded; "" for an attribute-free one
};

void PrintTo(const AttrsAtCase& c, std::ostream* out) { *out << c.name; }

class AttrsAtTest : public ::testing::TestWithParam<AttrsAtCase> {};

TEST_P(AttrsAtTest, Span) {
  const AttrsAtCase& c = GetParam();
  auto controller = controllerWith("abcdefgh", c.spans);
  const StyleSpan found = controller->attrsAt(c.selection);
  // A plain run would still be encoded with its start and end, so it is turned into an empty
  // string here; the cases then need not say which bounds an unstyled answer has.
  EXPECT_EQ(found.isPlain() ? QString() : StyleSpan::encodeList({found}), u8(c.expected));
}

// A caret takes the attributes of the character before it: with a bold run 2 to 4, the caret at 4
// looks at character 3 and finds bold, while the caret at 2 looks at character 1 and finds none.
// At 0 there is no character before, so the first one counts. A range looks at its first selected
// character, so 2 to 4 gives the run starting at 2 and not the one ending there.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttrsAtTest,
    ::testing::Values(
        AttrsAtCase{
            "CaretAfterRunGivesTheRun", R"([{"s":2,"e":4,"b":1}])", {4, 4}, R"([{"s":2,"e":4,"b":1}])"},
        AttrsAtCase{"CaretAtRunStartGivesThePlainBefore", R"([{"s":2,"e":4,"b":1}])", {2, 2}, ""},
        AttrsAtCase{
            "CaretAtZeroGivesTheRunFromZero", R"([{"s":0,"e":3,"i":1}])", {0, 0}, R"([{"s":0,"e":3,"i":1}])"},
        AttrsAtCase{"CaretAfterPlainText", R"([{"s":4,"e":6,"b":1}])", {3, 3}, ""},
        AttrsAtCase{"RangeGivesTheFirstSelectedCharacter",
                    R"([{"s":0,"e":2,"b":1},{"s":2,"e":4,"u":1}])",
                    {2, 4},
                    R"([{"s":2,"e":4,"u":1}])"},
        AttrsAtCase{"RangeStartingInPlainText", R"([{"s":3,"e":6,"b":1}])", {2, 5}, ""},
        AttrsAtCase{"NoSelection", R"([{"s":0,"e":3,"b":1}])", {-1, -1}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- find marks ----

TEST(StyledTextController, FindMarksNotifyAndClearOnlyWhenSet) {
  auto controller = controllerWith("abcabc", "");
  Notices notices(*controller);
  // With no marks set there is nothing to clear, so this must not notify.
  controller->clearFindMarks();
  EXPECT_EQ(notices.count, 0);
  // The second argument is an index into the ranges, counted from zero, so 3 to 6 is the current
  // mark. After clearing, the index is -1.
  controller->setFindMarks({{0, 3}, {3, 6}}, 1);
  EXPECT_EQ(notices.count, 1);
  EXPECT_EQ(controller->findRanges().size(), 2u);
  EXPECT_EQ(controller->findCurrent(), 1);
  controller->clearFindMarks();
  EXPECT_EQ(notices.count, 2);
  EXPECT_TRUE(controller->findRanges().empty());
  EXPECT_EQ(controller->findCurrent(), -1);
  // Marks are drawn over the text but are no part of its styling, so they leave the revision
  // alone.
  EXPECT_EQ(notices.revisions(), 0);
}

// Text edits leave find marks where they are; the owner finds again.
TEST(StyledTextController, EditsDoNotMoveFindMarks) {
  auto controller = controllerWith("abcabc", R"([{"s":0,"e":1,"b":1}])");
  controller->setFindMarks({{3, 6}});
  // The two characters put in at the start move the bold run, but the mark stays at 3 to 6, which
  // now covers other letters. Whoever sets marks has to set them again after an edit.
  controller->setText(u8("xxabcabc"));
  EXPECT_EQ(controller->findRanges(), (std::vector<styled_text::FindRange>{{3, 6}}));
}

// ---- rendering ----

RichStyle baseStyle(std::optional<double> size = std::nullopt) {
  RichStyle style;
  style.size = size;
  style.color = QColor(Qt::darkGray);
  return style;
}

QColor withAlpha(QRgb rgb, float alpha) {
  // fromRgb ignores the top byte, so a value such as 0xFFEE00 starts out opaque and gets its alpha
  // from the next line.
  QColor color = QColor::fromRgb(rgb);
  color.setAlphaF(alpha);
  return color;
}

TEST(StyledTextRendering, PlainTextIsOneSpanWithoutChildren) {
  StyledTextController controller;
  controller.setText(u8("hello"));
  const RichSpan span = controller.buildTextSpan(baseStyle(), true);
  // Text without runs or marks sits on the root itself, with no child to hold it.
  EXPECT_EQ(span, (RichSpan{RichSpan::Kind::Text, baseStyle(), u8("hello"), {}}));
}

// Cuts fall at the bounds of runs (0, 4, 6, 8), marks (2, 3, 5, 7) and the composing range (3, 5).
// Together they give seven pieces, with ab the only one of two letters; the checks below go
// through them in order.
TEST(StyledTextRendering, PiecesAtSpanFindAndComposingBounds) {
  auto controller = controllerWith("abcdefgh", R"([{"s":0,"e":4,"b":1,"col":"E5484D"},{"s":6,"e":8,"u":1}])");
  controller->setFindMarks({{2, 3}, {5, 7}}, 1);
  // The text is handed back as it is, so the runs stay; the call is there for the composing range
  // 3 to 5.
  controller->setValue({controller->text(), TextSelection::collapsed(8), {3, 5}});
  const RichSpan span = controller->buildTextSpan(baseStyle(), true);

  ASSERT_EQ(span.style, baseStyle());
  EXPECT_FALSE(span.text);
  QStringList texts;
  // A piece without text shows as a question mark in the list instead of ending the test with a
  // bad access.
  for (const RichSpan& piece : span.children) texts << piece.text.value_or(u8("?"));
  EXPECT_EQ(texts, (QStringList{"ab", "c", "d", "e", "f", "g", "h"}));

  RichStyle boldRed;
  boldRed.weight = 700;
  boldRed.color = QColor::fromRgb(0xE5484D);
  EXPECT_EQ(span.children[0].style, boldRed);
  RichStyle marked = boldRed;  // a find mark replaces the background only
  marked.background = styled_text::kFindMatchBackground;
  EXPECT_EQ(span.children[1].style, marked);
  RichStyle composing = boldRed;
  composing.underline = true;
  // The letter d lies in both the bold run and the composing range, so it has the run's style with
  // an underline added.
  EXPECT_EQ(span.children[2].style, composing);
  RichStyle plainComposing;
  plainComposing.underline = true;
  EXPECT_EQ(span.children[3].style, plainComposing);
  RichStyle current;
  current.background = styled_text::kFindCurrentBackground;
  current.color = styled_text::kFindCurrentText;
  // The current mark sets a text colour as well as a background, while other marks set the
  // background alone.
  EXPECT_EQ(span.children[4].style, current);
  current.underline = true;  // the underline of the span stays under the current mark
  EXPECT_EQ(span.children[5].style, current);
  RichStyle underlined;
  underlined.underline = true;
  EXPECT_EQ(span.children[6].style, underlined);
}

// The formats an editor lays the text out with are those of the rendered tree, flattened, with and
// without a composing range, and with spans and marks reaching past the text.
TEST(StyledTextRendering, FormatRangesAreThoseOfTheFlattenedSpan) {
  auto controller =
      controllerWith("abcdefgh\nijk",
                     R"([{"s":0,"e":4,"b":1,"col":"E5484D"},{"s":6,"e":10,"u":1},{"s":11,"e":12,"sz":"l"}])");
  controller->setFindMarks({{2, 3}, {5, 7}, {11, 20}}, 1);
  controller->setValue({controller->text(), TextSelection::collapsed(8), {3, 5}});
  for (const bool composing : {false, true}) {
    SCOPED_TRACE(composing);
    // The run with a line size scales the base size, so it is checked with a given size and with
    // none.
    for (const std::optional<double> size : {std::optional<double>(), std::optional<double>(18)}) {
      const QList<QTextLayout::FormatRange> flat =
          ui::flatten(controller->buildTextSpan(baseStyle(size), composing)).formats;
      const QList<QTextLayout::FormatRange> ranges = controller->formatRanges(baseStyle(size), composing);
      // Stops here when the counts differ, since the loop below indexes both lists by the same
      // number.
      ASSERT_EQ(ranges.size(), flat.size());
      for (qsizetype k = 0; k < flat.size(); ++k) {
        EXPECT_EQ(ranges[k].start, flat[k].start) << k;
        EXPECT_EQ(ranges[k].length, flat[k].length) << k;
        EXPECT_EQ(ranges[k].format, flat[k].format) << k;
      }
    }
  }
  controller->clearFindMarks();
  controller->setContent(u8("plain"), {});
  // Even text without runs gets one range over all five characters, because these ranges include
  // the base style.
  ASSERT_EQ(controller->formatRanges(baseStyle(), false).size(), 1);
  EXPECT_EQ(controller->formatRanges(baseStyle(), false)[0].length, 5);
}

// The overlay formats after each edit, cut anew only around what changed, are the whole text's formats
// less those in the base style, from the same text, spans and marks: typing in and between spans, a cut
// across a span's end, a paste at the start, marks found before the current one, the current one moving,
// spans out of order and overlapping, a mark past the shortened end, marks left where they were while the
// text before them changed, and another base style.
TEST(StyledTextRendering, OverlayRangesAfterEachEditAreThoseOfTheWholeText) {
  auto controller = controllerWith(
      "The quick brown fox\njumps over\nthe lazy dog, the lazy dog.",
      R"([{"s":4,"e":9,"b":1},{"s":16,"e":19,"i":1},{"s":20,"e":25,"u":1},{"s":36,"e":40,"col":"E5484D"}])");
  controller->setFindMarks({{31, 35}, {45, 49}}, 1);
  const auto splice = [&](int at, int removed, const char* inserted) {
    // Kept in a variable because the edit needs its length in UTF-16 units, both for the stretch
    // put in and for the caret after it.
    const QString text = u8(inserted);
    controller->splice({at, removed, text.size()}, text, TextSelection::collapsed(at + int(text.size())));
  };
  // Stands in for the owner of the marks, who finds again after an edit: marks starting at or
  // after the place move by the given amount, the others stay. The index of the current mark is
  // kept.
  const auto shiftMarks = [&](int at, int by) {
    std::vector<styled_text::FindRange> marks = controller->findRanges();
    for (auto& mark : marks)
      if (mark.start >= at) mark = {mark.start + by, mark.end + by};
    controller->setFindMarks(marks, controller->findCurrent());
  };
  // The steps run in order on one controller, so each starts from the text, runs and marks the one
  // before it left. Reordering them changes the positions they work at. A size of 0 stands for no
  // base size.
  const struct {
    const char* name;
    std::function<void()> edit;
    double size;
  } steps[] = {
      {"a letter typed in a bold span", [&] { splice(6, 0, "x"), shiftMarks(6, 1); }, 0},
      {"a letter typed between spans", [&] { splice(12, 0, "y"), shiftMarks(12, 1); }, 0},
      {"a cut across a span's end", [&] { splice(17, 6, ""), shiftMarks(17, -6); }, 0},
      {"a paste at the start", [&] { splice(0, 0, "Once more: "), shiftMarks(0, 11); }, 0},
      {"a mark found before the current one",
       [&] {
         std::vector<styled_text::FindRange> marks = controller->findRanges();
         marks.insert(marks.begin(), {1, 3});
         // With a mark put in front, index 1 now means what was the first mark before, so the
         // current mark changes along with the numbering.
         controller->setFindMarks(marks, 1);
       },
       0},
      {"the current mark moving on", [&] { controller->setFindMarks(controller->findRanges(), 2); }, 0},
      {"a span out of order over others",
       [&] {
         // Written straight into the list, past the commands that would tidy it, so it stands last
         // although it starts at 2 and overlaps others. Such a write tells nobody, hence the
         // notice by hand on the next line.
         controller->spans.push_back(StyleSpan(2, 30, false, false, true));
         controller->notifyListeners();
       },
       0},
      {"a letter typed in the overlap", [&] { splice(20, 0, "z"), shiftMarks(20, 1); }, 0},
      {"a mark past the shortened end",
       [&] {
         const int length = int(controller->text().size());
         // The mark first reaches ten past the end. Cutting the last two characters then leaves it
         // two characters of text and twelve beyond.
         controller->setFindMarks({{length - 4, length + 10}}, 0);
         splice(length - 2, 2, "");
       },
       0},
      {"a letter at the end", [&] { splice(int(controller->text().size()), 0, "!"); }, 0},
      {"a letter typed before marks left where they were",
       [&] {
         controller->setFindMarks({{5, 8}, {40, 44}}, 0);
         (void)controller->overlayRanges(baseStyle());
         splice(2, 0, "w");
       },
       0},
      {"letters taken out before marks left where they were", [&] { splice(2, 3, ""); }, 0},
      {"another base style", [] {}, 18},
  };
  // The first ranges are made before any step, so the first edit too has an earlier result to
  // start from.
  ASSERT_FALSE(controller->overlayRanges(baseStyle()).isEmpty());
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.edit();
    const std::optional<double> size = step.size > 0 ? std::optional(step.size) : std::nullopt;
    const QList<QTextLayout::FormatRange> ranges = controller->overlayRanges(baseStyle(size));
    // The qualified name calls the base class's function on the same object, past the controller's
    // own, which gives the ranges to compare with.
    const QList<QTextLayout::FormatRange> expected =
        controller->ui::TextEditingController::overlayRanges(baseStyle(size));
    // Two empty lists would be equal and prove nothing, so there must be something to compare.
    ASSERT_FALSE(expected.isEmpty());
    ASSERT_EQ(ranges.size(), expected.size());
    for (qsizetype k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(ranges[k].start, expected[k].start) << k;
      EXPECT_EQ(ranges[k].length, expected[k].length) << k;
      EXPECT_EQ(ranges[k].format, expected[k].format) << k;
    }
  }
}

TEST(StyledTextRendering, ComposingOnlyWhenAskedAndInsideTheText) {
  StyledTextController controller;
  controller.setValue({u8("abc"), TextSelection::collapsed(3), {1, 3}});
  // The composing range is set, but without the flag it cuts nothing and the text stays on the
  // root.
  EXPECT_EQ(controller.buildTextSpan(baseStyle(), false).children.size(), 0u);
  ASSERT_EQ(controller.buildTextSpan(baseStyle(), true).children.size(), 2u);
  EXPECT_EQ(controller.buildTextSpan(baseStyle(), true).children[1].style->underline, true);
  // A composing range past the end is ignored as a whole, not shortened to 1 to 3 as a run or a
  // mark would be.
  controller.setValue({u8("abc"), TextSelection::collapsed(3), {1, 9}});
  EXPECT_EQ(controller.buildTextSpan(baseStyle(), true).children.size(), 0u);
}

struct SizeCase {
  const char* name;
  const char* spans;
  std::optional<double> baseSize;
  // No value means the piece sets no weight and inherits that of the base.
  std::optional<int> weight;
  double size;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class LineSizeRenderingTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(LineSizeRenderingTest, WeightAndSize) {
  const SizeCase& c = GetParam();
  auto controller = controllerWith("ab", c.spans);
  const RichSpan span = controller->styledSpan(controller->text(), baseStyle(c.baseSize));
  // One run over the whole text still gives a child, because its style differs from the root's.
  ASSERT_EQ(span.children.size(), 1u);
  const RichStyle& style = *span.children[0].style;
  EXPECT_EQ(style.weight, c.weight);
  ASSERT_TRUE(style.size);
  EXPECT_DOUBLE_EQ(*style.size, c.size);
}

// Size l scales the base by 1.45, so 20 becomes 29, and m by 1.2, so 20 becomes 24; without a base
// size 14 is used, which gives 20.3 for l. The bold flag lifts the 600 of m to 700. An unknown
// size scales like m but leaves the weight alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineSizeRenderingTest,
    ::testing::Values(
        SizeCase{"HeadingIsBold", R"([{"s":0,"e":2,"sz":"l"}])", 20.0, 700, 29.0},
        SizeCase{"SubheadingIsSemiBold", R"([{"s":0,"e":2,"sz":"m"}])", 20.0, 600, 24.0},
        SizeCase{"BoldSubheadingIsBold", R"([{"s":0,"e":2,"sz":"m","b":1}])", 20.0, 700, 24.0},
        SizeCase{"BaseSizeFourteenWhenNone", R"([{"s":0,"e":2,"sz":"l"}])", std::nullopt, 700, 14 * 1.45},
        SizeCase{"UnknownSizeInheritsWeight", R"([{"s":0,"e":2,"sz":"xl"}])", 20.0, std::nullopt, 24.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StyledTextRendering, ColoursFromHexAndBlackWhenUnreadable) {
  auto controller = controllerWith("abcd", R"([{"s":0,"e":2,"col":"#E5484D"},{"s":2,"e":4,"hl":"ffee00"}])");
  const RichSpan span = controller->styledSpan(controller->text(), baseStyle());
  ASSERT_EQ(span.children.size(), 2u);
  // The leading # makes the colour unreadable, and it falls back to black instead of the inherited
  // colour. The highlight in small letters reads well and is laid on at an alpha of 0.45.
  EXPECT_EQ(span.children[0].style->color, QColor(0, 0, 0));
  EXPECT_EQ(span.children[1].style->background, withAlpha(0xFFEE00, 0.45f));
  EXPECT_FALSE(span.children[1].style->color);
}

// Rendering a shorter text than the spans and marks were made for (the
// layout of a line, a text cut for a preview) never cuts outside it.
TEST(StyledTextRendering, BoundsBeyondTheTextAreClamped) {
  auto controller = controllerWith("abcdef", R"([{"s":2,"e":6,"b":1}])");
  controller->setFindMarks({{3, 9}});
  // The text passed in has four characters while the run ends at 6 and the mark at 9. Both are cut
  // to 4, which leaves bounds at 2 and 3 and so three pieces.
  const RichSpan span = controller->styledSpan(u8("abcd"), baseStyle());
  QStringList texts;
  for (const RichSpan& piece : span.children) texts << *piece.text;
  EXPECT_EQ(texts, (QStringList{"ab", "c", "d"}));
  EXPECT_EQ(span.children[2].style->background, styled_text::kFindMatchBackground);
}

// Of spans that overlap, come out of order or are empty, each piece takes the first of the list as read
// that covers it (the empty one cuts nothing); a find mark over a piece marks it, the current one in its
// own colours.
TEST(StyledTextRendering, EachPieceTakesTheFirstSpanInTheListThatCoversIt) {
  auto controller = controllerWith(
      "abcdefghij",
      R"([{"s":6,"e":9,"i":1},{"s":2,"e":8,"b":1},{"s":0,"e":4,"u":1},{"s":5,"e":5,"b":1},{"s":7,"e":3,"i":1}])");
  controller->setFindMarks({{1, 3}, {8, 10}}, 1);
  const RichSpan span = controller->styledSpan(controller->text(), baseStyle());
  QStringList pieces;
  for (const RichSpan& piece : span.children) {
    const RichStyle& style = *piece.style;
    QString flags;
    // The flags say in one word which run and which mark a piece took: small letters for
    // attributes and a usual mark, a capital M for the current one.
    if (style.weight == 700) flags += u'b';
    if (style.italic) flags += u'i';
    if (style.underline) flags += u'u';
    if (style.background == styled_text::kFindMatchBackground) flags += u'm';
    if (style.background == styled_text::kFindCurrentBackground) flags += u'M';
    pieces << *piece.text + u':' + flags;
  }
  // The list as read goes by start, not by the order in the JSON: c lies in the bold run 2 to 8
  // and in the underlined 0 to 4, and takes the underline although bold is written first. For the
  // same reason gh takes bold from 2 to 8 and not italic from 6 to 9. The runs 5 to 5 and 7 to 3
  // cover nothing, so ef and gh stay whole.
  EXPECT_EQ(pieces, (QStringList{"a:u", "b:um", "c:um", "d:u", "ef:b", "gh:b", "i:iM", "j:M"}));
}

// ---- find in plain fields and in rich text ----

TEST(FindableTextController, HighlightsMatchesOfItsQuery) {
  FindableTextController controller;
  controller.setText(u8("One two ONE"));
  // The query is compared without regard to case, so both One and ONE match, and each keeps its
  // own spelling in the tree.
  controller.query = u8("one");
  const RichSpan span = controller.buildTextSpan(baseStyle(), true);
  RichStyle mark;
  mark.background = styled_text::kFindMatchBackground;
  EXPECT_EQ(span, (RichSpan{RichSpan::Kind::Text,
                            baseStyle(),
                            std::nullopt,
                            {{RichSpan::Kind::Text, mark, u8("One"), {}},
                             {RichSpan::Kind::Text, std::nullopt, u8(" two "), {}},
                             {RichSpan::Kind::Text, mark, u8("ONE"), {}}}}));
  // The query is read when the span is built, so changing it takes effect at the next build.
  // Without a match the text goes back onto the root.
  controller.query = u8("three");
  EXPECT_EQ(controller.buildTextSpan(baseStyle(), true),
            (RichSpan{RichSpan::Kind::Text, baseStyle(), u8("One two ONE"), {}}));
}

TEST(MarkFindsInSpan, MarksMatchesAcrossNodesAndKeepsPlaceholders) {
  RichStyle red;
  red.color = QColor(Qt::red);
  // The first match starts in one node and ends in another, with a placeholder between: wor and ld
  // join up as world, so the placeholder does not break the match.
  const RichSpan tree{RichSpan::Kind::Text,
                      baseStyle(),
                      std::nullopt,
                      {{RichSpan::Kind::Text, red, u8("a wor"), {}},
                       RichSpan::placeholder(),
                       {RichSpan::Kind::Text, std::nullopt, u8("ld world"), {}}}};
  // Two matches, numbered 4 and 5 in the caller's sequence; 5 is current.
  const RichSpan marked = styled_text::markFindsInSpan(tree, u"WORLD", 4, 5);

  RichStyle match;
  match.background = styled_text::kFindMatchBackground;
  RichStyle current;
  current.background = styled_text::kFindCurrentBackground;
  current.color = styled_text::kFindCurrentText;
  // A node holding part of a match becomes a parent without text or style, and its own style moves
  // down to the pieces: a keeps red, and wor is red merged with the mark. Both halves of the first
  // match get the usual mark, as its number 4 is not the current one.
  const RichSpan expected{
      RichSpan::Kind::Text,
      baseStyle(),
      std::nullopt,
      {{RichSpan::Kind::Text,
        std::nullopt,
        std::nullopt,
        {{RichSpan::Kind::Text, red, u8("a "), {}}, {RichSpan::Kind::Text, red.merge(match), u8("wor"), {}}}},
       RichSpan::placeholder(),
       {RichSpan::Kind::Text,
        std::nullopt,
        std::nullopt,
        {{RichSpan::Kind::Text, match, u8("ld"), {}},
         {RichSpan::Kind::Text, std::nullopt, u8(" "), {}},
         {RichSpan::Kind::Text, current, u8("world"), {}}}}}};
  EXPECT_EQ(marked, expected);
}

TEST(MarkFindsInSpan, UnchangedWithoutQueryOrMatch) {
  const RichSpan tree{RichSpan::Kind::Text, baseStyle(), u8("abc"), {}};
  // An empty query must match nothing; the tree comes back equal to what went in, not wrapped in
  // new nodes.
  EXPECT_EQ(styled_text::markFindsInSpan(tree, u"", 0, 0), tree);
  EXPECT_EQ(styled_text::markFindsInSpan(tree, u"x", 0, 0), tree);
}

}  // namespace
