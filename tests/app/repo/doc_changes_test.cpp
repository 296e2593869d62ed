// The change notices: merged per document and per event-loop turn, heard only by the listeners of
// the document and the kinds they show, and never lost when a listener marks more.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include "repo/doc_changes.h"

namespace {

// No event loop runs in these tests, so a waiting notice is delivered only when this is called.
void endTurn() { QCoreApplication::processEvents(); }

TEST(DocChanges, MarksOfOneTurnAreToldOnceAtItsEndWithEveryKind) {
  DocChanges changes;
  QList<DocChangeFlags> heard;
  Subscription sub = changes.listen("a", doc_change::kAnyKind, [&](DocChangeFlags f) { heard.push_back(f); });
  changes.mark("a", DocChange::text);
  changes.mark("a", DocChange::settings);
  EXPECT_TRUE(heard.isEmpty()) << "nothing before the turn ends";
  endTurn();
  // Both marks arrive in one call with their kinds joined, so the list holds one element and not
  // two.
  EXPECT_EQ(heard, QList<DocChangeFlags>{DocChange::text | DocChange::settings});
  // A second turn without a new mark shows that delivery clears what was waiting.
  endTurn();
  EXPECT_EQ(heard.size(), 1) << "told once";
}

TEST(DocChanges, EachListenerHearsItsDocumentAndTheKindsItShows) {
  struct Row {
    const char* why;
    DocChangeFlags marked;
    DocChangeFlags kinds;
    bool heard;
  };
  // The match is not symmetrical: a remote merge reaches a listener of the settings alone, but a
  // local text edit does not reach a listener of kRemote. A plain test for the same value would
  // fail the fifth row.
  const Row rows[] = {
      {"a kind it shows", DocChange::text, DocChange::text | DocChange::structure, true},
      {"a kind it does not show", DocChange::media, DocChange::text | DocChange::settings, false},
      {"a local edit, for a listener of changes from elsewhere", DocChange::text, doc_change::kRemote, false},
      {"a merge from elsewhere", doc_change::kRemote, doc_change::kRemote, true},
      {"a merge from elsewhere, for a listener of one kind", doc_change::kRemote, DocChange::settings, true},
      {"a trash move, for a listener of the settings", DocChange::trash, DocChange::settings, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // A new object for each row, so that no mark or listener of one row reaches the next.
    DocChanges changes;
    int mine = 0, other = 0;
    Subscription a = changes.listen("a", row.kinds, [&](DocChangeFlags) { ++mine; });
    Subscription b = changes.listen("b", doc_change::kAnyKind, [&](DocChangeFlags) { ++other; });
    changes.mark("a", row.marked);
    endTurn();
    EXPECT_EQ(mine, row.heard ? 1 : 0);
    EXPECT_EQ(other, 0) << "another document's listener hears nothing";
  }
}

// Two notices of one turn for two documents: the first document's id was lost when each notice
// replaced the set of changed ids.
TEST(DocChanges, TwoDocumentsChangedInOneTurnAreBothTold) {
  DocChanges changes;
  QList<DocChangeBatch> batches;
  int heardA = 0, heardB = 0;
  // A listener for all documents gets one batch per turn, keyed by document id, instead of one
  // call per document.
  Subscription all =
      changes.listenAll(doc_change::kRemote, [&](const DocChangeBatch& b) { batches.push_back(b); });
  Subscription a = changes.listen("a", doc_change::kRemote, [&](DocChangeFlags) { ++heardA; });
  Subscription b = changes.listen("b", doc_change::kRemote, [&](DocChangeFlags) { ++heardB; });
  changes.mark("a", doc_change::kRemote);
  changes.mark("b", doc_change::kRemote);
  changes.mark("c", DocChange::text);  // a local edit: not for these listeners
  endTurn();
  ASSERT_EQ(batches.size(), 1) << "one batch for the turn";
  // Compared as a set, so the order of the batch's keys does not matter. It also shows that "c" is
  // left out: the batch is filtered by the kinds the listener asked for.
  EXPECT_EQ(QSet<QString>(batches[0].keyBegin(), batches[0].keyEnd()), QSet<QString>({"a", "b"}));
  EXPECT_EQ(heardA, 1);
  EXPECT_EQ(heardB, 1);
}

TEST(DocChanges, AMarkMadeWhileTellingGoesOutInTheNextTurn) {
  DocChanges changes;
  QStringList heard;
  // This listener marks another document while the notices are going out. The new mark must
  // neither join the running delivery nor be wiped when that delivery finishes.
  Subscription a = changes.listen("a", doc_change::kAnyKind, [&](DocChangeFlags) {
    heard << "a";
    changes.mark("b", DocChange::structure);
  });
  Subscription b = changes.listen("b", doc_change::kAnyKind, [&](DocChangeFlags) { heard << "b"; });
  changes.mark("a", DocChange::text);
  endTurn();
  // The listener of "b" was already registered and its document already marked, yet it hears
  // nothing until the next turn.
  EXPECT_EQ(heard, QStringList{"a"});
  endTurn();
  EXPECT_EQ(heard, (QStringList{"a", "b"}));
}

TEST(DocChanges, AListenerGoneOrLeavingOnTheWayHearsNothingMore) {
  DocChanges changes;
  int first = 0, second = 0;
  // Declared before the first listener so that its lambda can capture it, and filled only
  // afterwards, so that the cancelling listener is registered first and is called first.
  Subscription two;
  Subscription one = changes.listen("a", doc_change::kAnyKind, [&](DocChangeFlags) {
    ++first;
    // Cancels a listener that the running delivery has yet to reach, so the delivery must check
    // each one just before calling it.
    two.cancel();
  });
  two = changes.listen("a", doc_change::kAnyKind, [&](DocChangeFlags) { ++second; });
  changes.mark("a", DocChange::text);
  endTurn();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0) << "cancelled by the first before its turn";
  one.cancel();
  // With both subscriptions cancelled, a new mark may not raise either count.
  changes.mark("a", DocChange::text);
  endTurn();
  EXPECT_EQ(first, 1);
}

TEST(DocChanges, AMarkWithoutAKindTellsNothingAndAResetDropsWhatWaits) {
  DocChanges changes;
  int heard = 0;
  Subscription a = changes.listen("a", doc_change::kAnyKind, [&](DocChangeFlags) { ++heard; });
  // Both calls lack something, the first a kind and the second a document id. They are ignored
  // entirely: nothing waits and the counter of marks stays at 0.
  changes.mark("a", {});
  changes.mark("", DocChange::text);
  EXPECT_FALSE(changes.pending());
  EXPECT_EQ(changes.marks(), 0u);
  changes.mark("a", DocChange::text);
  EXPECT_EQ(changes.marks(), 1u);
  // The reset comes after the mark and before the turn ends, so a delivery already on its way must
  // find nothing to tell. Listeners are not removed, as the last mark shows.
  changes.resetForTests();
  endTurn();
  EXPECT_EQ(heard, 0);
  changes.mark("a", DocChange::text);
  endTurn();
  EXPECT_EQ(heard, 1) << "the listener stays with its subscription";
}

}  // namespace
