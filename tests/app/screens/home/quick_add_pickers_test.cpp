// The quick-add pickers over the real core: which folders are usable, when
// the quick-add folder is asked for again, what the pickers offer, and the
// widgets' stored configurations.
#include <gtest/gtest.h>

#include "home_chrome_fixture.h"
#include "platform/quick_launch.h"
#include "screens/home/quick_add_pickers.h"
#include "ui/controls.h"

namespace {

using namespace quick_launch_ui;

// Runs the quick-add pickers against a started repo with the tree picker replaced by a stub, so a
// test decides the pick by setting `answer` beforehand. The stub records the request and the tree,
// then looks the answer up through a real TileTreePickerState; tests read those records and the
// stored folder afterwards. Picker tasks normally go through ran(), which drives the event loop
// until they end. The kinds dialog isn't stubbed: its test builds the shell, starts the task with
// watch() and clicks the real controls.
class QuickAddTest : public HomeChromeTest {
 protected:
  QuickAddTest() {
    startRepo();
    setTreePicker([this](QWidget*, TileNodePtr tree,
                         TreePickerRequest request) -> QCoro::Task<std::optional<TileTreePick>> {
      requests.append(request);
      trees.append(tree);
      // A cancel is nullopt, which differs from an answer whose id isn't in the tree: that gives a
      // pick with an empty list.
      if (!answer) co_return std::nullopt;
      TileTreePickerState state(
          {request.mode, request.filter, tree, true, false, request.initial, request.maxPicks});
      TileTreePick pick;
      if (TileNodePtr node = state.node(*answer)) pick.picked.append(node);
      co_return pick;
    });
  }
  // The stub captures this, so it has to be replaced before the fixture goes; a later picker call
  // would otherwise reach a destroyed object.
  ~QuickAddTest() override { setTreePicker({}); }

  // Runs a task to its end, letting its yields to the event loop pass.
  template <typename T>
  T ran(QCoro::Task<T> task) {
    auto outcome = watch(std::move(task));
    // The turns are bounded so that a task that never ends fails the expectation below instead of
    // hanging the test.
    for (int turn = 0; turn < kSettleTurns && !outcome->done; ++turn) {
      settleTurn();
      env.pump(0);
    }
    EXPECT_TRUE(outcome->succeeded());
    // A failed task gives T(), which for an optional result looks just like a cancelled picker;
    // only the expectation above tells the two apart.
    return outcome->value.value_or(T());
  }
  template <typename T>
  T get(QCoro::Task<T> task) {
    return ran(std::move(task));
  }
  void await(QCoro::Task<> task) { EXPECT_TRUE(settle(std::move(task))->succeeded()); }

  QWidget context;
  // Grows in step with trees, one entry per picker call including cancelled ones, so back() of
  // both belongs to the same call. Neither list is cleared within a test.
  QList<TreePickerRequest> requests;
  QList<TileNodePtr> trees;
  std::optional<QString> answer;  // the id the picker picks; none cancels
};

TEST_F(QuickAddTest, AUsableFolderExistsIsAFolderAndIsNeitherTrashedNorArchived) {
  const QString folder = makeDoc("folder", "Inbox");
  const QString trashed = makeDoc("folder", "Old");
  await(Repo::trashDoc(trashed));
  const QString archived = makeDoc("folder", "Kept");
  await(Repo::archiveDoc(archived));
  const QString note = makeDoc("note", "A note");
  const struct {
    const char* name;
    QString id;
    bool usable;
  } rows[] = {
      {"a live folder", folder, true},
      {"a trashed folder", trashed, false},
      {"an archived folder", archived, false},
      {"not a folder", note, false},
      {"gone", QStringLiteral("nothing"), false},
  };
  for (const auto& row : rows) EXPECT_EQ(get(_usableFolder(row.id)), row.usable) << row.name;
}

TEST_F(QuickAddTest, TheQuickAddFolderIsAskedForAgainOnlyWhenItIsGone) {
  // A stored Home is used without asking.
  QuickLaunch::setFolder(QString());
  // Home comes back as an engaged optional holding an empty id. It must stay distinct from
  // nullopt, which means the user cancelled.
  EXPECT_EQ(ran(ensureQuickAddFolder(&context)), QString());
  EXPECT_TRUE(requests.isEmpty());

  const QString folder = makeDoc("folder", "Quick");
  QuickLaunch::setFolder(folder);
  EXPECT_EQ(ran(ensureQuickAddFolder(&context)), folder);
  EXPECT_TRUE(requests.isEmpty());

  // Trashed: asked again, with the lost notice, the folder pre-selected, and the pick stored.
  await(Repo::trashDoc(folder));
  const QString other = makeDoc("folder", "Elsewhere");
  answer = other;
  EXPECT_EQ(ran(ensureQuickAddFolder(&context)), other);
  // Since requests is never cleared, a size of 1 also confirms that the two calls above asked
  // nothing.
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].title, "Where should new tiles go?");
  EXPECT_TRUE(requests[0].message.startsWith("The folder new tiles went to is gone. "));
  EXPECT_EQ(requests[0].initial, QStringList{folder});
  EXPECT_EQ(requests[0].confirmLabel, "Save here");
  EXPECT_EQ(QuickLaunch::folder(), other);

  // Cancelled: none, and the stored folder stays.
  await(Repo::trashDoc(other));
  answer.reset();
  EXPECT_EQ(ran(ensureQuickAddFolder(&context)), std::nullopt);
  // The stored id still names the folder that was just trashed: a cancel neither clears it nor
  // falls back to Home.
  EXPECT_EQ(QuickLaunch::folder(), other);
  EXPECT_EQ(quickAddFolderMessage(false).left(5), "Tiles") << "no lost notice for a first choice";
  // A name that is blank once trimmed gets the default; otherwise the trimmed name is kept.
  EXPECT_EQ(proposedFolderName("  "), "Quick notes");
  EXPECT_EQ(proposedFolderName(" Trips "), "Trips");
}

