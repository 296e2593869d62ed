// The painted body of a note's tile: where text, pictures and chips go in the
// plain and the flowed layout, what the tile shows by pixel, and the picture
// cache with its size limits.
#include <QBuffer>
#include <QImageWriter>

#include "repo_test.h"
#include "screens/note/note_tile_preview_view.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/theme.h"

namespace {

using note_tile_preview::Piece;

NoteTileAtt image(int line, int lines, double ar, bool wrap = false, QString id = QStringLiteral("img-1")) {
  NoteTileAtt a;
  a.line = line;
  a.lines = lines;
  a.ar = ar;
  a.wrap = wrap;
  a.id = id;
  return a;
}

NoteTileAtt chip(int line, QString kind, QString title = {}) {
  NoteTileAtt a;
  a.line = line;
  a.kind = std::move(kind);
  a.title = std::move(title);
  return a;
}

std::vector<Piece> markers(const std::vector<Piece>& pieces) {
  std::vector<Piece> out;
  for (const Piece& p : pieces)
    if (p.kind != Piece::Kind::text) out.push_back(p);
  return out;
}

QByteArray png(QSize size, QColor colour) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

const TileTextStyle kFull{15, 1.4, Qt::black, {}};  // one line is 21

TEST(NoteTileLayout, MarkersSitOnTheirLinesInThePlainLayout) {
  const QList<NoteTileAtt> atts{image(1, 4, 0.75), chip(3, QStringLiteral("rec")),
                                chip(9, QStringLiteral("file")), image(2, 40, 0.5)};
  const auto pieces = markers(note_tile_preview::layout(QStringLiteral("a\n\n\nb"), atts, kFull, 200, 300));
  ASSERT_EQ(pieces.size(), 3u);  // line 9 lies beyond the text
  EXPECT_EQ(pieces[0], (Piece{Piece::Kind::image, QRectF(0, 23, 112, 84), {}, 0}));  // 4 lines of 21 ÷ 0.75
  EXPECT_EQ(pieces[1], (Piece{Piece::Kind::chip, QRectF(0, 65, 200, 17), {}, 1}));
  EXPECT_EQ(pieces[2],
            (Piece{Piece::Kind::image, QRectF(0, 44, 196, 98), {}, 3}));  // capped at the width − 4
}

TEST(NoteTileLayout, TheLineBudgetFollowsTheHeight) {
  QString text;
  for (int k = 0; k < 20; ++k) text += QStringLiteral("line %1\n").arg(k);
  int heads = 0;
  const auto head = [&](const QString& t, int lines) {
    ++heads;
    EXPECT_EQ(lines, 4);  // 90 ÷ 21
    return t.section(u'\n', 0, lines);
  };
  const auto pieces = note_tile_preview::layout(text, {}, kFull, 200, 90, head);
  EXPECT_EQ(heads, 1);
  EXPECT_EQ(pieces.size(), 4u);
  EXPECT_TRUE(pieces.back().text.endsWith(u'…'));
  // Unbounded: six lines.
  EXPECT_EQ(note_tile_preview::layout(text, {}, kFull, 200, std::nullopt).size(), 6u);
}

TEST(NoteTileLayout, AParagraphOf200000CharactersShowsItsFirstLinesInOrderAndElided) {
  const QString unbroken = ui::test_kit::unbrokenText(200'000);
  const QString words = ui::test_kit::wordsText(200'000);
  const struct {
    const char* name;
    QString text;
    QList<NoteTileAtt> atts;
    // The plain layout keeps to whole lines and elides its last; the flowed one fills the height.
    int lines;
    bool elided;
  } cases[] = {
      {"unbroken", unbroken, {}, 4, true},
      {"words", words, {}, 4, true},
      {"unbroken beside a wrapped picture", unbroken, {image(0, 2, 1, true)}, 5, false},
  };
  const QFont font = ui::fontOf(nullptr, 15);
  const auto withoutSpaces = [](QString text) { return text.remove(u' '); };
  for (const auto& c : cases) {
    const auto pieces = note_tile_preview::layout(c.text, c.atts, kFull, 200, 90);
    QString shown;
    int lines = 0;
    for (const Piece& p : pieces) {
      if (p.kind != Piece::Kind::text) continue;
      ++lines;
      EXPECT_LE(QFontMetricsF(font).horizontalAdvance(p.text), p.rect.width() + 1) << c.name;
      shown += p.text;
    }
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(shown.endsWith(u'…'), c.elided) << c.name;
    if (c.elided) shown.chop(1);
    EXPECT_GT(shown.size(), 40) << c.name;
    // The lines follow each other from the paragraph's start, the spaces they wrap at left out.
    const QString drawn = withoutSpaces(shown);
    EXPECT_EQ(drawn, withoutSpaces(c.text.left(2 * shown.size())).left(drawn.size())) << c.name;
  }
}

TEST(NoteTileLayout, TheLinesOfAParagraphLaidOutInPartAreThoseOfTheWholeParagraph) {
  QString words;
  for (int k = 0; words.size() < 5000; ++k) words += QStringLiteral("word%1 ").arg(k * 7919 % 1000);
  // Unbounded, a tile lays out the whole paragraph; bounded, only what fills its lines.
  const auto whole = note_tile_preview::layout(words, {}, kFull, 200, std::nullopt);
  const auto part = note_tile_preview::layout(words, {}, kFull, 200, 6 * 21);
  ASSERT_EQ(whole.size(), 6u);
  EXPECT_EQ(part, whole);
}

TEST(NoteTileLayout, TextFlowsBesideAWrappedPictureAndReturnsBelowIt) {
  const QList<NoteTileAtt> atts{image(0, 3, 1, true), image(1, 2, 0.5, true, QStringLiteral("img-2")),
                                chip(2, QStringLiteral("pdf"))};
  const QString text = QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix\nseven\neight");
  const auto pieces = note_tile_preview::layout(text, atts, kFull, 200, 400);
  // The first picture: 3 lines of 21 square, from 2 down.
  ASSERT_EQ(pieces[0].kind, Piece::Kind::image);
  EXPECT_EQ(pieces[0].rect, QRectF(0, 2, 63, 63));
  EXPECT_EQ(pieces[1], (Piece{Piece::Kind::text, QRectF(71, 0, 129, 21), QStringLiteral("one"), -1}));
  // The second starts 4 below the first.
  ASSERT_EQ(pieces[2].kind, Piece::Kind::image);
  EXPECT_EQ(pieces[2].rect.top(), 69);
  EXPECT_EQ(pieces[2].rect.width(), 84);  // 2 lines ÷ 0.5
  // The chip on line 2 and the text beside the pictures take the indent of the picture they overlap.
  EXPECT_EQ(pieces[4].kind, Piece::Kind::chip);
  EXPECT_EQ(pieces[4].rect.left(), 71);
  double back = -1;
  for (const Piece& p : pieces) {
    if (p.kind == Piece::Kind::text && p.rect.top() >= 69 + 42 + 1 && back < 0) back = p.rect.left();
  }
  EXPECT_EQ(back, 0);
}

TEST(NoteTileLayout, ChipLabelsAndClock) {
  EXPECT_EQ(note_tile_preview::clockText(5), QStringLiteral("0:05"));
  EXPECT_EQ(note_tile_preview::clockText(75.4), QStringLiteral("1:15"));
  EXPECT_EQ(note_tile_preview::clockText(std::nan("")), QStringLiteral("0:00"));
  EXPECT_EQ(note_tile_preview::chipLabel(chip(0, QStringLiteral("file"), QStringLiteral("  "))),
            QStringLiteral("Untitled"));
}

class NoteTilePaintTest : public RepoTest {
 protected:
  NoteTilePaintTest() {
    MediaStore::reset();  // the store's folder of an earlier test is gone
    start();
    TileThumbCache::resetForTests();
  }
  ~NoteTilePaintTest() override { Repo::resetForTests(); }

  QImage paint(NoteTilePreviewConfig config, QSize size = {200, 168}) {
    auto* preview = new NoteTilePreview(std::move(config));
    window = std::make_unique<ui::test_kit::TestWindow>(size, preview);
    for (int k = 0; k < 10; ++k) {
      settleTurn();
      env.pump(20);
    }
    last = preview;
    return window->grab();
  }
  static QColor at(const QImage& shot, QPointF p) {
    return shot.pixelColor((p * shot.devicePixelRatio()).toPoint());
  }

  ui::test_kit::UiEnvironment env;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  NoteTilePreview* last = nullptr;
};

TEST_F(NoteTilePaintTest, PicturesChipsAndTextArePaintedWhereTheyLie) {
  ASSERT_NO_FATAL_FAILURE(await(MediaStore::put(QStringLiteral("img-red"), png({400, 300}, Qt::red))));
  NoteTilePreviewConfig c;
  c.docId = QStringLiteral("n1");
  c.text = QStringLiteral("Title line\n\n\n\n\n\n\nafter");  // line 6 is the chip's own
  c.style = kFull;
  c.atts = {image(1, 4, 0.75, false, QStringLiteral("img-red")),
            chip(6, QStringLiteral("rec"), QStringLiteral("Memo"))};
  const QImage shot = paint(c);
  const QColor red = at(shot, {56, 23 + 42});
  EXPECT_GT(red.red(), 200) << ui::test_kit::hex(red);
  EXPECT_LT(red.green(), 60);
  // The chip's tint at its left end on line 6, over what lies beside the chip.
  const QColor container = ui::Theme::of(last).colors.primaryContainer;
  const QColor bg = at(shot, {196, 6 * 21 + 2 + 8});
  const auto mix = [](int under, int over) { return int(under * 0.08 + over * 0.92); };
  const QColor tint = at(shot, {4, 6 * 21 + 2 + 8});
  EXPECT_LT(std::abs(tint.red() - mix(bg.red(), container.red())) +
                std::abs(tint.green() - mix(bg.green(), container.green())) +
                std::abs(tint.blue() - mix(bg.blue(), container.blue())),
            12)
      << ui::test_kit::hex(tint) << " over " << ui::test_kit::hex(bg);
  // Dark ink on the first line, none beside the picture on the empty lines.
  int ink0 = 0, beside = 0;
  for (int x = 0; x < 200; ++x) {
    for (int y = 2; y < 19; ++y) ink0 += qGray(at(shot, {double(x), double(y)}).rgb()) < 100;
    for (int y = 30; y < 100; ++y) beside += x > 120 && qGray(at(shot, {double(x), double(y)}).rgb()) < 100;
  }
  EXPECT_GT(ink0, 20);
  EXPECT_EQ(beside, 0);
}

TEST_F(NoteTilePaintTest, AMissingPictureKeepsItsPlaceholder) {
  NoteTilePreviewConfig c;
  c.text = QStringLiteral("x\n");
  c.style = kFull;
  c.atts = {image(1, 4, 0.75, false, QStringLiteral("img-none"))};
  const QImage shot = paint(c);
  const QColor box = at(shot, {56, 65});
  EXPECT_LT(std::abs(box.red() - box.blue()), 10) << ui::test_kit::hex(box);  // a grey, not a picture
  EXPECT_EQ(TileThumbCache::cached(QStringLiteral("img-none")), std::nullopt);
}

TEST_F(NoteTilePaintTest, PicturesAreDecodedSmallAndTheCacheKeepsThirtyTwo) {
  const auto big = TileThumbCache::decode(png({1000, 500}, Qt::blue), 320);
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->size(), QSize(320, 160));
  EXPECT_EQ(TileThumbCache::decode(png({100, 50}, Qt::blue), 320)->size(),
            QSize(100, 50));  // never scaled up
  EXPECT_EQ(TileThumbCache::decode(QByteArray("not a picture"), 320), std::nullopt);

  for (int k = 0; k < 33; ++k) {
    const QString id = QStringLiteral("img-%1").arg(k);
    ASSERT_NO_FATAL_FAILURE(await(MediaStore::put(id, png({8, 8}, Qt::green))));
    const auto loaded = settle(TileThumbCache::load(id, QStringLiteral("n")));
    ASSERT_TRUE(loaded->done);
  }
  EXPECT_EQ(TileThumbCache::cached(QStringLiteral("img-0")), std::nullopt);
  EXPECT_TRUE(TileThumbCache::cached(QStringLiteral("img-1")).has_value());
  EXPECT_TRUE(TileThumbCache::cached(QStringLiteral("img-32")).has_value());
}

}  // namespace
