// A journey through a task's media in a pane of the real shell, on the real
// repository, core and media store: files added from the add-to-task sheet's
// attachments tile, the cell's count, the media window opened again from the
// cell, an entry renamed and another removed, then the repository started
// again from the disk; a recording made straight into a cell from a
// generated tone and played inline under the table; and the inline player
// handing over to another cell's, to the background and back.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include "audio/audio_player_io.h"
#include "audio/audio_recorder_io_input.h"
#include "audio/playback_center.h"
#include "audio_test_kit.h"
#include "base/uncaught.h"
#include "bridge/qen.h"
#include "kit/escape_stack.h"
#include "platform/media_store_io.h"
#include "recording/recording_center.h"
#include "repo/repo_task_store.h"
#include "repo_media_drive_test.h"
#include "screens/panes/attachments/attachment_pager.h"
#include "screens/panes/attachments/attachments_dialog.h"
#include "screens/panes/pdf_sketchpads.h"
#include "screens/panes/players/playback_bar.h"
#include "screens/panes/players/recording_controls.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "screens/panes/text_prompt.h"
#include "screens/tasklist/add_to_task_sheet.h"
#include "screens/tasklist/media_cell.h"
#include "screens/tasklist/media_window.h"
#include "screens/tasklist/row_add_drop.h"
#include "screens/tasklist/task_table.h"
#include "screens/tasklist/tasklist_screen_view.h"
#include "tasklist_journey_fixture.h"
#include "ui/controls.h"
#include "ui/text_field.h"
#include "ui/toast.h"
#include "until.h"