TEST_F(QuickAddTest, PickersOfferNeitherDemoDocumentsNorFoldersForTilesAndStopAtFourWidgetTiles) {
  const QString folder = makeDoc("folder", "Folder");
  const QString note = makeDoc("note", "Note");
  // The demo document has to be in the tree, because the node("demo-f") lookups below are
  // dereferenced without a check.
  ASSERT_EQ(ran(Repo::materializeDemoFromPreviews({DocPreview{{"demo-f", "folder", "Demo"}}})), 1);
  answer = note;
  const std::optional<QList<DocSummary>> tiles = ran(pickWidgetTiles(&context, {note}));
  ASSERT_TRUE(tiles.has_value());
  ASSERT_EQ(tiles->size(), 1);
  EXPECT_EQ(tiles->front(), (DocSummary{note, "note", "Note"}));
  const TreePickerRequest& widget = requests.back();
  EXPECT_EQ(widget.mode, TileTreeMode::multi);
  EXPECT_EQ(widget.maxPicks, 4);
  // The stub picks a node without asking passes(), so the recorded filter is tried here node by
  // node. `widget` refers into requests and mustn't be used after the next picker call, whose
  // append may move the elements.
  TileTreePickerState state({widget.mode, widget.filter, trees.back(), true, false, {}, widget.maxPicks});
  EXPECT_FALSE(state.passes(*state.node(""))) << "the Home root is no tile";
  EXPECT_FALSE(state.passes(*state.node("demo-f")));
  EXPECT_TRUE(state.passes(*state.node(folder))) << "folders can be widget tiles";
  EXPECT_TRUE(state.passes(*state.node(note)));

  answer = folder;
  EXPECT_EQ(ran(_pickFolder(&context, std::nullopt, "m", "t")), folder);
  TileTreePickerState folders(
      {TileTreeMode::destination, requests.back().filter, trees.back(), true, false, {}, {}});
  EXPECT_TRUE(folders.passes(*folders.node(""))) << "Home is a destination";
  ASSERT_TRUE(folders.node(folder)) << "the pick leaves the tree as it was";
  EXPECT_TRUE(folders.passes(*folders.node(folder)));
  EXPECT_FALSE(folders.passes(*folders.node(note)));
  EXPECT_FALSE(folders.passes(*folders.node("demo-f")));
}

