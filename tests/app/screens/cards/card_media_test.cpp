// What a pick for a card side becomes (a recording, an image or a file), the
// names and saved kinds of a side's images in the preview.
#include <gtest/gtest.h>

#include "screens/cards/card_media.h"

namespace {

TEST(CardMediaTest, APickIsAudioByItsTypeElseByItsNamesExtension) {
  struct Case {
    const char* mime;
    const char* name;
    bool audio;
  };
  const Case cases[] = {
      {"audio/ogg", "x.png", true},                      // the type decides first
      {"image/png", "song.mp3", false},                  // an image type is never audio
      {"application/octet-stream", "Talk.M4A", true},    // upper-case extension
      {"application/octet-stream", "photo.png", false},  // becomes a file, not an image
      {"video/mp4", "clip.m4a", true},                   // a video type with an audio name
      {"application/octet-stream", "noextension", false},
      {"text/plain", "archive.tar.flac", true},  // the text after the last dot
      {"application/octet-stream", "trailingdot.", false},
  };
  for (const Case& c : cases) {
    audio_tools_io::DeviceFile file{QByteArray("x"), QString::fromUtf8(c.mime), QString::fromUtf8(c.name)};
    EXPECT_EQ(card_data::isAudioPick(file), c.audio) << c.mime << " " << c.name;
  }
}

TEST(CardMediaTest, TheImageKindComesFromTheFirstTwoBytes) {
  struct Case {
    QByteArray bytes;
    const char* ext;
    const char* mime;
  };
  const Case cases[] = {
      {QByteArray("\x89PNG\r\n", 6), "png", "image/png"},
      {QByteArray("\xFF\xD8\xFF", 3), "jpg", "image/jpeg"},
      {QByteArray("GIF89a"), "gif", "image/gif"},
      {QByteArray("RIFF...."), "webp", "image/webp"},
      {QByteArray("\x89", 1), "bin", "application/octet-stream"},  // shorter than two bytes
      {QByteArray("%PDF"), "bin", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    const auto [ext, mime] = card_data::imageKind(c.bytes);
    EXPECT_EQ(ext, c.ext) << c.bytes.toHex().toStdString();
    EXPECT_EQ(mime, c.mime) << c.bytes.toHex().toStdString();
  }
}

TEST(CardMediaTest, TheLightboxNamesALoneImageImageAndSeveralByTheirPlace) {
  const QList<TaskAtt> one = card_data::lightboxEntries({"img-1"});
  ASSERT_EQ(one.size(), 1);
  EXPECT_EQ(one[0].name, "Image");
  EXPECT_EQ(one[0].id, "img-1");
  EXPECT_EQ(one[0].mime, "image/*");
  const QList<TaskAtt> three = card_data::lightboxEntries({"img-a", "img-b", "img-c"});
  QStringList names;
  for (const TaskAtt& att : three) names.append(att.name);
  EXPECT_EQ(names, (QStringList{"Image 1", "Image 2", "Image 3"}));
  EXPECT_TRUE(card_data::lightboxEntries({}).isEmpty());
}

}  // namespace
