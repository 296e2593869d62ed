// The program's document screens in a process of their own, for the tests
// of its ending: a shell in a top-level window opens one document (a note, a
// sketchpad, a task list with one task, a deck with one card), what is typed
// or drawn goes in through the window (the note's body, a stroke, the task's
// title, the card's front), and 50 ms later, inside the screen's save pause,
// the process is ended as it is told. The kind "recording" opens a note and
// records into it from a made-up microphone for 7 s, 2 s past the draft's
// first part, before it ends:
//   close  the window is closed, as by its close button
//   quit   the host asks the application to quit
//   term   it prints "ready" and runs until a signal ends it
// Arguments: HOW KIND ID. It prints "pending" when the screen still held
// the input unwritten (for a recording, sound not yet in the draft, and
// "recorded N", the length of the recorder's file), and "ended" once its
// event loop has returned, for a recording after "closed N", the file's
// length then. The test reads the document from disk afterwards.
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <cstdio>

#include "audio_test_kit.h"
#include "base/app_dirs.h"

#include "editor/text_editor.h"
#include "main/doc_screens.h"
#include "platform/file_io.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "recording/recording_center.h"
#include "repo/repo.h"
#include "repo/repo_task_store.h"
#include "screens/cards/card_list.h"
#include "screens/cards/card_row.h"
#include "screens/cards/flashcards_screen.h"
#include "screens/note/note_screen.h"
#include "screens/panes/open_doc.h"
#include "screens/panes/split_shell.h"
#include "screens/sketch/canvas/page_canvas.h"
#include "screens/sketch/sketchpad_screen.h"
#include "screens/tasklist/cell_text_field.h"
#include "screens/tasklist/task_row_view.h"
#include "screens/tasklist/task_table.h"
#include "screens/tasklist/tasklist_screen_view.h"
#include "task_outcome.h"
#include "ui/navigator.h"
#include "ui/route.h"
#include "ui/test_kit/ui_test_kit.h"
#include "until.h"