namespace {

class MediaJourneyTest : public TaskListJourneyFixture {
 protected:
  MediaJourneyTest() {
    AddToTask::moreOpen = false;
    PlaybackCenter::reset();
    services.install();
    startRepo();
    open_doc::registerScreen(QStringLiteral("tasklist"),
                             [](const DocScreenArgs& args) { return new TaskListScreen(args); });
    makeShell({1000, 760});
  }
  ~MediaJourneyTest() override {
    PlaybackCenter::reset();
    audio_tools_io::resetFileChooser();
    RecordingCenter::resetForTests();
    audio_input::resetFactory();
  }
  TaskListScreen* openList(const QString& id) {
    openings.push_back(
        watch(open_doc::openDoc(home(0), {id, "tasklist", ""}, AppThemeKey::standardLight, {})));
    settleScreen();
    return find<TaskListScreen>(0);
  }
  void settleScreen() {
    run();
    env.pump(600);
    run();
  }
  void closeTop() {
    EscapeBoundary* boundary = find<EscapeBoundary>(0);
    ASSERT_TRUE(boundary);
    EscapeBoundary::leave(boundary);
    settleScreen();
  }
  QString filesColumn(TaskListScreen* screen) const {
    for (const ColDef& col : screen->model().columns().all())
      if (col.type == "files") return col.key;
    return {};
  }
  QString toastText(QWidget* screen) const {
    ui::ToastMessenger* messenger = ui::ToastMessenger::maybeOf(screen);
    return messenger && messenger->current() ? messenger->current()->content.text.value_or(QString())
                                             : QString();
  }
  QList<TaskRow> storedRows(const QString& id) {
    RepoTaskStore store;
    return settle(store.loadTasks(id))->value.value_or(QList<TaskRow>());
  }
  template <typename T>
  T* onWindow() const {
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<T*>(w); found && w->isVisible()) return found;
    return nullptr;
  }
  ui::Button* buttonReading(const QString& text) const {
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* b = dynamic_cast<ui::Button*>(w); b && b->isVisible() && b->text() == text) return b;
    return nullptr;
  }
  void clickOn(QWidget* widget) {
    ASSERT_TRUE(widget);
    window->click(centre(widget));
    settleScreen();
  }
  // While a recording runs its live card pulses for ever, and the recording's time is the clock's: these
  // turns run events and frames already due without moving the clock.
  void briefly() {
    for (int i = 0; i < 20; ++i) {
      settleTurn();
      env.settle(0);
    }
  }
  void press(QWidget* widget) {
    ASSERT_TRUE(widget);
    window->click(centre(widget));
    briefly();
  }
  // The file the open dialog gives back next.
  void pickFile(const QString& name, const QByteArray& bytes) {
    const QString path = QDir(dirs.root()).filePath(name);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    audio_tools_io::setFileChooser([path](const QString&) { return std::optional<QString>(path); });
  }
  QStringList cardTitles(AttachmentsDialog* dialog) const {
    QStringList out;
    for (AttachmentCard* card : dialog->window()->cards()) out.push_back(card->item().title);
    return out;
  }
  AddToTaskSheet* openSheetFor(TaskTable* table, int index) {
    auto mouse = window->mouse();
    mouse.hover(centre(table->rows(false)[index]->checkCircle()) + QPointF(120, 0));
    run();
    env.pump(RowAddDrop::kOutMs + 50);
    run();
    RowAddDrop* drop = table->rowAddDrop();
    EXPECT_TRUE(drop && drop->isVisible());
    if (!drop || !drop->isVisible()) return nullptr;
    clickOn(drop);
    return onWindow<AddToTaskSheet>();
  }

  // Players read their files on workers.
  void untilPlayers(const std::function<bool()>& done) {
    audio_test_kit::runWorkersUntil(done, [this] { briefly(); });
  }
  // A click on the card away from its title and remove button opens its entry.
  void openCard(AttachmentCard* card) {
    ASSERT_TRUE(card);
    window->click(QPointF(card->mapTo(window->widget(), QPoint(24, card->height() / 2))));
    briefly();
  }
  // Two recordings of four seconds, their audio stored, in the cell of the first task and of a new files
  // column; its key.
  QString putTwoTakes(TaskListScreen* screen) {
    const std::optional<QString> key =
        settle(screen->columnOps().create("files"))->value.value_or(std::nullopt);
    EXPECT_TRUE(key);
    if (!key) return {};
    QList<MediaEntry> takes;
    for (const char* take : {"rec-take-1", "rec-take-2"}) {
      SketchRecording r;
      r.id = QString::fromUtf8(take);
      r.title = QStringLiteral("Take ") + r.id.right(1);
      r.dur = 4000;
      r.mime = QStringLiteral("audio/mp4");
      const auto path = settle(MediaStore::fileForKey(r.id));
      EXPECT_TRUE(path->value);
      if (path->value) audio_test_kit::writeSineFile(*path->value, 4000);
      takes.append(MediaRecording::fromMap(*stored_json::parse(r.toJson())).value());
    }
    RepoTaskStore store;
    const QString taskId = screen->model().rows().all().value(0).id;
    EXPECT_TRUE(settle(store.taskSetField(screen->docId(), taskId, *key, TaskCellMedia::encode({takes})))
                    ->succeeded());
    settle(screen->loads().load());
    settleScreen();
    return *key;
  }
  // The window of the first task's cell of the column, and a click on its entry at index.
  void playFromWindow(TaskListScreen* screen, const QString& key, int index) {
    clickOn(dynamic_cast<MediaCell*>(screen->table()->rows(false)[0]->cell(key)));
    ASSERT_TRUE(screen->mediaDialog());
    ASSERT_GT(screen->mediaDialog()->window()->cards().size(), index);
    openCard(screen->mediaDialog()->window()->cards()[index]);
    // The window's route leaves.
    settleScreen();
  }

  std::vector<std::shared_ptr<TaskOutcome<void>>> openings;
  std::vector<SyntheticInput*> inputs;
  FakeSoundCard soundCard;
};

