#pragma once
// The fixture of the sketchpad journeys: the home fixture's real window with
// the document screens installed, sketchpads made from the home or opened by
// id, ink drawn with the mouse, leaving by the back button, the program ended
// and started again on the same store, and waits on the cover workers.
#include <functional>
#include <memory>
#include <vector>

#include "audio/sketch_recordings.h"
#include "bridge/qen.h"
#include "home_fixture.h"
#include "kit/escape_stack.h"
#include "main/doc_screens.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "program_end.h"
#include "repo/repo_notes.h"
#include "screens/home/doc_tile.h"
#include "screens/home/tile_grid.h"
#include "screens/sketch/sketchpad_screen.h"
#include "sketch_covers/sketch_preview.h"
#include "sketch_covers/sketch_thumb.h"
#include "until.h"

class SketchJourneyTest : public HomeTest {
 protected:
  // withCovers: the cover store is bound first, as the program does, also after a restart.
  explicit SketchJourneyTest(bool withCovers = false) : withCovers_(withCovers) {
    if (withCovers_) SketchThumbStore::bind();
    startRepo();
    doc_screens::install();
    makeShell();
  }

  SketchpadScreen* screen() const { return findOn<SketchpadScreen>(topPage()); }
  // A sketchpad made from the home's create menu, open; its id.
  QString createSketchpad() {
    const QStringList before = value(Repo::docIds());
    click(home()->createButton());
    press("Sketchpad");
    pump(600);
    for (const QString& id : value(Repo::docIds()))
      if (!before.contains(id)) return id;
    return {};
  }
  void openPad(const QString& id) {
    openings.push_back(watch(open_doc::openDoc(home(0), {id, "sketchpad", ""}, AppThemeKey::standardLight)));
    pump(600);
  }
  // A point of a page (page-width fractions) in the window.
  QPointF onPage(int page, double x, double y) const {
    PageCanvas* c = screen()->pageCanvas(page);
    return c->mapTo(window->widget(), QPointF(x, y) * c->params().pageWidth);
  }
  void drawAcross(int page, double y, double from = 0.2, double to = 0.7) {
    auto mouse = window->mouse();
    mouse.down(onPage(page, from, y));
    for (double x = from + 0.1; x <= to + 1e-9; x += 0.1) {
      pump(16);
      mouse.moveTo(onPage(page, x, y));
    }
    mouse.up();
    run();
  }
  // A drag of the mouse through points of the window, a frame apart.
  void dragOnPage(const QList<QPointF>& points) {
    auto mouse = window->mouse();
    mouse.down(points.front());
    for (qsizetype i = 1; i < points.size(); ++i) {
      pump(16);
      mouse.moveTo(points[i]);
    }
    mouse.up();
  }
  void leave() {
    auto* boundary = findOn<EscapeBoundary>(topPage());
    ASSERT_TRUE(boundary);
    ASSERT_TRUE(EscapeBoundary::leave(boundary));
    run();
    pump(700);
  }
  // The program ends and starts again on the same store: what was written stays, nothing else does.
  void restart() {
    endProgram();
    window.reset();
    if (withCovers_) SketchThumbStore::resetForTests();
    Repo::resetForTests();
    KV::resetForTests();
    EXPECT_TRUE(watch(KV::init())->succeeded());
    if (withCovers_) SketchThumbStore::bind();
    startRepo();
    makeShell();
  }
  // Left by the back button, the repository read again from disk, and the sketchpad opened again.
  SketchpadScreen* reopen(const QString& id) {
    leave();
    pump(600);  // past the preferences' pause
    restart();
    openPad(id);
    return screen();
  }
  // The sketchpad's recording "Lecture" (rec-lecture, 1:23), pinned nowhere, its audio in the media store.
  bool addLecture(const QString& id) {
    SketchRecording lecture;
    lecture.id = QStringLiteral("rec-lecture");
    lecture.title = QStringLiteral("Lecture");
    lecture.dur = 83'000;
    return settle(MediaStore::put(lecture.id, QByteArray(64, '\1')))->succeeded() &&
           settle(Repo::sketchSetRecordings(id, SketchRecordings::encodeList({lecture})))->succeeded();
  }
  static QStringList stored(const QString& id, int page = 0) { return qen::sketchStrokes(id, page); }
  PageSettings storedPage(const QString& id, int page = 0) {
    return PageSettings::fromJson(settle(Repo::sketchPageSettings(id, page))->value.value_or(std::nullopt));
  }
  DocTile* tileOf(const QString& id) const {
    for (DocTile* tile : findOn<TileGrid>(home())->tiles())
      if (tile->args().preview.summary.id == id) return tile;
    return nullptr;
  }
  // The cover the home's tile of a document shows now, looked up afresh: the grid builds its tiles again as
  // their content is read. None while the tile or its cover is not there.
  std::optional<QImage> tileCover(const QString& id) const {
    DocTile* tile = tileOf(id);
    if (!tile || tile->sketchPreviews().size() != 1) return std::nullopt;
    return tile->sketchPreviews().first()->cover();
  }
  // Covers and renders run on worker threads: frames go by, with real time for the workers, up to 20 s.
  bool waitFor(const std::function<bool()>& done, qint64 limitMs = 20'000) {
    return until(done, limitMs, [this] {
      env.pump(16);
      settleTurn();
      eventsTurn();
    });
  }

  std::vector<std::shared_ptr<TaskOutcome<void>>> openings;

 private:
  bool withCovers_ = false;
};
