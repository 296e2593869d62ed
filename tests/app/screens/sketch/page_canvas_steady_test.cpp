// Pen strokes drawn steadily on the page canvas over a real sketchpad reach the disk while drawing goes
// on: the repository's local save does not wait for the pen to rest.
#include <algorithm>
#include <vector>

#include "page_canvas_fixture.h"
#include "repo_test.h"

namespace {

// What the store holds of a document, read as the repository's tests read it.
struct StoreOnDisk : RepoTest {
  using RepoTest::storedState;
};

// The strokes of the page in what the store holds, read into a scratch document.
QStringList strokesOnDisk(const QString& doc, int page) {
  const std::optional<QByteArray> bytes = StoreOnDisk::storedState(doc);
  if (!bytes) return {};
  const QString scratch = QStringLiteral("#disk-strokes");
  qen::docImport(scratch, *bytes);
  const QStringList strokes = qen::sketchStrokes(scratch, page);
  qen::docRemove(scratch);
  return strokes;
}

// A stroke every half second never lets the save's pause end: its longest wait takes the strokes along,
// so each is on disk within a second of its pen-up.
TEST_F(PageCanvasTest, StrokesDrawnEveryHalfSecondAreOnDiskWithinASecondWhileDrawingGoesOn) {
  makeCanvas();
  auto pen = window->stylus();
  constexpr qint64 kEveryMs = 500;
  constexpr qint64 kStepMs = 20;
  std::vector<qint64> liftedAt;
  int checks = 0;
  for (int n = 0; n < 12; ++n) {
    const qint64 start = Clock::monotonicMs();
    const double y = 0.1 + 0.05 * n;
    stroke(pen, {at(0.2, y), at(0.3, y), at(0.4, y + 0.01)});
    liftedAt.push_back(Clock::monotonicMs());
    ASSERT_EQ(stored().size(), n + 1) << "written to the document at pen-up";
    // The rest of the half second in frames, the writer given its turns after each.
    while (Clock::monotonicMs() - start < kEveryMs) {
      env.pump(kStepMs);
      for (int turn = 0; turn < 5; ++turn) settleTurn();
      const qint64 by = Clock::monotonicMs() - 1000;
      const auto owed = std::count_if(liftedAt.begin(), liftedAt.end(), [by](qint64 at) { return at <= by; });
      if (owed == 0) continue;
      ++checks;
      const QStringList disk = strokesOnDisk(doc, 0);
      ASSERT_GE(disk.size(), owed) << "stroke " << n << " at " << Clock::monotonicMs() << " ms";
      EXPECT_EQ(disk, stored().mid(0, disk.size())) << "the strokes drawn, in order";
    }
  }
  EXPECT_GT(checks, 100) << "each stroke but the last two was checked for";
}

}  // namespace