TEST_F(MediaJourneyTest, FilesAddedFromTheSheetAreRenamedAndRemovedInTheMediaWindowAndStayAfterAReopen) {
  const QString id = listWith("Renovation", {"Paint the hall", "Fix the tap"});
  TaskListScreen* screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  TaskTable* table = screen->table();

  // The sheet's attachments tile makes the column and opens the media window of the task's cell.
  AddToTaskSheet* sheet = openSheetFor(table, 0);
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(sheet->tile(":files"));
  clickOn(sheet->tile(":files"));
  AttachmentsDialog* dialog = screen->mediaDialog();
  ASSERT_TRUE(dialog && dialog->isVisible());
  EXPECT_TRUE(dialog->window()->showsEmptyHint());
  EXPECT_EQ(dialog->window()->config().title, "Paint the hall");
  ASSERT_EQ(dialog->window()->addButtons().size(), 4);
  const QString column = filesColumn(screen);
  ASSERT_FALSE(column.isEmpty());

  // Two files through "File": the newest comes first.
  pickFile("quote.txt", "forty litres of white");
  clickOn(dialog->window()->addButtons()[0]);
  pickFile("invoice.txt", "two hundred and ten");
  clickOn(dialog->window()->addButtons()[0]);
  EXPECT_EQ(cardTitles(dialog), QStringList({"invoice.txt", "quote.txt"}));
  EXPECT_EQ(dialog->window()->cards()[0]->item().subtitle, "TXT · 19 B");

  // Closed, the cell counts them; a click on it opens the window again.
  clickOn(dialog->window()->closeButton());
  EXPECT_FALSE(screen->mediaDialog());
  table->rebuild();
  run();
  auto* cell = dynamic_cast<MediaCell*>(table->rows(false)[0]->cell(column));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->look().kind, MediaCellLook::Kind::count);
  EXPECT_EQ(cell->toolTip(), "2 attachments");
  auto* emptyCell = dynamic_cast<MediaCell*>(table->rows(false)[1]->cell(column));
  ASSERT_TRUE(emptyCell);
  EXPECT_EQ(emptyCell->look().kind, MediaCellLook::Kind::add);
  clickOn(cell);
  dialog = screen->mediaDialog();
  ASSERT_TRUE(dialog && dialog->isVisible());
  ASSERT_EQ(cardTitles(dialog), QStringList({"invoice.txt", "quote.txt"}));

  // A click on a title renames it through the prompt.
  clickOn(dialog->window()->cards()[1]->titleView());
  TextPrompt* prompt = onWindow<TextPrompt>();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->title(), "Rename");
  clickOn(prompt->field());
  window->key(Qt::Key_Home);
  window->type("Paint ");
  run();
  clickOn(prompt->confirmButton());
  EXPECT_EQ(cardTitles(dialog), QStringList({"invoice.txt", "Paint quote.txt"}));

  // The remove button asks first.
  clickOn(dialog->window()->cards()[0]->removeButton());
  ASSERT_TRUE(buttonReading("Remove"));
  clickOn(buttonReading("Remove"));
  EXPECT_EQ(cardTitles(dialog), QStringList({"Paint quote.txt"}));
  clickOn(dialog->window()->closeButton());
  closeTop();

  reopenRepository();
  const QList<TaskRow> rows = storedRows(id);
  ASSERT_EQ(rows.size(), 2);
  const QList<TaskAtt> files = TaskCellMedia::parse(rows[0].fields.value(column)).files();
  ASSERT_EQ(files.size(), 1);
  EXPECT_EQ(files[0].name, "Paint quote.txt");
  EXPECT_EQ(files[0].len, 21);
  EXPECT_EQ(settle(MediaStore::get(files[0].id))->value.value_or(std::nullopt),
            QByteArray("forty litres of white"));
  EXPECT_TRUE(rows[1].fields.value(column).isEmpty());

  screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  cell = dynamic_cast<MediaCell*>(screen->table()->rows(false)[0]->cell(column));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->toolTip(), "1 attachment");
}

// A one-page PDF with a line of text, as a file on disk would hold it.
QByteArray onePagePdf() {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    painter.drawText(QPointF(200, 400), QStringLiteral("Ground floor"));
  }
  return buffer.data();
}

QByteArray smallPng() {
  QImage image(24, 16, QImage::Format_RGB32);
  image.fill(QColor(0x3B8EEA));
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return buffer.data();
}

