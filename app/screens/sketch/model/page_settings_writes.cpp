/*
 * Writes page settings through the repository as JSON text and builds the undo steps for those
 * writes, which go back to the caller and are not pushed here. Changes to a text box or a pin are
 * functions passed to changeStored, which runs them on freshly read settings; page edits and the
 * move of old text write a whole settings object instead. Undo and redo of settings replay a
 * from/to pair through sketch_history, so they too act on what the page holds when they run. No
 * state is kept between calls.
 */
#include "screens/sketch/model/page_settings_writes.h"

#include <algorithm>

#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "screens/sketch/model/sketch_history.h"
#include "sketch_model/sketch_model_tools.h"
#include "sketch_model/sketch_text.h"

namespace {

// If removing the box throws, inkUndo never runs, so the strokes do not come back beside a box
// that still stands.
QCoro::Task<> takeBoxBack(QString docId, int page, QString boxId, SketchEdit::Action inkUndo) {
  QCoro::Task<PageSettings> unset = page_settings_writes::setTextBox(docId, page, boxId, std::nullopt);
  co_await std::move(unset);
  QCoro::Task<> ink = inkUndo();
  co_await std::move(ink);
}

// The box keeps its id, so a later undo finds it again; as the undo had removed it, it returns
// after the page's other boxes.
QCoro::Task<> putBoxAgain(QString docId, int page, PageTextBox box, SketchEdit::Action inkRedo) {
  QCoro::Task<> ink = inkRedo();
  co_await std::move(ink);
  QCoro::Task<PageSettings> set = page_settings_writes::setTextBox(docId, page, box.id, box);
  co_await std::move(set);
}

struct PageStep {
  int page;
  QString before;
  QString after;
};

// Several pages' settings steps as one: undo puts back each page's, redo makes each change again.
QCoro::Task<> replayPageSteps(QString docId, QList<PageStep> steps, bool undo) {
  for (const PageStep& step : steps) {
    QCoro::Task<QString> write = sketch_history::writeSettingsStep(
        docId, step.page, undo ? step.after : step.before, undo ? step.before : step.after);
    co_await std::move(write);
  }
}

// The box that holds a page's old text: at the margins (right of the vertical line), as tall as the text.
PageTextBox boxForText(const PageSettings& page, const QString& text) {
  // With a width of 1000, a margin of 50 and the vertical line at 0.1, x is 110 and w is 840;
  // stored as fractions they are 0.11 and 0.84.
  const double width = page.baseUnits();
  const double margin = page.marginWidth();
  const double x = page.vline ? page.vlineX * width + 10 : margin;
  const double y = margin;
  const double w = std::max(0.2 * width, width - x - margin);
  const double gap = page.lineGap;
  const double measured = sketch_text::measureLinedText(text, gap, w) + gap;
  // The inner max keeps the upper bound from falling below 2 * gap, since std::clamp is undefined
  // when its bounds cross.
  const double h = std::clamp(measured, 2 * gap, std::max(2 * gap, page.aspect() * width - y));
  PageTextBox box;
  box.id = PageTextBox::kIdPrefix + repo::newId();
  box.x = x / width;
  // y and h are fractions of the page's width as well, not of its height.
  box.y = y / width;
  box.w = w / width;
  box.h = h / width;
  box.md = text;
  return box;
}

}  // namespace

