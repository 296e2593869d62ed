// The screen's own edit spliced into a body changed elsewhere: both edits
// stay, and the caret keeps its characters.
#include <gtest/gtest.h>

#include "qt_printers.h"
#include "screens/note/note_body_merge.h"

namespace {

struct MergeCase {
  const char* why;
  const char* base;
  const char* local;
  const char* remote;
  int caret;  // in the local text
  const char* merged;
  int mergedCaret;
};

// In the first case the remote text gains five characters before the caret, so 12 becomes 17. When
// both insert at one place, the remote Y goes in ahead of the local X and moves the caret from 2
// to 3.
TEST(NoteBodyMerge, BothEditsStayAndTheCaretKeepsItsCharacters) {
  const MergeCase cases[] = {
      {"a remote insertion before the local one shifts it", "hello world", "hello world!", "dear hello world",
       12, "dear hello world!", 17},
      {"a remote insertion after the local one stays put", "hello world", "hey hello world",
       "hello world, you", 4, "hey hello world, you", 4},
      {"no local edit takes the remote text and moves the caret along", "abc", "abc", "xxabc", 1, "xxabc", 3},
      {"a remote deletion around the caret", "one two three", "one two three", "one three", 13, "one three",
       9},
      {"a local deletion beside a remote insertion", "one two three", "one three", "one two three four", 3,
       "one three four", 3},
      {"both insert at one place: the local text goes after", "ab", "aXb", "aYb", 2, "aYXb", 3},
      {"the remote edit removed what the local one replaced", "keep cut keep", "keep CUT keep", "keep keep",
       8, "keep CUTkeep", 8},
  };
  for (const auto& c : cases) {
    // Names the case in a failure message, as all of them share the same two checks.
    SCOPED_TRACE(c.why);
    const auto merged =
        note_body_merge::spliceOnto(QString::fromUtf8(c.base), QString::fromUtf8(c.local),
                                    QString::fromUtf8(c.remote), ui::TextSelection::collapsed(c.caret));
    // In the last case the remote edit also took the space after "cut", so the local "CUT" ends up
    // directly before "keep".
    EXPECT_EQ(merged.text, QString::fromUtf8(c.merged));
    EXPECT_EQ(merged.selection, ui::TextSelection::collapsed(c.mergedCaret));
  }
}

// An empty selection must not turn into a caret at some offset, even though the text itself is
// still merged: the remote z in front, the local b behind.
TEST(NoteBodyMerge, NoSelectionStaysNone) {
  const auto merged =
      note_body_merge::spliceOnto(QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("za"), {});
  EXPECT_EQ(merged.text, QStringLiteral("zab"));
  EXPECT_EQ(merged.selection, ui::TextSelection{});
}

}  // namespace
