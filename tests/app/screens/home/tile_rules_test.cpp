// The tile screens' rules that draw nothing: the arranged order, the delete
// question, the retention shown for a synced value, mini tiles kept apart
// from their folder, the kind tints, the note and mini line counts, and the
// stripes' share of each repeat.
#include <gtest/gtest.h>

#include "screens/home/create_sheet.h"
#include "screens/home/doc_tile.h"
#include "screens/home/home_screen.h"
#include "screens/home/tile_actions.h"
#include "screens/home/trash_screen.h"

namespace {

// Builds a preview from just the fields the sorting and selection tests vary. The kind is "note"
// throughout, so kind cannot explain a difference in order.
DocPreview preview(const QString& id, const QString& title, bool favorite, double order, double updated) {
  DocPreview p;
  p.summary = {id, QStringLiteral("note"), title};
  p.favorite = favorite;
  p.order = order;
  p.updatedMs = updated;
  return p;
}

// Reduces a list to its ids, so a failed comparison prints the order and not whole previews.
QStringList idsOf(const QList<DocPreview>& list) {
  QStringList ids;
  for (const DocPreview& p : list) ids.append(p.summary.id);
  return ids;
}

// Only "c" is a favourite, so it leads in every mode whatever its own order, title or time. The
// rest then follow the mode: manual ascends by order (1, 3, 4 gives b, a, d), updated descends by
// time (400, 300, 100 gives d, b, a), and an unknown mode sorts like updated.
TEST(TileOrder, FavouritesComeFirstThenTheSortMode) {
  const QList<DocPreview> list = {preview("a", "banana", false, 3, 100), preview("b", "Apple", false, 1, 300),
                                  preview("c", "cherry", true, 2, 200),
                                  preview("d", "apricot", false, 4, 400)};
  struct Case {
    const char* mode;
    QStringList order;
  } cases[] = {
      {"manual", {"c", "b", "a", "d"}},
      // Lower-cased titles, so "Apple" sorts with the other a-words.
      {"name", {"c", "b", "d", "a"}},
      {"updated", {"c", "d", "b", "a"}},
      {"something else", {"c", "d", "b", "a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(idsOf(HomeScreen::arrange(list, c.mode)), c.order) << c.mode;
}

TEST(DeleteQuestion, TheHomeCountsTilesInWordsAFolderAlwaysSaysTileS) {
  struct Case {
    int n;
    bool home, shared, root;
    QString message;
  } cases[] = {
      {1, true, false, false, "Move 1 tile to Trash?"},
      {3, true, false, false, "Move 3 tiles to Trash?"},
      {1, false, false, false, "Move 1 tile to Trash?"},
      {2, true, true, false,
       "Move 2 tiles to Trash?\n\nSome of these are inside a shared folder — they will be removed for "
       "everyone the "
       "folder is shared with."},
      {2, false, true, true,
       "Move 2 tiles to Trash?\n\nThis folder is shared — deleted tiles will be removed for everyone it is "
       "shared "
       "with.\n\nShared tiles are removed for you only — the people you shared them with keep their copy."},
  };
  // With home true the shared warning speaks of some tiles lying inside a shared folder. With home
  // false it speaks of the open folder itself, and root adds a further paragraph of its own.
  for (const Case& c : cases)
    EXPECT_EQ(tile_actions::deleteMessage(c.n, c.home, c.shared, c.root), c.message);
}

// A synced value outside the three choices is offered after them as what it is: 0 days purges at once.
TEST(TrashRetention, AValueOutsideTheChoicesShowsAsItselfAfterThem) {
  struct Case {
    // No value and zero are opposites here: nullopt means "Never", while 0 means "Right away".
    // They must not be folded into one.
    std::optional<qint64> days;
    int index;
    const char* label;
  } cases[] = {{std::nullopt, 0, "Never"}, {7, 1, "After 7 days"}, {30, 2, "After 30 days"},
               {0, 3, "Right away"},       {1, 3, "After 1 day"},  {14, 3, "After 14 days"},
               {365, 3, "After 365 days"}};
  for (const Case& c : cases) {
    const QString name = c.days ? QString::number(*c.days) : QStringLiteral("none");
    EXPECT_EQ(TrashScreen::retentionIndex(c.days), c.index) << name.toStdString();
    EXPECT_EQ(TrashScreen::retentionLabel(c.days), c.label) << name.toStdString();
    // Index 3 stands for the extra entry, so the list has four choices exactly when the value is
    // none of the three fixed ones.
    EXPECT_EQ(TrashScreen::retentionChoices(c.days).size(), c.index == 3 ? 4 : 3) << name.toStdString();
  }
}

TEST(MiniTile, AColourTooCloseToTheFolderIsShadedAwayFromIt) {
  const QColor lightParent(200, 200, 200);
  const QColor darkParent(30, 30, 30);
  // Channel differences summing to exactly 0.18 (3 × 15.3 of 255) keep the colour.
  const QColor atLimit =
      QColor::fromRgbF(lightParent.redF() + 0.06, lightParent.greenF() + 0.06, lightParent.blueF() + 0.06);
  EXPECT_EQ(DocTile::_distinct(atLimit, lightParent).rgb(), atLimit.rgb());
  // The channels differ by 190, 80 and 50, about 1.25 in all against the limit of 0.18, so the
  // colour comes back untouched.
  const QColor far(10, 120, 250);
  EXPECT_EQ(DocTile::_distinct(far, lightParent), far);
  // Close on a light parent: darkened by 14 % black; on a dark one lightened by 14 % white.
  const QColor nearLight(205, 200, 200);
  const QColor darker = DocTile::_distinct(nearLight, lightParent);
  // The near colour is only 5 of 255 away. Its red goes from about 0.804 to 0.691. The tolerance
  // leaves room for QColor storing channels as integers.
  EXPECT_NEAR(darker.redF(), nearLight.redF() * 0.86, 1e-3);
  const QColor nearDark(32, 30, 30);
  const QColor lighter = DocTile::_distinct(nearDark, darkParent);
  // Mixing with white scales the channel by 0.86 and adds 0.14, so green rises from about 0.118 to
  // 0.241.
  EXPECT_NEAR(lighter.greenF(), nearDark.greenF() * 0.86 + 0.14, 1e-3);
}

TEST(TileLines, NoteAndMiniBodiesFitTheirLinesWithinBounds) {
  EXPECT_EQ(DocTile::noteLines(std::nullopt), 6);
  EXPECT_EQ(DocTile::noteLines(2), 1) << "a very low area still shows a line";
  // One line takes 15 × 1.4 = 21, so 85 holds four. The extra 1 keeps floating-point rounding from
  // tipping the quotient just below 4.
  EXPECT_EQ(DocTile::noteLines(15 * 1.4 * 4 + 1), 4);
  EXPECT_EQ(DocTile::noteLines(1e6), 100);
  EXPECT_EQ(DocTile::_miniFit(std::nullopt), 6);
  EXPECT_EQ(DocTile::_miniFit(0), 1);
  // The same check with 8 × 1.15 = 9.2 a line: 28.1 holds three. The mini body is capped at 40
  // lines, the note body at 100.
  EXPECT_EQ(DocTile::_miniFit(8 * 1.15 * 3 + 0.5), 3);
  EXPECT_EQ(DocTile::_miniFit(1e6), 40);
}

TEST(KindTint, TheTableOrTheNoteTint) {
  EXPECT_EQ(create_sheet::kindTint("folder").rgba(), 0xFF8A94A6);
  EXPECT_EQ(create_sheet::kindTint("tasklist").rgba(), 0xFF2FA36B);
  // A kind missing from the table gets the fallback tint and not an invalid or transparent colour.
  EXPECT_EQ(create_sheet::kindTint("whatever").rgba(), 0xFFDAA227);
  // The list comparison is ordered, so moving a kind within the defaults fails here too.
  EXPECT_EQ(create_sheet::defaultKinds(),
            (QStringList{"note", "tasklist", "flashcards", "sketchpad", "folder"}));
}

TEST(Stripes, FiveWideEveryThirteenCoverTheirShareOfTheRepeat) {
  // The expected stop equals 5 × √2 / 13, not the plain ratio 5 / 13, which would be about 0.385.
  EXPECT_NEAR(doc_tile::stripeStop(5, 13), 0.5439282932204211, 1e-12);
}

// Toggling an id that is already selected removes it, and the others close up in their old order.
TEST(Selection, KeepsTheOrderOfSelectingAndRecordsBlankTitlesAsUntitled) {
  TileSelection s;
  s.toggle(preview("b", "  ", false, 0, 0));
  s.toggle(preview("a", "Alpha", false, 0, 0));
  s.toggle(preview("c", " Spaced ", false, 0, 0));
  EXPECT_EQ(s.ids(), (QStringList{"b", "a", "c"}));
  EXPECT_EQ(s.title("b"), "Untitled");
  EXPECT_EQ(s.title("c"), " Spaced ") << "a title that is not blank is kept as it is";
  s.toggle(preview("a", "Alpha", false, 0, 0));
  EXPECT_EQ(s.ids(), (QStringList{"b", "c"}));
  EXPECT_FALSE(s.contains("a"));
  // Renaming an id that is not selected must not bring it into the selection.
  s.setTitle("a", "Not selected");
  EXPECT_FALSE(s.contains("a"));
}

}  // namespace