TEST_F(MediaJourneyTest, APdfAttachedBesideAnImageOpensInTheViewerAndFromThereInASketchpad) {
  // Sketchpads made from PDFs: a real sketchpad document, its screen a stand-in that shows what it opened.
  QStringList made, discarded;
  QByteArray handed;
  PdfSketchpadMaker maker;
  maker.create = [&, this](QByteArray bytes, QString name, std::optional<QString>) -> QCoro::Task<QString> {
    handed = bytes;
    const QString id = makeDoc("sketchpad", name);
    made.push_back(id);
    co_return id;
  };
  maker.keep = [](QString) -> QCoro::Task<> { co_return; };
  maker.discard = [&](QString id) -> QCoro::Task<> {
    discarded.push_back(id);
    co_return;
  };
  maker.fingerprint = [](QString) -> QCoro::Task<QString> { co_return QStringLiteral("blank"); };
  pdf_sketchpads::install(maker);
  open_doc::registerScreen(QStringLiteral("sketchpad"),
                           [](const DocScreenArgs& args) { return new TestDocScreen(args); });

  const QString id = listWith("House", {"Floor plan"});
  TaskListScreen* screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  AddToTaskSheet* sheet = openSheetFor(screen->table(), 0);
  ASSERT_TRUE(sheet);
  clickOn(sheet->tile(":files"));
  AttachmentsDialog* dialog = screen->mediaDialog();
  ASSERT_TRUE(dialog && dialog->isVisible());
  const QByteArray pdf = onePagePdf();
  ASSERT_TRUE(pdf.startsWith("%PDF"));
  pickFile("hall.png", smallPng());
  clickOn(dialog->window()->addButtons()[0]);
  pickFile("plan.pdf", pdf);
  clickOn(dialog->window()->addButtons()[0]);
  ASSERT_EQ(cardTitles(dialog), QStringList({"plan.pdf", "hall.png"}));

  // The PDF's card opens the viewer, whose bar offers the sketchpad.
  openCard(dialog->window()->cards()[0]);
  settleScreen();
  AttachmentPager* pager = onWindow<AttachmentPager>();
  ASSERT_TRUE(pager);
  EXPECT_EQ(pager->current().name, "plan.pdf");
  QWidget* edit = nullptr;
  for (int turn = 0; turn < 40 && !edit; ++turn) {
    briefly();
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (w->isVisible() && w->accessibleName() == "Edit PDF in Sketchpad") edit = w;
  }
  ASSERT_TRUE(edit);
  clickOn(edit);
  // The sketchpad opens beside the list.
  const auto sketchPane = [this]() -> int {
    for (int pane : {0, 1})
      if (find<TestDocScreen>(pane)) return pane;
    return -1;
  };
  for (int turn = 0; turn < 20 && sketchPane() < 0; ++turn) settleScreen();
  ASSERT_GE(sketchPane(), 0);
  EXPECT_FALSE(onWindow<AttachmentPager>()) << "the viewer closed";
  ASSERT_EQ(made.size(), 1);
  EXPECT_EQ(handed, pdf) << "the sketchpad is made from the PDF's own bytes";
  TestDocScreen* sketch = find<TestDocScreen>(sketchPane());
  EXPECT_EQ(sketch->args.doc.id, made[0]);
  EXPECT_EQ(sketch->args.doc.kind, "sketchpad");
  EXPECT_EQ(sketch->args.doc.title, "plan");

  // Left unwritten, the sketchpad goes again.
  if (discarded.isEmpty()) {
    EscapeBoundary* boundary = find<EscapeBoundary>(sketchPane());
    ASSERT_TRUE(boundary);
    EscapeBoundary::leave(boundary);
  }
  for (int turn = 0; turn < 20 && discarded.isEmpty(); ++turn) settleScreen();
  EXPECT_EQ(discarded, made);
  pdf_sketchpads::install({});

  reopenRepository();
  const QList<TaskRow> rows = storedRows(id);
  ASSERT_EQ(rows.size(), 1);
  const QString column = [&] {
    for (const auto& [key, value] : rows[0].fields.asKeyValueRange())
      if (!TaskCellMedia::parse(value).files().isEmpty()) return key;
    return QString();
  }();
  ASSERT_FALSE(column.isEmpty());
  const QList<TaskAtt> files = TaskCellMedia::parse(rows[0].fields.value(column)).files();
  ASSERT_EQ(files.size(), 2);
  EXPECT_EQ(files[0].name, "plan.pdf");
  EXPECT_FALSE(files[0].sk) << "no sketchpad is kept for it";
  EXPECT_EQ(settle(MediaStore::get(files[0].id))->value.value_or(std::nullopt), pdf);
  EXPECT_EQ(files[1].name, "hall.png");
}

