// Wrapping that stays linear: which texts hold a stretch too long to break at word boundaries, a
// document kept so while it is edited (a paste makes the stretch, an edit elsewhere keeps it, the one
// that breaks it gives word wrapping back), its text as typed, and the switch made ahead of a write.
#include "ui/bounded_wrap.h"

#include <gtest/gtest.h>

#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QTextEdit>

#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::unbrokenText;
using ui::test_kit::wordsText;

TEST(BoundedWrap, OnlyAStretchLongerThanTheLimitWithoutABreakOpportunityCounts) {
  const int limit = ui::kLongestUnbrokenRun;
  const struct {
    const char* name;
    QString text;
    bool holds;
  } cases[] = {
      {"200,000 characters of words", wordsText(200'000), false},
      {"a stretch at the limit", unbrokenText(limit), false},
      {"a stretch one past the limit", unbrokenText(limit + 1), true},
      {"a long stretch between words", wordsText(5000) + unbrokenText(limit + 1) + wordsText(5000), true},
      {"a long stretch at the end", wordsText(3000) + u' ' + unbrokenText(2 * limit), true},
      {"stretches at the limit, spaced", (unbrokenText(limit) + u' ').repeated(50), false},
      {"a long stretch after a line break", unbrokenText(10) + u'\n' + unbrokenText(limit + 1), true},
      {"lines at the limit", (unbrokenText(limit) + u'\n').repeated(50), false},
      {"a long line between lines of words",
       (wordsText(79) + u'\n').repeated(100) + unbrokenText(limit + 1) + u'\n' +
           (wordsText(79) + u'\n').repeated(100),
       true},
      {"hyphens break a stretch", (unbrokenText(limit / 2) + u'-').repeated(10), false},
      {"200,000 unbroken characters", unbrokenText(200'000), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::holdsLongUnbrokenRun(c.text), c.holds) << c.name;
    EXPECT_EQ(ui::boundedWrapMode(c.text, QTextOption::WrapAtWordBoundaryOrAnywhere),
              c.holds ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere)
        << c.name;
    // Modes that never measure past a line's end stay as they are.
    for (const auto mode : {QTextOption::WordWrap, QTextOption::NoWrap, QTextOption::ManualWrap})
      EXPECT_EQ(ui::boundedWrapMode(c.text, mode), mode) << c.name;
  }
}

TEST(BoundedWrap, AnEditedDocumentWrapsAnywhereExactlyWhileItHoldsALongStretch) {
  QTextEdit edit;
  QTextDocument* doc = edit.document();
  ASSERT_EQ(doc->defaultTextOption().wrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  ui::keepWrapBounded(doc);
  ui::keepWrapBounded(doc);  // a second call changes nothing
  const auto mode = [&] { return doc->defaultTextOption().wrapMode(); };
  const QString line = unbrokenText(3 * ui::kLongestUnbrokenRun);

  edit.setPlainText(wordsText(4000) + u'\n' + line);
  EXPECT_EQ(mode(), QTextOption::WrapAnywhere);
  EXPECT_EQ(edit.toPlainText(), wordsText(4000) + u'\n' + line) << "the text is kept as it was given";

  // Typing in the first paragraph leaves the long stretch in the second.
  QTextCursor cursor(doc);
  cursor.insertText(QStringLiteral("new "));
  EXPECT_EQ(mode(), QTextOption::WrapAnywhere);

  // Spaces that cut the stretch into pieces within the limit give word wrapping back.
  for (int at : {2 * ui::kLongestUnbrokenRun, ui::kLongestUnbrokenRun}) {
    cursor.setPosition(4 + 4000 + 1 + at);
    cursor.insertText(QStringLiteral(" "));
  }
  EXPECT_EQ(mode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

  // Pasting one back into the middle of a paragraph of words.
  cursor.setPosition(2000);
  cursor.insertText(line);
  EXPECT_EQ(mode(), QTextOption::WrapAnywhere);
  // Deleting it.
  cursor.setPosition(2000);
  cursor.setPosition(2000 + int(line.size()), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  EXPECT_EQ(mode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

  // Another character that opens a break does too (a hyphen before a letter, an ideograph), once no piece
  // is longer than the limit.
  for (const QString& opener : {QStringLiteral("-"), QStringLiteral("\u4e2d")}) {
    SCOPED_TRACE(opener.toStdString());
    edit.setPlainText(unbrokenText(2 * ui::kLongestUnbrokenRun - 20));
    ASSERT_EQ(mode(), QTextOption::WrapAnywhere);
    cursor.setPosition(100);
    cursor.insertText(opener);
    EXPECT_EQ(mode(), QTextOption::WrapAnywhere) << "the piece after it is still long";
    cursor.setPosition(ui::kLongestUnbrokenRun - 19);
    cursor.insertText(opener);
    EXPECT_EQ(mode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  }

  // A deletion within the limit that leaves a short paragraph can still end the stretch it was in.
  edit.setPlainText(QStringLiteral("short\n") + unbrokenText(ui::kLongestUnbrokenRun + 200));
  EXPECT_EQ(mode(), QTextOption::WrapAnywhere);
  cursor.setPosition(6);
  cursor.insertText(QStringLiteral("x"));
  EXPECT_EQ(mode(), QTextOption::WrapAnywhere) << "typed into it";
  cursor.setPosition(1);
  cursor.insertText(QStringLiteral("y"));
  EXPECT_EQ(mode(), QTextOption::WrapAnywhere) << "typed into the short paragraph before it";
  cursor.setPosition(8);
  cursor.setPosition(8 + 700, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  EXPECT_EQ(mode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

  // Typing a letter at a time up to one past the limit, between two stretches of half of it.
  edit.setPlainText(unbrokenText(ui::kLongestUnbrokenRun / 2) + u' ' +
                    unbrokenText(ui::kLongestUnbrokenRun / 2));
  EXPECT_EQ(mode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  cursor.setPosition(ui::kLongestUnbrokenRun / 2);
  cursor.deleteChar();
  EXPECT_EQ(mode(), QTextOption::WrapAtWordBoundaryOrAnywhere) << "exactly at the limit";
  cursor.insertText(QStringLiteral("z"));
  EXPECT_EQ(mode(), QTextOption::WrapAnywhere);
}

TEST(BoundedWrap, TextAboutToBeWrittenSwitchesTheModeAheadOnlyWhenItHoldsALongStretch) {
  QTextDocument doc;
  QTextDocument other;
  ui::boundWrapAhead(&other, unbrokenText(5000));
  EXPECT_EQ(other.defaultTextOption().wrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere)
      << "a document not kept bounded is left alone";
  ui::keepWrapBounded(&doc);
  ui::boundWrapAhead(&doc, wordsText(200'000));
  EXPECT_EQ(doc.defaultTextOption().wrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  ui::boundWrapAhead(&doc, unbrokenText(5000));
  EXPECT_EQ(doc.defaultTextOption().wrapMode(), QTextOption::WrapAnywhere);
  // The write that follows keeps it; words written over it give word wrapping back.
  doc.setPlainText(unbrokenText(5000));
  EXPECT_EQ(doc.defaultTextOption().wrapMode(), QTextOption::WrapAnywhere);
  doc.setPlainText(wordsText(5000));
  EXPECT_EQ(doc.defaultTextOption().wrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

TEST(BoundedWrap, ADocumentThatPrefersAnotherModeKeepsIt) {
  QTextDocument doc;
  QTextOption option = doc.defaultTextOption();
  option.setWrapMode(QTextOption::WordWrap);
  doc.setDefaultTextOption(option);
  ui::keepWrapBounded(&doc);
  doc.setPlainText(unbrokenText(200'000));
  EXPECT_EQ(doc.defaultTextOption().wrapMode(), QTextOption::WordWrap);
}

}  // namespace