namespace page_settings_writes {

QCoro::Task<std::optional<PageSettings>> storedSettings(QString docId, int page) {
  const std::optional<QString> stored = co_await Repo::sketchPageSettings(docId, page);
  if (!stored) co_return std::nullopt;
  co_return PageSettings::fromJson(stored);
}

QCoro::Task<std::optional<PageEdit>> writePageEdit(QString docId, int page, PageSettings before,
                                                   PageSettings after) {
  const QString from = before.toJson();
  const QString to = after.toJson();
  if (from == to) co_return std::nullopt;
  co_await Repo::sketchSetPageSettings(docId, page, to);
  QList<SketchEdit> steps{sketch_history::settingsEdit(docId, page, from, to)};
  const bool dark = SketchToolController::isDarkPage(after.bg);
  // Only a crossing between dark and light flips the ink; going from one dark paper to another
  // leaves the strokes alone.
  if (dark != SketchToolController::isDarkPage(before.bg)) {
    QCoro::Task<std::optional<SketchEdit>> flip = page_ink::flipPrimaryInk(docId, page, dark);
    if (std::optional<SketchEdit> ink = co_await std::move(flip)) steps << *ink;
  }
  // The size exceeds one only when the flip returned a step, so inkFlipped stays false if the
  // paper turned dark but no stroke changed. Undo takes the ink back before the settings.
  co_return PageEdit{sketch_history::joinEdits(steps), steps.size() > 1};
}

QCoro::Task<std::optional<SketchEdit>> writePages(QString docId, QList<int> pages, QList<PageSettings> after,
                                                  QList<SketchEdit> inkSteps) {
  QList<PageStep> steps;
  // Stops at the end of the shorter list; pages without a matching entry are not touched.
  for (qsizetype i = 0; i < pages.size() && i < after.size(); ++i) {
    const std::optional<QString> stored = co_await Repo::sketchPageSettings(docId, pages[i]);
    const QString before = stored.value_or(PageSettings().toJson());
    const QString next = after[i].toJson();
    if (before == next) continue;
    co_await Repo::sketchSetPageSettings(docId, pages[i], next);
    steps.append({pages[i], before, next});
  }
  QList<SketchEdit> edits;
  if (!steps.isEmpty()) {
    SketchEdit edit;
    // A plain lambda that copies its captures into the coroutine's parameters, so the running task
    // does not depend on this edit staying alive. Were the lambda itself a coroutine, it would
    // read its captures through an object that may be gone.
    edit.undo = [docId, steps]() { return replayPageSteps(docId, steps, true); };
    edit.redo = [docId, steps]() { return replayPageSteps(docId, steps, false); };
    edits << edit;
  }
  // The ink steps are only joined, not run, so their strokes must already be written.
  edits << inkSteps;
  if (edits.isEmpty()) co_return std::nullopt;
  co_return sketch_history::joinEdits(edits);
}

QCoro::Task<std::optional<PageSettings>> moveTextIntoBox(QString docId, int page, PageSettings settings) {
  const QString text = co_await Repo::sketchPageText(docId, page);
  if (text.trimmed().isEmpty()) co_return std::nullopt;
  settings.texts.append(boxForText(settings, text));
  // The box is stored before the old text is cleared, so a failure between the two leaves the text
  // twice rather than nowhere.
  co_await Repo::sketchSetPageSettings(docId, page, settings.toJson());
  co_await Repo::sketchSetPageText(docId, page, QString());
  co_return settings;
}

QCoro::Task<PageSettings> changeStored(QString docId, int page, std::function<void(PageSettings&)> change) {
  const std::optional<QString> text = co_await Repo::sketchPageSettings(docId, page);
  // A page never given settings of its own shows the sketchpad's paper; the write keeps it.
  const QString paper = co_await Repo::sketchPaper(docId);
  PageSettings settings = PageSettings::fromJson(text, paper);
  change(settings);
  co_await Repo::sketchSetPageSettings(docId, page, settings.toJson());
  co_return settings;
}

QCoro::Task<PageSettings> setTextBox(QString docId, int page, QString boxId, std::optional<PageTextBox> box) {
  std::function<void(PageSettings&)> change = [boxId, box](PageSettings& settings) {
    const auto at = std::find_if(settings.texts.cbegin(), settings.texts.cend(),
                                 [&boxId](const PageTextBox& b) { return b.id == boxId; });
    // Taken as an index because the removal below invalidates iterators. For the second of three
    // boxes it is 1; with no match it equals the size, which puts the box last.
    const qsizetype place = at - settings.texts.cbegin();
    settings.texts.removeIf([&boxId](const PageTextBox& b) { return b.id == boxId; });
    if (box) settings.texts.insert(std::min(place, settings.texts.size()), *box);
  };
  QCoro::Task<PageSettings> write = changeStored(std::move(docId), page, std::move(change));
  co_return co_await std::move(write);
}

QCoro::Task<PageSettings> storePinPlace(QString docId, int page, PageAudio pin) {
  std::function<void(PageSettings&)> change = [pin](PageSettings& settings) {
    // Replaces the whole stored entry; a pin no longer on the page is not added back.
    for (PageAudio& stored : settings.audio)
      if (stored.id == pin.id) stored = pin;
  };
  QCoro::Task<PageSettings> write = changeStored(std::move(docId), page, std::move(change));
  co_return co_await std::move(write);
}

QCoro::Task<PageSettings> replaceInkWithBox(PageInkChange change, PageTextBox box) {
  // The parameter is a copy held in this coroutine's frame, so the change outlives the suspended
  // write.
  QCoro::Task<> remove = change.write();
  co_await std::move(remove);
  QCoro::Task<PageSettings> place = setTextBox(change.docId, change.page, box.id, box);
  co_return co_await std::move(place);
}

SketchEdit inkToBoxEdit(const PageInkChange& change, PageTextBox box) {
  const SketchEdit ink = change.undoStep();
  SketchEdit edit;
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
    // A failure surfaces at the co_await, so that must stand inside the try.
    co_await sketch_history::writeSettingsStep(std::move(docId), page, std::move(before), std::move(after));
  } catch (...) {
  }
}

}  // namespace page_settings_writes
