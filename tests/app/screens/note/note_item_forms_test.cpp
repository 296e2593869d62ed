// The small forms the note's items are shown and handed on in: a
// recording's length as a clock, and an inline image as an attachment file.
#include <gtest/gtest.h>

#include "qt_printers.h"
#include "screens/note/note_item_forms.h"
#include "screens/panes/players/sketch_audio.h"

namespace {

// The chip and the attachments list read a length as the playback bar does, to the nearest second.
TEST(NoteItemForms, ALengthReadsAsMinutesAndTwoDigitSecondsAsThePlayerShowsIt) {
  struct Case {
    qint64 ms;
    const char* clock;
  };
  const Case cases[] = {{0, "0:00"},      {499, "0:00"},        {500, "0:01"},
                        {59'400, "0:59"}, {59'600, "1:00"},     {59'999, "1:00"},
                        {61'000, "1:01"}, {3'600'000, "60:00"}, {-5'000, "0:00"}};
  for (const Case& c : cases) {
    EXPECT_EQ(note_item_forms::clockOf(c.ms), QString::fromUtf8(c.clock)) << c.ms;
    if (c.ms >= 0) {
      EXPECT_EQ(note_item_forms::clockOf(c.ms), sketch_audio::formatClock(double(c.ms) / 1000)) << c.ms;
    }
  }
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
