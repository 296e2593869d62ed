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

// A listener that holds the text it saw last learns the change from it without a compare, as long as
// that text is the one just before the change and the change was told.
TEST(TextEditingController, TellsTheChangeSinceTheTextBeforeIt) {
  TextEditingController controller(QStringLiteral("abc"));
  const QString first = controller.text();
  EXPECT_EQ(controller.changeSince(first), TextChange{});
  controller.setValue({QStringLiteral("abXc"), TextSelection::collapsed(3), {}}, TextChange{2, 0, 1});
  const QString second = controller.text();
  EXPECT_EQ(controller.changeSince(first), (TextChange{2, 0, 1}));
  EXPECT_EQ(controller.changeSince(second), TextChange{});
  // A selection of its own keeps the text and so the change.
  controller.setSelection(TextSelection::collapsed(1));
  EXPECT_EQ(controller.changeSince(first), (TextChange{2, 0, 1}));
  // A copy of the text made elsewhere is equal but not known to be.
  EXPECT_EQ(controller.changeSince(QString(QStringLiteral("abXc").data(), 4)), std::nullopt);
  controller.setValue({QStringLiteral("bXc"), TextSelection::collapsed(0), {}}, TextChange{0, 1, 0});
  EXPECT_EQ(controller.changeSince(second), (TextChange{0, 1, 0}));
  EXPECT_EQ(controller.changeSince(first), std::nullopt) << "two changes back";
  // A change not told is not known.
  controller.setText(QStringLiteral("zz"));
  EXPECT_EQ(controller.changeSince(second), std::nullopt);
  EXPECT_EQ(controller.text(), QStringLiteral("zz"));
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
