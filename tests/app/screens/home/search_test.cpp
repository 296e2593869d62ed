// Global search over the real core: title and body hits by kind, the
// limits, what is hidden, scopes and trails.
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "repo_ops_test.h"
#include "screens/home/search.h"
#include "sketch_model/sketch_model.h"

namespace {

// Exercises GlobalSearch::run on documents created through Repo, and checks which hits come back,
// in what order and with what labels, offsets and trails. The tests build their documents first,
// then go through a helper that starts the run and waits for it to settle. One helper returns just
// the final hits, while another also records every interim list and can ask the run to stop. The
// last test starts the run itself, because it needs a failure where the helpers expect success.
class SearchTest : public RepoOpsTest {
 protected:
  // Runs a search to its end, letting its yields to the event loop pass.
  QList<SearchHit> search(const QString& query, std::optional<QString> scope = std::nullopt) {
    // A failed run is recorded with its error text and then yields an empty list, so the calling
    // test goes on to its own checks. Those that index into the hits must assert the size first.
    const auto outcome = settleGivingWay(GlobalSearch::run(query, std::move(scope)));
    EXPECT_TRUE(outcome->succeeded()) << failureText(outcome->error);
    return outcome->value.value_or(QList<SearchHit>());
  }
  // An empty title is used where only the body should be able to match.
  QString note(const QString& title, const QString& text) {
    const QString id = makeDoc("note", title);
    await(Repo::noteSetText(id, text));
    return id;
  }
  // The hits of one document, in the order found.
  static QList<SearchHit> of(const QList<SearchHit>& hits, const QString& id) {
    QList<SearchHit> out;
    for (const SearchHit& hit : hits)
      if (hit.docId == id) out.append(hit);
    return out;
  }
  // A run whose news are kept, each with whether the run had ended when it came; stopAfter news stop it.
  struct Watched {
    QList<QList<SearchHit>> news;
    bool newsAfterTheEnd = false;
    QList<SearchHit> result;
  };
  Watched searchWatched(const QString& query, int stopAfter = -1) {
    Watched out;
    // Declared ahead of the callbacks, which capture it by reference. It stays null until
    // settleGivingWay returns, so news that find it null count as having come in time.
    std::shared_ptr<TaskOutcome<QList<SearchHit>>> outcome;
    GlobalSearch::Watch watch;
    watch.onHits = [&](const QList<SearchHit>& hits) {
      out.news.append(hits);
      if (outcome && outcome->done) out.newsAfterTheEnd = true;
    };
    // The default of -1 never asks for a stop. With 1, the answer turns true as soon as the first
    // news has been recorded.
    watch.stopped = [&] { return stopAfter >= 0 && out.news.size() >= stopAfter; };
    outcome = settleGivingWay(GlobalSearch::run(query, std::nullopt, std::move(watch)));
    EXPECT_TRUE(outcome->done && outcome->succeeded());
    out.result = outcome->value.value_or(QList<SearchHit>());
    return out;
  }
  // Whether a list of news keeps the final order: its title hits open the final title hits and its body
  // hits the final body hits.
  static bool keepsTheOrderOf(const QList<SearchHit>& news, const QList<SearchHit>& final) {
    // Titles and bodies are compared apart because a later title hit is placed ahead of body hits
    // already told. News of T1 B1 are no prefix of a final T1 T2 B1 B2, yet each part is a prefix
    // of its own kind.
    const auto split = [](const QList<SearchHit>& hits) {
      std::pair<QList<SearchHit>, QList<SearchHit>> parts;
      for (const SearchHit& hit : hits) (hit.isTitle ? parts.first : parts.second).append(hit);
      return parts;
    };
    const auto [newsTitles, newsBodies] = split(news);
    const auto [titles, bodies] = split(final);
    // mid() gives at most what is there, so news with more hits of a kind than the final list
    // compare unequal instead of reading past the end.
    return titles.mid(0, newsTitles.size()) == newsTitles && bodies.mid(0, newsBodies.size()) == newsBodies;
  }
  static QStringList labels(const QList<SearchHit>& hits) {
    QStringList out;
    for (const SearchHit& hit : hits) out.append(hit.label);
    return out;
  }
};

TEST_F(SearchTest, AnEmptyQueryReadsNothing) {
  note("x", "x");
  EXPECT_TRUE(search("   ").isEmpty());
}

TEST_F(SearchTest, NoteHitsResumeAfterEachMatchAndStopAtFour) {
  // The text holds six matches, the last one inside "kikiwiwi", so the four expected hits show the
  // limit for one note. The query's blanks and capitals must not matter.
  const QString id = note("Plain", "Kiwi kiwi KIWI kiwi kiwi and kikiwiwi");
  const QList<SearchHit> hits = search(" KIWI ");
  ASSERT_EQ(hits.size(), 4);
  QList<int> offsets;
  for (const SearchHit& hit : hits) {
    EXPECT_EQ(hit.docId, id);
    EXPECT_EQ(hit.label, "Note");
    EXPECT_EQ(hit.matchLength, 4);
    // The snippet keeps the case of the stored text, hence the lowering before the comparison.
    EXPECT_EQ(hit.snippet.mid(hit.matchStart, 4).toLower(), "kiwi");
    offsets.append(*hit.noteOffset);
  }
  EXPECT_EQ(offsets, QList<int>({0, 5, 10, 15}));
  // Overlapping occurrences count once.
  note("", "aaaa");
  EXPECT_EQ(search("aa").size(), 2) << "aaaa holds aa twice when the search resumes after a match";
}

TEST_F(SearchTest, TitleHitsComeBeforeBodyHits) {
  const QString first = note("Other", "the word pear");
  const QString second = note("Pear tree", "pear again");
  const QList<SearchHit> hits = search("pear");
  ASSERT_EQ(hits.size(), 3);
  EXPECT_TRUE(hits[0].isTitle);
  EXPECT_EQ(hits[0].docId, second);
  EXPECT_EQ(hits[0].label, "Title");
  EXPECT_EQ(hits[0].snippet.mid(hits[0].matchStart, 4), "Pear");
  // The body hits follow in the core's order of documents.
  const QStringList order = get(Repo::docIds());
  // The order is looked up, so the check holds whichever of the two notes the core lists first.
  const bool firstEarlier = order.indexOf(first) < order.indexOf(second);
  EXPECT_EQ(hits[1].docId, firstEarlier ? first : second);
  EXPECT_EQ(hits[2].docId, firstEarlier ? second : first);
  EXPECT_FALSE(hits[1].isTitle);
  EXPECT_FALSE(hits[2].isTitle);
}

TEST_F(SearchTest, OffsetsFallOnTheStoredTextWhereLowerCaseWouldGrowIt) {
  // Each U+0130 lower-cases to two code units in the full mapping.
  const QString text = QString(3, QChar(0x0130)) + QStringLiteral(" find me");
  const QString id = note("", text);
  const QList<SearchHit> hits = search("FIND");
  ASSERT_EQ(hits.size(), 1);
  EXPECT_EQ(hits[0].docId, id);
  // The match starts at 4, after three letters and a blank. An offset counted in a text where each
  // letter had grown to two units would be 7, and would cut out "d me" instead.
  EXPECT_EQ(text.mid(*hits[0].noteOffset, 4), "find");
  EXPECT_EQ(hits[0].snippet.mid(hits[0].matchStart, 4), "find");
}

TEST_F(SearchTest, TaskFieldsCardsAndPagesEachGiveTheirLabelsAndReveal) {
  const QString tasks = makeDoc("tasklist", "List");
  const QString task = get(Repo::taskAdd(tasks, std::nullopt, false));
  await(Repo::taskSetField(tasks, task, "title", "buy plum"));
  await(Repo::taskSetField(tasks, task, "notes", "plum jam"));
  // This field and the next also contain the word, so a search that read them would give more than
  // the two task hits expected below.
  await(Repo::taskSetField(tasks, task, "links", "[\"plum\"]"));
  await(Repo::taskSetField(tasks, task, "rexc", "plum"));

  const QString deck = makeDoc("flashcards", "Deck");
  const QString card = get(Repo::cardAdd(deck, "Plum?", "a plum"));

  const QString pad = makeDoc("sketchpad", "Pad");
  get(Repo::sketchAddPage(pad));
  get(Repo::sketchAddPage(pad));
  PageSettings settings;
  PageTextBox box;
  box.md = QStringLiteral("boxed plum");
  settings.texts = {box};
  // Page 1 gets the word both in a text box and in its page text, yet must give a single hit.
  // Pages count from 0 here and from 1 in the label, so this one is "Page 2".
  await(Repo::sketchSetPageSettings(pad, 1, settings.toJson()));
  await(Repo::sketchSetPageText(pad, 1, "plum on the page"));

  const QList<SearchHit> hits = search("plum");
  // Two from the task, two from the card and one from the page.
  EXPECT_EQ(hits.size(), 5);
  const QList<SearchHit> taskHits = of(hits, tasks), cardHits = of(hits, deck), pageHits = of(hits, pad);
  EXPECT_EQ(labels(taskHits), QStringList({"Task", "Task • notes"}))
      << "JSON values and schedule keys never match";
  EXPECT_EQ(labels(cardHits), QStringList({"Card question", "Card answer"}));
  EXPECT_EQ(labels(pageHits), QStringList({"Page 2"}));
  ASSERT_EQ(taskHits.size(), 2);
  EXPECT_EQ(taskHits[0].taskId, task);
  EXPECT_EQ(taskHits[1].snippet, "plum jam");
  ASSERT_EQ(cardHits.size(), 2);
  EXPECT_EQ(cardHits[1].cardId, card);
  ASSERT_EQ(pageHits.size(), 1);
  EXPECT_EQ(pageHits[0].sketchPage, 1);
  EXPECT_EQ(pageHits[0].snippet, "boxed plum") << "the text box wins over the page text";
}

TEST_F(SearchTest, TheScanStopsAt120Hits) {
  // Each note gives one title hit and, of its five body matches, four. At five hits a note the
  // limit of 120 is reached after 24 notes, well short of the 200 that all 40 would give.
  for (int i = 0; i < 40; ++i) note(QStringLiteral("fig %1").arg(i), "fig fig fig fig fig");
  const QList<SearchHit> hits = search("fig");
  EXPECT_EQ(hits.size(), GlobalSearch::kMaxHits);
  EXPECT_EQ(std::count_if(hits.begin(), hits.end(), [](const SearchHit& h) { return h.isTitle; }), 24)
      << "24 documents give 24 title hits and 96 body hits";
}

TEST_F(SearchTest, HitsAreToldAsTheyAreFoundAndTheResultIsTheOnePassList) {
  // Every third document's title matches too, so that title hits arrive while body hits are already told.
  for (int i = 0; i < 30; ++i) note(QString(i % 3 ? "Plain %1" : "Quince %1").arg(i), "a ripe quince");
  const QList<SearchHit> onePass = search("quince");
  // Ten titles, those where i divides by 3, and thirty bodies.
  ASSERT_EQ(onePass.size(), 40);

  const Watched watched = searchWatched("quince");
  EXPECT_EQ(watched.result, onePass);
  ASSERT_GE(watched.news.size(), 2) << "news come at the run's turns as the hits at least double";
  EXPECT_FALSE(watched.newsAfterTheEnd);
  EXPECT_FALSE(watched.news.front().isEmpty());
  EXPECT_LT(watched.news.front().size(), onePass.size()) << "the first rows come before the pass ends";
  // Each news repeats the hits told before along with new ones, so a later list must be strictly
  // longer and still fit the final order.
  for (qsizetype i = 0; i < watched.news.size(); ++i) {
    EXPECT_TRUE(keepsTheOrderOf(watched.news[i], onePass)) << "news " << i;
    if (i > 0) {
      EXPECT_GT(watched.news[i].size(), watched.news[i - 1].size()) << "news " << i << " tells more";
    }
  }
}

TEST_F(SearchTest, AStoppedRunReadsNoFurtherAndGivesTheHitsFoundSoFar) {
  for (int i = 0; i < 30; ++i) note(QStringLiteral("Doc %1").arg(i), "a ripe quince");
  const Watched stopped = searchWatched("quince", 1);
  ASSERT_EQ(stopped.news.size(), 1);
  EXPECT_EQ(stopped.result, stopped.news.front()) << "nothing was searched after the stop";
  // The same search left to finish gives one body hit for each of the 30 notes, so a smaller count
  // shows that the stop cut the run short.
  EXPECT_LT(stopped.result.size(), search("quince").size());
}

TEST_F(SearchTest, HiddenDocumentsScopesAndTrails) {
  const QString bin = makeDoc("folder", "Bin"), inBin = note("", "olive");
  list(bin, {inBin});
  await(Repo::trashDoc(bin));
  const QString shelf = makeDoc("folder", "Shelf"), inner = makeDoc("folder", "Inner");
  const QString deep = note("", "olive deep");
  list(shelf, {inner});
  list(inner, {deep});
  // Archiving the outer folder must also hide the note two levels down, which leaves only the top
  // note visible to the unscoped search.
  await(Repo::archiveDoc(shelf));
  const QString top = note("", "olive top");

  QList<SearchHit> hits = search("olive");
  ASSERT_EQ(hits.size(), 1);
  EXPECT_EQ(hits[0].docId, top);
  EXPECT_TRUE(search("olive", bin).isEmpty()) << "a search in a trashed folder finds nothing";

  await(Repo::unarchiveDoc(shelf));
  // The scope reaches through the inner folder to the deep note and leaves out the top note, which
  // matches but lies outside the shelf.
  hits = search("olive", shelf);
  ASSERT_EQ(hits.size(), 1);
  EXPECT_EQ(hits[0].docId, deep);
  // The trail runs from the outermost folder to the one holding the note, and includes the scope
  // folder itself.
  EXPECT_EQ(hits[0].trail, (QList<std::pair<QString, QString>>{{shelf, "Shelf"}, {inner, "Inner"}}));

  // Builds a chain of 20 folders, f0 to f19, with parent always the innermost so far. A trail
  // keeps the 16 nearest the note, so it starts at f4 and drops f0 to f3.
  QString parent = makeDoc("folder", "f0");
  for (int depth = 1; depth < 20; ++depth) {
    const QString child = makeDoc("folder", QStringLiteral("f%1").arg(depth));
    list(parent, {child});
    parent = child;
  }
  const QString nested = note("", "walnut");
  list(parent, {nested});
  hits = search("walnut");
  ASSERT_EQ(hits.size(), 1);
  ASSERT_EQ(hits[0].trail.size(), 16);
  EXPECT_EQ(hits[0].trail.first().second, "f4");
  EXPECT_EQ(hits[0].trail.last().second, "f19");
}

// The reads run on a worker; one that the core fails there fails the run, as it would on the UI thread.
// Here a note's state is left in its file by the start and the file changed outside before the read.
TEST_F(SearchTest, AReadTheCoreFailsOnTheWorkerFailsTheRun) {
  const QString id = note("Trip", "plum jam");
  Repo::_touch(id);
  await(Repo::flush());
  Repo::flushSync();
  restart();
  // A second note is made only to obtain well-formed bytes that belong to another document. It is
  // removed once exported, and its bytes then replace the first note's file.
  qen::createDoc("elsewhere", "note", repo::nowMs());
  qen::noteSetText("elsewhere", "written outside", repo::nowMs());
  const QByteArray outside = qen::docExport("elsewhere").value();
  qen::docRemove("elsewhere");
  // Pending writes must land before the file is overwritten, or one of them could undo the change.
  file_io::waitForWrites();
  QFile file(docPath(id));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(outside), outside.size());
  // Closing flushes QFile's buffer, so the search finds the new bytes on disk.
  file.close();

  const auto outcome = settleGivingWay(GlobalSearch::run("plum", std::nullopt));
  ASSERT_TRUE(outcome->done);
  EXPECT_TRUE(outcome->failed());
  const std::string failure = failureText(outcome->error);
  // The error has to name the document whose read failed.
  EXPECT_NE(failure.find(id.toStdString()), std::string::npos) << failure;
}

}  // namespace
