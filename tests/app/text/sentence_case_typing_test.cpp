// Sentence casing of Qt's own line and plain-text edits: letters typed by key or input method in a window,
// each field's undo, and edits the rule leaves alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>

#include "qt_printers.h"
#include "text/controllers/sentence_case_formatter.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::TestWindow;

// One editor of either kind, behind the same few steps.
struct Field {
  QWidget* widget;
  std::function<QString()> text;
  std::function<void(int at, int length)> select;
};

Field lineField() {
  auto* edit = new QLineEdit;
  sentence_case::caseTyping(edit);
  return {edit, [edit] { return edit->text(); },
          [edit](int at, int length) { edit->setSelection(at, length); }};
}

Field plainField() {
  auto* edit = new QPlainTextEdit;
  sentence_case::caseTyping(edit);
  return {edit, [edit] { return edit->toPlainText(); },
          [edit](int at, int length) {
            QTextCursor cursor = edit->textCursor();
            cursor.setPosition(at);
            cursor.setPosition(at + length, QTextCursor::KeepAnchor);
            edit->setTextCursor(cursor);
          }};
}

struct TypingCase {
  const char* name;
  const char* typed;  // typed from the start of an empty field
  int selectAt;       // then, when 0 or more, this stretch is selected
  int selectLength;
  const char* thenTyped;  // and this is typed over it
  const char* expected;
};

class SentenceCaseTypingTest : public ::testing::TestWithParam<bool> {
 protected:
  Field make() {
    Field field = GetParam() ? plainField() : lineField();
    window = std::make_unique<TestWindow>(QSize(320, 120), field.widget);
    field.widget->setFocus();
    return field;
  }
  std::unique_ptr<TestWindow> window;
};

TEST_P(SentenceCaseTypingTest, TypedLettersThatOpenASentenceArriveAsCapitals) {
  const TypingCase cases[] = {
      {"the first letter", "w", -1, 0, "", "W"},
      {"after a full stop and a blank", "hi. w", -1, 0, "", "Hi. W"},
      {"after a question mark, not after a comma", "ok, so? yes", -1, 0, "", "Ok, so? Yes"},
      {"no blank after the full stop", "hi.w", -1, 0, "", "Hi.w"},
      {"inside a word", "hllo", 1, 0, "e", "Hello"},
      {"a selection replaced by one letter", "hi. x", 4, 1, "w", "Hi. w"},
      {"a digit and punctuation", "1, -", -1, 0, "", "1, -"},
  };
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Field field = make();
    window->type(QString::fromUtf8(c.typed));
    if (c.selectAt >= 0) field.select(c.selectAt, c.selectLength);
    window->type(QString::fromUtf8(c.thenTyped));
    EXPECT_EQ(field.text(), QString::fromUtf8(c.expected));
  }
}

// The stateless rule: a deleted capital comes back when the letter is typed again, and the field's own undo
// takes the capital away in the step of its typing.
TEST_P(SentenceCaseTypingTest, ADeletedCapitalComesBackAndUndoTakesItAsTyped) {
  Field field = make();
  window->type("w");
  window->key(Qt::Key_Backspace);
  window->type("w");
  EXPECT_EQ(field.text(), "W");
  window->key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(field.text(), "") << "no small letter left behind";
}

TEST_P(SentenceCaseTypingTest, ALetterCommittedByAnInputMethodIsCasedToo) {
  Field field = make();
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("w"));
  QApplication::sendEvent(field.widget, &commit);
  EXPECT_EQ(field.text(), "W");
  QInputMethodEvent two;
  two.setCommitString(QStringLiteral(". ab"));
  QApplication::sendEvent(field.widget, &two);
  EXPECT_EQ(field.text(), "W. ab") << "a commit of several characters passes as it is";
}

INSTANTIATE_TEST_SUITE_P(Editors, SentenceCaseTypingTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PlainTextEdit" : "LineEdit"; });

}  // namespace