TEST_F(QuickAddTest, WidgetConfigurationsReadLenientlyAndWriteInTheirFixedForm) {
  const QList<MethodMap> widgets = {
      {{"id", MethodValue(qint64(7))},
       {"config", MethodValue(QStringLiteral(R"({"type":"quick","kinds":["note"]})"))}},
      {{"id", MethodValue(qint64(8))}, {"config", MethodValue(QStringLiteral("not json"))}},
      {{"id", MethodValue(qint64(9))}, {"config", MethodValue(qint64(3))}},
  };
  // nullopt is kept for an id that no widget has. A known widget with an unusable configuration
  // gives an engaged, empty object, so callers can tell the two cases apart.
  const std::optional<stored_json::Object> quick = _widgetConfig(widgets, 7);
  ASSERT_TRUE(quick.has_value());
  EXPECT_EQ(*stored_json::memberOf(*quick, u"type")->asString(), "quick");
  ASSERT_TRUE(_widgetConfig(widgets, 8).has_value());
  EXPECT_TRUE(_widgetConfig(widgets, 8)->empty()) << "unreadable text: an empty configuration";
  ASSERT_TRUE(_widgetConfig(widgets, 9).has_value());
  EXPECT_TRUE(_widgetConfig(widgets, 9)->empty()) << "not a text: an empty configuration";
  EXPECT_FALSE(_widgetConfig(widgets, 10).has_value()) << "no such widget";

  // The unknown kind is dropped, and note is written before tasklist although it was given second.
  EXPECT_EQ(_quickConfig({"tasklist", "note", "bogus"}), R"({"type":"quick","kinds":["note","tasklist"]})")
      << "kinds in the fixed order";
  const QList<DocSummary> five = {
      {"1", "note", "a"}, {"2", "folder", "b"}, {"3", "note", "c"}, {"4", "note", "d"}, {"5", "note", "e"}};
  EXPECT_EQ(
      _tilesConfig(five.mid(0, 2)),
      R"({"type":"tiles","tiles":[{"id":"1","kind":"note","title":"a"},{"id":"2","kind":"folder","title":"b"}]})");
  // Each tile writes its "id" key once, so counting the quoted key counts the tiles: five go in,
  // four are written.
  EXPECT_EQ(_tilesConfig(five).count(u"\"id\""), 4) << "at most four tiles";
}

TEST_F(QuickAddTest, TheKindsDialogStartsWithEveryKindAndNeverClearsTheLastTick) {
  makeShell();
  // watch() starts the task without waiting for its end, which comes only once the dialog is
  // answered. ran() would use up its turns and fail here.
  auto asked = watch(pickQuickKinds(chrome(), {}));
  run();
  QuickKindsDialog* dialog = nullptr;
  for (QWidget* w : window->widget()->findChildren<QWidget*>())
    if (auto* found = dynamic_cast<QuickKindsDialog*>(w)) dialog = found;
  ASSERT_TRUE(dialog);
  ASSERT_EQ(dialog->ticks().size(), 4);
  for (ui::Toggle* tick : dialog->ticks()) EXPECT_TRUE(tick->isChecked());
  // Clearing all four leaves the last one ticked.
  for (ui::Toggle* tick : dialog->ticks()) click(tick);
  // The first three clicks clear their ticks; the fourth hits the only one left and is refused, so
  // tasklist, the last in order, remains.
  EXPECT_EQ(dialog->choice().kinds(), QStringList{"tasklist"});
  EXPECT_TRUE(dialog->ticks().back()->isChecked());
  click(dialog->ticks()[1]);
  click(dialog->doneButton());
  ASSERT_TRUE(asked->done);
  EXPECT_EQ(asked->value, QStringList({"sketchpad", "tasklist"})) << "the fixed order, not the order ticked";

  auto cancelled = watch(pickQuickKinds(chrome(), {"note"}));
  run();
  // Reset so that the first dialog's pointer can't pass for the second one if the search below
  // finds nothing.
  dialog = nullptr;
  for (QWidget* w : window->widget()->findChildren<QWidget*>())
    if (auto* found = dynamic_cast<QuickKindsDialog*>(w)) dialog = found;
  ASSERT_TRUE(dialog);
  // An empty list of kinds opened the first dialog with all four ticked; a list that isn't empty
  // is taken as given.
  EXPECT_EQ(dialog->choice().kinds(), QStringList{"note"});
  click(dialog->cancelButton());
  ASSERT_TRUE(cancelled->done);
  ASSERT_TRUE(cancelled->succeeded());
  // The outer optional is engaged because the task succeeded; the inner one, which is empty,
  // carries the cancel.
  EXPECT_FALSE(cancelled->value->has_value()) << "Cancel gives none";
}

}  // namespace
