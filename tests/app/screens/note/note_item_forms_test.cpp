// The small forms the note's items are shown and handed on in: a
// recording's length as a clock, and an inline image as an attachment file.
#include <gtest/gtest.h>

#include "qt_printers.h"
#include "screens/note/note_item_forms.h"

namespace {

TEST(NoteItemForms, ALengthReadsAsMinutesAndTwoDigitSeconds) {
  struct Case {
    qint64 ms;
    const char* clock;
  };
  const Case cases[] = {{0, "0:00"},      {999, "0:00"},        {59'999, "0:59"},
                        {61'000, "1:01"}, {3'600'000, "60:00"}, {-5'000, "0:00"}};
  for (const Case& c : cases) EXPECT_EQ(note_item_forms::clockOf(c.ms), QString::fromUtf8(c.clock)) << c.ms;
}

TEST(NoteItemForms, AnImageAsAFileKeepsItsIdNameTypeAndSize) {
  NoteImage image;
  image.id = QStringLiteral("1700000000000007");
  image.name = QStringLiteral("harbour.jpg");
  image.mime = QStringLiteral("image/jpeg");
  image.len = 52'000;
  image.line = 4;
  const TaskAtt att = note_item_forms::fileOf(image);
  EXPECT_EQ(att.id, image.id);
  EXPECT_EQ(att.name, image.name);
  EXPECT_EQ(att.mime, image.mime);
  EXPECT_EQ(att.len, image.len);
}

}  // namespace