TEST_F(MediaJourneyTest, TwoSecondsRecordedIntoACellShowTheirPillThenTheirEntryAfterAReopen) {
  RecordingCenter::resetForTests();
  audio_input::setFactory([this] {
    auto made = std::make_unique<SyntheticInput>(PcmFormat{44100, 1});
    made->signal = audio_test_kit::sine(440, 16000, 44100);
    inputs.push_back(made.get());
    return made;
  });
  const QString id = listWith("Site", {"Measure the hall", "Order tiles"});
  TaskListScreen* screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  const std::optional<QString> key =
      settle(screen->columnOps().create("files"))->value.value_or(std::nullopt);
  ASSERT_TRUE(key);
  settleScreen();
  TaskTable* table = screen->table();
  clickOn(dynamic_cast<MediaCell*>(table->rows(false)[1]->cell(*key)));
  AttachmentsDialog* dialog = screen->mediaDialog();
  ASSERT_TRUE(dialog);
  press(dialog->window()->addButtons()[2]);
  ASSERT_TRUE(RecordingCenter::active());
  EXPECT_EQ(RecordingCenter::state.value()->taskId, table->rows(false)[1]->row().id);
  EXPECT_TRUE(RecordingCenter::visibleDocs.contains(id))
      << "the list on screen shows its own recording, so no floating indicator stands over it";
  for (int ms = 0; ms < 2000; ms += 500) {
    inputs.back()->feed(500);
    env.pump(500);
    briefly();
  }
  // The cell shows the pill in place of its square, and the window the live card.
  table->rebuild();
  briefly();
  auto* cell = dynamic_cast<MediaCell*>(table->rows(false)[1]->cell(*key));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->look().kind, MediaCellLook::Kind::recording);
  EXPECT_EQ(cell->toolTip(), "Recording — click for controls");
  EXPECT_EQ(dynamic_cast<MediaCell*>(table->rows(false)[0]->cell(*key))->look().kind,
            MediaCellLook::Kind::add);
  dialog = screen->mediaDialog();
  LiveRecordingCard* card = onWindow<LiveRecordingCard>();
  ASSERT_TRUE(card);
  // Record again while this cell records starts nothing.
  press(dialog->window()->addButtons()[2]);
  EXPECT_EQ(inputs.size(), 1u);
  press(card->stopButton());
  for (int i = 0; i < 50 && RecordingCenter::active(); ++i) briefly();
  settleScreen();
  EXPECT_FALSE(RecordingCenter::active());
  EXPECT_EQ(toastText(screen), "Recording saved");
  dialog = screen->mediaDialog();
  ASSERT_TRUE(dialog);
  ASSERT_EQ(dialog->window()->cards().size(), 1);
  EXPECT_TRUE(dialog->window()->cards()[0]->item().subtitle.startsWith("Voice recording · 0:0"))
      << dialog->window()->cards()[0]->item().subtitle.toStdString();

  // A click on the entry closes the window and plays it under the table, the bottom bar docked below.
  openCard(dialog->window()->cards()[0]);
  settleScreen();
  untilPlayers([screen] {
    return screen->playerBar() && screen->playback().player() && screen->playback().player()->playing.value();
  });
  EXPECT_FALSE(screen->mediaDialog());
  PlaybackBar* bar = screen->playerBar();
  ASSERT_TRUE(bar && bar->isVisible());
  EXPECT_LE(table->geometry().bottom(), bar->geometry().top());
  ASSERT_TRUE(screen->bottomBar());
  EXPECT_LE(bar->geometry().bottom(), screen->bottomBar()->geometry().top());
  FakeAudioOutput* device = soundCard.running();
  ASSERT_TRUE(device);
  device->play(1000);
  env.pump(1000);
  briefly();
  EXPECT_GE(screen->playback().player()->position.value(), 1.0);
  EXPECT_NE(bar->timeline()->elapsedText(), "0:00");

  // Renamed in the bar, the entry takes the new title.
  QWidget* title = nullptr;
  for (QWidget* w : bar->findChildren<QWidget*>())
    if (w->isVisible() && w->accessibleName() == "Recording title") title = w;
  clickOn(title);
  ASSERT_TRUE(bar->renaming());
  bar->nameField()->selectAll();
  window->type("Hall measurements");
  window->key(Qt::Key_Return);
  settleScreen();
  EXPECT_EQ(TaskCellMedia::titleOf(screen->media().of(table->rows(false)[1]->row().id, *key)[0]),
            "Hall measurements");

  // Esc closes the player.
  window->key(Qt::Key_Escape);
  settleScreen();
  EXPECT_FALSE(screen->playerBar());
  EXPECT_FALSE(screen->playback().player());
  EXPECT_FALSE(soundCard.running());
  closeTop();
  EXPECT_FALSE(RecordingCenter::visibleDocs.contains(id)) << "closed, the list is off screen";

  reopenRepository();
  const QList<TaskRow> rows = storedRows(id);
  ASSERT_EQ(rows.size(), 2);
  const QList<MediaEntry> entries = TaskCellMedia::parse(rows[1].fields.value(*key)).entries;
  ASSERT_EQ(entries.size(), 1);
  ASSERT_TRUE(std::holds_alternative<MediaRecording>(entries[0]));
  EXPECT_EQ(std::get<MediaRecording>(entries[0]).title(), "Hall measurements");
  const double dur =
      stored_json::numberOr(stored_json::memberOf(std::get<MediaRecording>(entries[0]).map, u"dur"), 0);
  EXPECT_GE(dur, 1500);
  EXPECT_LE(dur, 2500);
  EXPECT_TRUE(settle(MediaStore::contains(std::get<MediaRecording>(entries[0]).id()))->value.value_or(false));
}

