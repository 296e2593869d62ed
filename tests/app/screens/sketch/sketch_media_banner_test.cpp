// What the banner over a sketchpad's missing media says and offers, from the
// transfer in progress and the state of the sketchpad's fetch passes.
#include <gtest/gtest.h>

#include "screens/sketch/sketch_media_banner.h"

namespace {

// Progress runs from 0 to 1. 0.125 is exact in binary, so 12.5 is a true tie and goes up to 13,
// while 12.4 goes down to 12. The text starts with a space so that it can follow a sentence
// directly; without a transfer it is empty.
TEST(SketchMediaBanner, PercentsRoundHalfAwayFromZero) {
  EXPECT_EQ(sketch_media::percentText(std::nullopt), "");
  EXPECT_EQ(sketch_media::percentText(MediaBannerTransfer{true, 0.124, false}), " 12%");
  EXPECT_EQ(sketch_media::percentText(MediaBannerTransfer{true, 0.125, false}), " 13%");
  EXPECT_EQ(sketch_media::percentText(MediaBannerTransfer{true, 1, false}), " 100%");
}

TEST(SketchMediaBanner, SaysWhatTheTransferAndTheLastPassLeft) {
  struct Row {
    const char* why;
    MediaBannerState state;
    bool shown;
    QString text;
    // indeterminate is compared only when ring is set; retry and reattach are the two actions a
    // banner can offer.
    bool ring, indeterminate, retry, reattach;
  };
  // The fields are, in order, whether it is a download, the progress, and whether the file is
  // shared by another owner.
  const MediaBannerTransfer upload{false, 0.4, false};
  // Fields a row leaves out keep their defaults, and the last row relies on owner being true by
  // default. In these rows retry comes with unavailable and reattach with driveConnected. A shared
  // download at 0 is still waiting for the owner and shows no percentage; at 0.5 it shows 50%.
  const QList<Row> rows = {
      {"nothing missing, nothing uploading: no banner",
       {.transfer = std::nullopt, .missing = 0},
       false,
       "",
       false,
       false,
       false,
       false},
      {"another document's upload shows although nothing is missing here",
       {.transfer = upload, .missing = 0},
       true,
       "Uploading the PDF to Google Drive… 40%",
       true,
       false,
       false,
       false},
      {"a download from the owner that has not started",
       {.transfer = MediaBannerTransfer{true, 0, true}, .missing = 1, .fetching = true, .pdfPages = 1},
       true,
       "Waiting for the PDF from the file's owner — their device uploads it for sharing (large files can "
       "take a "
       "few minutes)…",
       true,
       true,
       false,
       false},
      {"a shared download under way",
       {.transfer = MediaBannerTransfer{true, 0.5, true}, .missing = 1, .fetching = true, .pdfPages = 1},
       true,
       "Downloading the shared PDF… 50% — it resumes where it left off if the connection drops.",
       true,
       false,
       false,
       false},
      {"fetching before the repository reports a transfer: an indeterminate ring",
       {.transfer = std::nullopt, .missing = 1, .fetching = true, .pdfPages = 3},
       true,
       "Downloading the PDF from Google Drive…",
       true,
       true,
       false,
       false},
      {"only images missing: the count of PDF pages is 0",
       {.transfer = std::nullopt, .missing = 2, .pdfPages = 0, .driveConnected = true},
       true,
       "The PDF behind 0 pages isn't on this device yet. Your ink is untouched.",
       false,
       false,
       false,
       true},
      {"not the owner, the pass gave up",
       {.transfer = std::nullopt,
        .missing = 1,
        .unavailable = true,
        .pdfPages = 2,
        .owner = false,
        .driveConnected = true},
       true,
       "The PDF behind 2 pages is still transferring — the download resumes automatically in the background "
       "(large files can take several minutes).",
       false,
       false,
       true,
       true},
      {"the owner, the pass gave up",
       {.transfer = std::nullopt, .missing = 1, .unavailable = true, .pdfPages = 2, .driveConnected = true},
       true,
       "Couldn't get the PDF behind 2 pages from Drive — its copy there may be missing or incomplete. Open "
       "this "
       "sketch on the device that has the PDF (it repairs the Drive copy), or reattach the file here.",
       false,
       false,
       true,
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // The look is worked out from the state alone, so the table needs no window, repository or
    // running transfer.
    const MediaBannerLook look = sketch_media::bannerLook(row.state);
    EXPECT_EQ(look.shown, row.shown);
    EXPECT_EQ(look.text, row.text);
    EXPECT_EQ(look.running, row.ring);
    // A running ring without a value is the indeterminate one. When nothing runs, the rows say
    // nothing about the value, so it is not compared.
    if (row.ring) {
      EXPECT_EQ(!look.ring.has_value(), row.indeterminate);
    }
    EXPECT_EQ(look.retry, row.retry);
    EXPECT_EQ(look.reattach, row.reattach);
  }
}

}  // namespace
