#include "ui/text_editing.h"

#include <gtest/gtest.h>

#include <QFont>

#include "ui/rich_text.h"

namespace ui {
namespace {

TEST(TextEditingController, NotifiesOnlyWhenTheValueChanges) {
  TextEditingController controller(QStringLiteral("abc"));
  int notices = 0;
  const Subscription subscription = controller.listen([&] { ++notices; });
  controller.setText(QStringLiteral("abc"));
  EXPECT_EQ(notices, 0);
  controller.setSelection(TextSelection::collapsed(2));
  controller.setSelection(TextSelection::collapsed(2));
  EXPECT_EQ(notices, 1);
  controller.clear();
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(controller.value(), (TextEditingValue{QString(), TextSelection::collapsed(0), {}}));
}

// A listener that keeps the text revision it saw last learns the change since from it, over the changes
// told since, while they are among the last few.
TEST(TextEditingController, TellsTheChangeSinceARevision) {
  TextEditingController controller(QStringLiteral("abc"));
  const quint64 first = controller.textRevision();
  EXPECT_EQ(controller.changeSince(first), TextChange{});
  controller.setValue({QStringLiteral("abXc"), TextSelection::collapsed(3), {}}, TextChange{2, 0, 1});
  const quint64 second = controller.textRevision();
  EXPECT_EQ(controller.changeSince(first), (TextChange{2, 0, 1}));
  EXPECT_EQ(controller.changeSince(second), TextChange{});
  // A selection of its own keeps the text and so the revision.
  controller.setSelection(TextSelection::collapsed(1));
  EXPECT_EQ(controller.textRevision(), second);
  controller.setValue({QStringLiteral("bXc"), TextSelection::collapsed(0), {}}, TextChange{0, 1, 0});
  EXPECT_EQ(controller.changeSince(second), (TextChange{0, 1, 0}));
  // "abc" to "abXc" to "bXc": one stretch over both.
  EXPECT_EQ(controller.changeSince(first), (TextChange{0, 2, 2}));
  // A change not told is not known, nor anything across it.
  const quint64 third = controller.textRevision();
  controller.setText(QStringLiteral("zz"));
  EXPECT_EQ(controller.changeSince(third), std::nullopt);
  EXPECT_EQ(controller.changeSince(first), std::nullopt);
  EXPECT_EQ(controller.text(), QStringLiteral("zz"));
}

// Each pair of changes made one after the other, against the text they make together.
TEST(TextEditingController, CombinesTwoChangesIntoTheStretchOverBoth) {
  struct Case {
    const char* why;
    TextChange first;
    const char* inserted1;
    TextChange then;
    const char* inserted2;
  };
  const Case cases[] = {
      {"the second after the first", {1, 1, 2}, "XY", {6, 2, 1}, "Z"},
      {"the second before the first", {6, 0, 1}, "X", {1, 2, 0}, ""},
      {"the second inside what the first put in", {2, 0, 4}, "WXYZ", {3, 2, 1}, "Q"},
      {"the second over the first and more", {4, 1, 1}, "X", {2, 5, 3}, "PQR"},
      {"two letters typed in a row", {3, 0, 1}, "a", {4, 0, 1}, "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const QString base = QStringLiteral("0123456789");
    QString middle = base;
    middle.replace(c.first.at, c.first.removed, QString::fromUtf8(c.inserted1));
    QString end = middle;
    end.replace(c.then.at, c.then.removed, QString::fromUtf8(c.inserted2));
    const TextChange both = combined(c.first, c.then);
    // The stretch over both, put in place of the base's, gives the end text.
    QString rebuilt = base;
    rebuilt.replace(both.at, both.removed, end.mid(both.at, both.inserted));
    EXPECT_EQ(rebuilt, end);
    EXPECT_EQ(base.size() - both.removed + both.inserted, end.size());
  }
}

// A splice edits the text in its own buffer while nothing else holds it, and leaves another holder's copy
// as it was.
TEST(TextEditingController, SplicesTheTextInPlace) {
  TextEditingController controller(QStringLiteral("one three"));
  int notices = 0;
  const Subscription subscription = controller.listen([&] { ++notices; });
  QString held = controller.text();
  const quint64 before = controller.textRevision();
  controller.splice({4, 0, 0}, u"two ", TextSelection::collapsed(8));
  EXPECT_EQ(controller.text(), QStringLiteral("one two three"));
  EXPECT_EQ(held, QStringLiteral("one three"));
  EXPECT_EQ(controller.value().selection, TextSelection::collapsed(8));
  EXPECT_EQ(controller.changeSince(before), (TextChange{4, 0, 4}));
  EXPECT_EQ(notices, 1);
  held.clear();
  const QChar* buffer = controller.text().constData();
  for (int k = 0; k < 100; ++k) controller.splice({3, 0, 0}, u"!", TextSelection::collapsed(4));
  controller.splice({3, 100, 0}, u"", TextSelection::collapsed(3));
  controller.splice({0, 3, 0}, u"ONE", TextSelection::collapsed(3));
  EXPECT_EQ(controller.text(), QStringLiteral("ONE two three"));
  EXPECT_EQ(controller.text().constData(), buffer) << "typing fits the room the first copy left";
  // A splice that changes nothing is a selection of its own.
  const quint64 now = controller.textRevision();
  controller.splice({2, 0, 0}, u"", TextSelection::collapsed(2));
  EXPECT_EQ(controller.textRevision(), now);
  EXPECT_EQ(controller.value().selection, TextSelection::collapsed(2));
  // The log keeps the last changes only.
  EXPECT_EQ(controller.changeSince(before), std::nullopt);
}

TEST(TextEditingController, UnderlinesTheComposingRangeWhenAsked) {
  TextEditingController controller;
  controller.setValue({QStringLiteral("abcd"), TextSelection::collapsed(3), {1, 3}});
  RichStyle style;
  style.size = 16;
  EXPECT_EQ(controller.buildTextSpan(style, false),
            (RichSpan{RichSpan::Kind::Text, style, QStringLiteral("abcd"), {}}));
  const RichSpan composing = controller.buildTextSpan(style, true);
  ASSERT_EQ(composing.children.size(), 3u);
  EXPECT_EQ(composing.plainText(), QStringLiteral("abcd"));
  EXPECT_EQ(composing.children[1].text, QStringLiteral("bc"));
  EXPECT_EQ(composing.children[1].style->underline, true);
  EXPECT_FALSE(composing.children[0].style);
  // A composing range outside the text is not drawn.
  controller.setValue({QStringLiteral("ab"), TextSelection::collapsed(2), {1, 3}});
  EXPECT_TRUE(controller.buildTextSpan(style, true).children.empty());
}

TEST(RichText, FlattenResolvesInheritedStylesAndSkipsPlaceholders) {
  RichStyle root;
  root.weight = 700;
  root.color = QColor(Qt::blue);
  RichStyle italic;
  italic.italic = true;
  RichStyle normal;
  normal.weight = 400;
  const RichSpan tree{RichSpan::Kind::Text,
                      root,
                      QStringLiteral("ab"),
                      {{RichSpan::Kind::Text, italic, QStringLiteral("cd"), {}},
                       RichSpan::placeholder(),
                       {RichSpan::Kind::Text,
                        std::nullopt,
                        std::nullopt,
                        {{RichSpan::Kind::Text, normal, QStringLiteral("e"), {}}}}}};
  const FlatRichText flat = flatten(tree);
  EXPECT_EQ(flat.text, QStringLiteral("abcde"));
  ASSERT_EQ(flat.formats.size(), 3);
  EXPECT_EQ(flat.formats[1].start, 2);
  EXPECT_EQ(flat.formats[1].length, 2);
  EXPECT_EQ(flat.formats[1].format.fontWeight(), QFont::Bold);
  EXPECT_TRUE(flat.formats[1].format.fontItalic());
  EXPECT_EQ(flat.formats[1].format.foreground().color(), QColor(Qt::blue));
  EXPECT_EQ(flat.formats[2].start, 4);
  EXPECT_EQ(flat.formats[2].format.fontWeight(), QFont::Normal);
  EXPECT_EQ(flat.formats[2].format.foreground().color(), QColor(Qt::blue));
}

}  // namespace
}  // namespace ui