TEST_F(MediaJourneyTest, TheInlinePlayerGivesWayToANewerOnePlaysOnInTheBackgroundAndComesBackWithItsList) {
  const QString id = listWith("Builder", {"Interview the builder"});
  TaskListScreen* screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  const QString key = putTwoTakes(screen);
  ASSERT_FALSE(key.isEmpty());
  const auto playingDevices = [this] {
    return std::ranges::count_if(soundCard.made, [](FakeAudioOutput* d) { return d && d->running; });
  };

  // Two entries opened in quick succession: only the second plays, the first player is dropped on arrival.
  TaskListScreen& state = *screen;
  const QString taskId = state.model().rows().all().value(0).id;
  const QList<MediaEntry> entries = state.media().of(taskId, key);
  ASSERT_EQ(entries.size(), 2);
  const int builds = state.model().revision().value();
  for (const MediaEntry& entry : entries) {
    auto playable = CellPlayback::playableOf(entry, taskId, key);
    ASSERT_TRUE(playable);
    uncaught::launch(state.playback().open(playable->first, playable->second));
  }
  untilPlayers([&state] { return state.playback().player() && state.playback().player()->playing.value(); });
  ASSERT_TRUE(screen->playerBar());
  EXPECT_EQ(screen->playerBar()->recording().id, "rec-take-2");
  EXPECT_EQ(playingDevices(), 1);
  EXPECT_EQ(state.model().revision().value(), builds) << "the bar came without building the table again";

  // The other entry from the media window takes over.
  playFromWindow(screen, key, 0);
  untilPlayers([screen] {
    return screen->playerBar() && screen->playerBar()->recording().id == "rec-take-1" &&
           screen->playback().player()->playing.value();
  });
  ASSERT_TRUE(screen->playerBar());
  EXPECT_EQ(screen->playerBar()->recording().id, "rec-take-1");
  EXPECT_EQ(playingDevices(), 1);
  AudioPlayerController* const player = screen->playback().player();
  FakeAudioOutput* const device = soundCard.running();
  ASSERT_TRUE(device);

  // The list closed while it plays: the player plays on in the background, carrying its cell.
  closeTop();
  const std::shared_ptr<BackgroundPlayback> background = PlaybackCenter::current.value();
  ASSERT_TRUE(background);
  EXPECT_EQ(background->docId, id);
  EXPECT_EQ(background->player.get(), player);
  EXPECT_EQ(background->taskId, taskId);
  const auto* tag = std::any_cast<CellPlayback::Tag>(&background->tag);
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->colKey, key);
  EXPECT_FALSE(tag->fileId);
  EXPECT_EQ(soundCard.running(), device);
  device->play(1000);
  env.pump(1000);

  // Opened again, the list takes it back into its bar.
  screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  EXPECT_FALSE(PlaybackCenter::current.value());
  ASSERT_TRUE(screen->playerBar());
  EXPECT_EQ(screen->playerBar()->controller(), player);
  EXPECT_EQ(screen->playerBar()->recording().id, "rec-take-1");
  EXPECT_TRUE(player->playing.value());

  // Handed to the background again, it ends when another list plays a cell of its own.
  closeTop();
  ASSERT_TRUE(PlaybackCenter::current.value());
  const QString other = listWith("Plumber", {"Call the plumber"});
  TaskListScreen* second = openList(other);
  ASSERT_TRUE(second && second->isLoaded());
  const QString otherKey = putTwoTakes(second);
  playFromWindow(second, otherKey, 1);
  untilPlayers(
      [second] { return second->playback().player() && second->playback().player()->playing.value(); });
  EXPECT_FALSE(PlaybackCenter::current.value());
  EXPECT_EQ(playingDevices(), 1);

  // Paused, a player ends with its list.
  clickOn(second->playerBar()->playButton());
  EXPECT_FALSE(second->playback().player()->playing.value());
  closeTop();
  EXPECT_FALSE(PlaybackCenter::current.value());
  EXPECT_EQ(playingDevices(), 0);
}