namespace {

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// Lets the document writer, posted events and frames run.
void turns(ui::test_kit::UiEnvironment& env, int count = 20) {
  for (int i = 0; i < count; ++i) {
    file_io::waitForWrites();
    QCoreApplication::processEvents();
    env.settle();
  }
}

template <typename T>
std::shared_ptr<TaskOutcome<T>> run(QCoro::Task<T>&& task) {
  auto outcome = watch(std::move(task));
  until([&] { return outcome->done; }, 20'000, writesAndEventsTurn);
  if (outcome->failed()) std::fprintf(stderr, "failed: %s\n", errorText(outcome->error).c_str());
  return outcome;
}

template <typename T>
bool finish(QCoro::Task<T>&& task) {
  return run(std::move(task))->succeeded();
}

// The title of the list's one task as stored.
QString storedTitle(const QString& id) {
  RepoTaskStore store;
  const auto rows = run(store.loadTasks(id));
  return rows->value && !rows->value->isEmpty() ? rows->value->first().fields.value(QStringLiteral("title"))
                                                : QString();
}

// The front of the deck's one card as stored.
QString storedFront(const QString& id) {
  const auto cards = run(Repo::cardIds(id));
  if (!cards->value || cards->value->isEmpty()) return {};
  const auto front = run(Repo::cardFront(id, cards->value->first()));
  return front->value ? front->value->value_or(QString()) : QString();
}

template <typename T>
T* findIn(QWidget* page) {
  if (!page) return nullptr;
  if (auto* self = dynamic_cast<T*>(page)) return self;
  for (QWidget* w : page->findChildren<QWidget*>())
    if (auto* found = dynamic_cast<T*>(w)) return found;
  return nullptr;
}

// The length of the recorder's growing file.
qint64 recorderFileLength() {
  const QDir cache(app_dirs::cacheDir());
  const QStringList names = cache.entryList({QStringLiteral("qen-rec-*.m4a")});
  return names.size() == 1 ? QFileInfo(cache.filePath(names.first())).size() : -1;
}

// Records into the note for 7 s; whether sound is left that the draft does not hold yet.
bool recordPastAPart(ui::test_kit::UiEnvironment& env, const QString& id) {
  SyntheticInput* mic = nullptr;
  audio_input::setFactory([&mic] {
    auto made = std::make_unique<SyntheticInput>(PcmFormat{44100, 1});
    made->signal = audio_test_kit::sine(440, 16000, 44100);
    mic = made.get();
    return made;
  });
  const auto started = run(RecordingCenter::start(id, QStringLiteral("note")));
  if (!started->value || *started->value || !mic) return false;
  const QString recId = RecordingCenter::state.value()->recId;
  for (int second = 0; second < 7; ++second) {
    mic->feed(1000);
    env.clock().advance(1000);
    turns(env);
  }
  const auto part0 = run(MediaStore::sizeOf(recId + QStringLiteral("-part0")));
  const auto part1 = run(MediaStore::sizeOf(recId + QStringLiteral("-part1")));
  const qint64 recorded = recorderFileLength();
  std::printf("recorded %lld\n", static_cast<long long>(recorded));
  std::fflush(stdout);
  return part0->value && *part0->value && part1->value && !*part1->value && recorded > **part0->value;
}

QPointF inWindow(const ui::test_kit::TestWindow& window, QWidget* widget, QPointF at) {
  return QPointF(widget->mapTo(window.widget(), at.toPoint()));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 4) return 2;
  // The folders of the tests' own programs.
  QCoreApplication::setOrganizationName(QStringLiteral("Marrowleaf"));
  QCoreApplication::setApplicationName(QStringLiteral("Marrowleaf"));
  const QString how = QString::fromUtf8(argv[1]);
  const QString kind = QString::fromUtf8(argv[2]);
  const QString id = QString::fromUtf8(argv[3]);
  // The clock stands still: the save pause cannot end on its own.
  ui::test_kit::UiEnvironment env;
  if (!finish(KV::init()) || !finish(Repo::init())) return 3;
  const QString docKind = kind == u"recording" ? QStringLiteral("note") : kind;
  if (!finish(Repo::createDoc(id, docKind))) return 3;
  if (kind == u"sketchpad" && !finish(Repo::sketchAddPage(id))) return 3;
  if (kind == u"tasklist" && !finish(RepoTaskStore().taskAdd(id, std::nullopt, false))) return 3;
  if (kind == u"flashcards" && !finish(Repo::cardAdd(id, QString(), QStringLiteral("Paris")))) return 3;

  doc_screens::install();
  SplitShell::setHomeFactory([](AppThemeKey) { return new ui::View; });
  auto* shell = new SplitShell(AppThemeKey::standardLight);
  ui::test_kit::TestWindow window(QSize(900, 700), shell);
  turns(env);
  ui::Navigator* navigator = shell->pane(0)->navigator();
  auto opening = watch(open_doc::openDoc(navigator->routes().front()->page(), {id, docKind, QString()},
                                         AppThemeKey::standardLight));
  turns(env);
  env.pump(600);  // the slide-in
  turns(env);
  QWidget* page = navigator->top()->page();

  bool pending = false;
  if (kind == u"note") {
    NoteScreen* screen = findIn<NoteScreen>(page);
    if (!screen || !screen->isLoaded()) return 4;
    window.click(inWindow(window, screen->bodyEditor(), screen->bodyEditor()->rect().center()));
    turns(env);
    window.type(QStringLiteral("Eggs"));
    QCoreApplication::processEvents();
    pending = screen->savePending();
  } else if (kind == u"recording") {
    if (!findIn<NoteScreen>(page)) return 4;
    pending = recordPastAPart(env, id);
  } else if (kind == u"tasklist") {
    TaskListScreen* screen = findIn<TaskListScreen>(page);
    if (!screen || !screen->isLoaded() || screen->table()->rows(false).size() != 1) return 4;
    auto* title =
        dynamic_cast<CellTextField*>(screen->table()->rows(false).first()->cell(QStringLiteral("title")));
    if (!title) return 4;
    window.click(inWindow(window, title, title->rect().center()));
    turns(env);
    window.type(QStringLiteral("Milk"));
    QCoreApplication::processEvents();
    pending = storedTitle(id) != u"Milk";
  } else if (kind == u"flashcards") {
    FlashcardsScreen* screen = findIn<FlashcardsScreen>(page);
    if (!screen || screen->cards().size() != 1) return 4;
    CardRow* row = screen->list()->rowOf(screen->cards().first().id);
    if (!row) return 4;
    row->editor(false)->focusField();
    turns(env);
    window.type(QStringLiteral("Rome"));
    QCoreApplication::processEvents();
    pending = storedFront(id) != u"Rome";
  } else {
    SketchpadScreen* screen = findIn<SketchpadScreen>(page);
    if (!screen || !screen->isLoaded() || !screen->pageCanvas(0)) return 4;
    PageCanvas* canvas = screen->pageCanvas(0);
    const double w = canvas->params().pageWidth;
    auto pen = window.stylus();
    pen.down(inWindow(window, canvas, QPointF(0.2, 0.3) * w));
    for (double x : {0.3, 0.4, 0.5}) {
      env.pump(16);
      pen.moveTo(inWindow(window, canvas, QPointF(x, 0.31) * w));
    }
    pen.up();
    QCoreApplication::processEvents();
  }
  env.clock().advance(50);
  if (pending) say("pending");

  if (how == u"close") {
    QTimer::singleShot(0, window.widget(), [&window] { window.widget()->close(); });
  } else if (how == u"quit") {
    QTimer::singleShot(0, &app, [] { QCoreApplication::quit(); });
  } else {
    say("ready");
  }
  app.exec();
  if (kind == u"recording") std::printf("closed %lld\n", static_cast<long long>(recorderFileLength()));
  say("ended");
  return 0;
}
