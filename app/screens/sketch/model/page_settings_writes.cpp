/*
 * Changes a page's stored settings by reading them, altering the parsed value and writing the
 * whole back. setTextBox and storePinPlace only supply the alteration and leave the reading and
 * writing to changeStored. Turning ink into a box spans two separate writes, strokes and settings,
 * which run one after the other both here and in the undo and redo steps. writeViewChange takes
 * another path: it applies the difference between two settings texts through sketch_history.
 */
#include "screens/sketch/model/page_settings_writes.h"

#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "screens/sketch/model/sketch_history.h"

namespace {

QCoro::Task<> takeBoxBack(QString docId, int page, QString boxId, SketchEdit::Action inkUndo) {
  QCoro::Task<PageSettings> unset = page_settings_writes::setTextBox(docId, page, boxId, std::nullopt);
  co_await std::move(unset);
  // The ink step starts only once the box is gone; if that write throws, the strokes are not put
  // back.
  QCoro::Task<> ink = inkUndo();
  co_await std::move(ink);
}

QCoro::Task<> putBoxAgain(QString docId, int page, PageTextBox box, SketchEdit::Action inkRedo) {
  QCoro::Task<> ink = inkRedo();
  co_await std::move(ink);
  QCoro::Task<PageSettings> set = page_settings_writes::setTextBox(docId, page, box.id, box);
  co_await std::move(set);
}

}  // namespace

namespace page_settings_writes {

QCoro::Task<PageSettings> changeStored(QString docId, int page, std::function<void(PageSettings&)> change) {
  const std::optional<QString> text = co_await Repo::sketchPageSettings(docId, page);
  // A page never given settings of its own shows the sketchpad's paper; the write keeps it.
  const QString paper = co_await Repo::sketchPaper(docId);
  PageSettings settings = PageSettings::fromJson(text, paper);
  // Runs between the read and the write without a wait of its own, so it must finish its work on
  // `settings` before it returns.
  change(settings);
  co_await Repo::sketchSetPageSettings(docId, page, settings.toJson());
  co_return settings;
}

QCoro::Task<PageSettings> setTextBox(QString docId, int page, QString boxId, std::optional<PageTextBox> box) {
  std::function<void(PageSettings&)> change = [boxId, box](PageSettings& settings) {
    // Every box with the id goes before the new one is appended, so a changed box is replaced, not
    // doubled, and moves to the end of the list. Without a `box` this is a plain removal.
    settings.texts.removeIf([&boxId](const PageTextBox& b) { return b.id == boxId; });
    if (box) settings.texts.append(*box);
  };
  QCoro::Task<PageSettings> write = changeStored(std::move(docId), page, std::move(change));
  co_return co_await std::move(write);
}

QCoro::Task<PageSettings> storePinPlace(QString docId, int page, PageAudio pin) {
  std::function<void(PageSettings&)> change = [pin](PageSettings& settings) {
    // A pin whose id the page no longer holds is not added again; the settings are then written
    // back without a change from here.
    for (PageAudio& stored : settings.audio)
      if (stored.id == pin.id) stored = pin;
  };
  QCoro::Task<PageSettings> write = changeStored(std::move(docId), page, std::move(change));
  co_return co_await std::move(write);
}

QCoro::Task<PageSettings> replaceInkWithBox(PageInkChange change, PageTextBox box) {
  // If this write throws, the box is never placed, so the page does not show both the handwriting
  // and its text.
  QCoro::Task<> remove = change.write();
  co_await std::move(remove);
  QCoro::Task<PageSettings> place = setTextBox(change.docId, change.page, box.id, box);
  co_return co_await std::move(place);
}

SketchEdit inkToBoxEdit(const PageInkChange& change, PageTextBox box) {
  const SketchEdit ink = change.undoStep();
  SketchEdit edit;
  // The step holds its own copies, as it may run long after `change` and `box` are gone.
  edit.undo = [docId = change.docId, page = change.page, id = box.id, inkUndo = ink.undo] {
    return takeBoxBack(docId, page, id, inkUndo);
  };
  edit.redo = [docId = change.docId, page = change.page, box, inkRedo = ink.redo] {
    return putBoxAgain(docId, page, box, inkRedo);
  };
  return edit;
}

QCoro::Task<> writeViewChange(QString docId, int page, QString before, QString after) {
  try {
    co_await sketch_history::writeSettingsStep(std::move(docId), page, std::move(before), std::move(after));
  } catch (...) {
  }
}

}  // namespace page_settings_writes