// Esc peels the list from the top down: the inline player first, then multi-select, then the list itself.
TEST_F(MediaJourneyTest, EscClosesTheInlinePlayerBeforeMultiSelectAndTheListLast) {
  const QString id = listWith("Builder", {"Interview the builder", "Order tiles"});
  TaskListScreen* screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  const QString key = putTwoTakes(screen);
  ASSERT_FALSE(key.isEmpty());
  const QString taskId = screen->model().rows().all().value(0).id;
  auto playable = CellPlayback::playableOf(screen->media().of(taskId, key).value(0), taskId, key);
  ASSERT_TRUE(playable);
  uncaught::launch(screen->playback().open(playable->first, playable->second));
  untilPlayers(
      [screen] { return screen->playback().player() && screen->playback().player()->playing.value(); });
  screen->selectionMode().enter(taskId);
  settleScreen();
  ASSERT_TRUE(screen->playerBar());
  ASSERT_TRUE(screen->model().selection().active());
  struct Step {
    const char* after;
    bool player, selecting, open;
  };
  for (const Step& step :
       {Step{"the first Esc", false, true, true}, Step{"the second Esc", false, false, true},
        Step{"the third Esc", false, false, false}}) {
    SCOPED_TRACE(step.after);
    window->key(Qt::Key_Escape);
    settleScreen();
    const bool open = find<TaskListScreen>(0) == screen;
    EXPECT_EQ(open, step.open);
    if (!open) break;
    EXPECT_EQ(bool(screen->playerBar()), step.player);
    EXPECT_EQ(bool(screen->playback().player()), step.player);
    EXPECT_EQ(screen->model().selection().active(), step.selecting);
  }
  EXPECT_FALSE(soundCard.running()) << "the player ended with its bar";
  EXPECT_FALSE(PlaybackCenter::current.value()) << "nothing plays on in the background";
  reopenRepository();
  const QList<TaskRow> rows = storedRows(id);
  ASSERT_EQ(rows.size(), 2);
  ASSERT_EQ(rows[0].id, taskId);
  EXPECT_EQ(TaskCellMedia::parse(rows[0].fields.value(key)).entries.size(), 2) << "both takes kept";
}

// Signed in against the loopback Drive, whose files show what went up.
class MediaUploadJourneyTest : public MediaJourneyTest {
 protected:
  MediaUploadJourneyTest() {
    savedHost = DriveStorage::apiHost();
    DriveStorage::apiHost() = fake.host();
    signInToLoopbackDrive();
  }
  ~MediaUploadJourneyTest() override { DriveStorage::apiHost() = savedHost; }

  bool onDrive(const QString& mediaId) const { return !mediaFilesOnDrive(fake, mediaId).isEmpty(); }

  FakeDrive fake;
  QString savedHost;
};

// A recording made into a cell whose upload never finished (its bytes only on this device, no upload
// waiting) goes up to Drive once its list opens; until then nothing sends it.
TEST_F(MediaUploadJourneyTest, ACellRecordingThatNeverReachedDriveGoesUpWhenItsListOpens) {
  const QString id = listWith("Site", {"Measure the hall", "Order tiles"});
  TaskListScreen* screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  const std::optional<QString> key =
      settle(screen->columnOps().create("files"))->value.value_or(std::nullopt);
  ASSERT_TRUE(key);
  const QString taskId = screen->model().rows().all().value(1).id;
  closeTop();

  SketchRecording take;
  take.id = QStringLiteral("rec-unsent");
  take.title = QStringLiteral("Hall");
  take.dur = 2000;
  take.mime = QStringLiteral("audio/mp4");
  const auto path = settle(MediaStore::fileForKey(take.id));
  ASSERT_TRUE(path->value);
  audio_test_kit::writeSineFile(*path->value, 2000);
  const MediaEntry entry = MediaRecording::fromMap(*stored_json::parse(take.toJson())).value();
  RepoTaskStore store;
  ASSERT_TRUE(settle(store.taskSetField(id, taskId, *key, TaskCellMedia::encode({{entry}})))->succeeded());
  reopenRepository();
  signInToLoopbackDrive();
  settleScreen();
  EXPECT_FALSE(onDrive(take.id)) << "nothing sent it before the list opened";

  screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  EXPECT_TRUE(until([&] { return onDrive(take.id); }, kUntilLimitMs, writesAndEventsTurn));
  closeTop();
}

}  // namespace
