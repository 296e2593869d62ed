#pragma once
// Writes of a page's settings that start from what the page holds now, so
// that what another device changed since the page was read stays.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "screens/sketch/model/page_ink.h"
#include "sketch_model/sketch_model.h"

namespace page_settings_writes {

// A change made on the stored settings of the page and written; the settings as written.
QCoro::Task<PageSettings> changeStored(QString docId, int page, std::function<void(PageSettings&)> change);

// Puts `box` in the place of the page's text box of that id, or after the others when the page has none;
// without `box`, removes the page's boxes of that id. The settings as written.
QCoro::Task<PageSettings> setTextBox(QString docId, int page, QString boxId, std::optional<PageTextBox> box);

// The place of a recording's pin as given, written into what the page holds now; the settings as written.
QCoro::Task<PageSettings> storePinPlace(QString docId, int page, PageAudio pin);

// Handwriting replaced by a text box: the change of the strokes written, then the box placed on what the
// page holds now; the settings as written.
QCoro::Task<PageSettings> replaceInkWithBox(PageInkChange change, PageTextBox box);
// The step that takes such a replacement back: the box goes first, then the strokes come back at the end
// of the page; redone, the strokes go and the box comes back.
SketchEdit inkToBoxEdit(const PageInkChange& change, PageTextBox box);

// The settings the page holds now; none when it was never given any.
QCoro::Task<std::optional<PageSettings>> storedSettings(QString docId, int page);

// A page's settings written and the step that takes them back; the primary ink flipped with a paper that
// turned dark or light, in the same step.
struct PageEdit {
  SketchEdit step;
  bool inkFlipped = false;
};
// Writes `after` over the page's settings as they were, `before`; none when they are the same.
QCoro::Task<std::optional<PageEdit>> writePageEdit(QString docId, int page, PageSettings before,
                                                   PageSettings after);

// Writes each listed page's settings over what it holds now and joins the changes and `inkSteps` into one
// step; none when nothing changed.
QCoro::Task<std::optional<SketchEdit>> writePages(QString docId, QList<int> pages, QList<PageSettings> after,
                                                  QList<SketchEdit> inkSteps);

// The page's text layer, from before text boxes, moved into a box inside its margins; the settings with
// the box, none on a page without such text.
QCoro::Task<std::optional<PageSettings>> moveTextIntoBox(QString docId, int page, PageSettings settings);

// A change a view made on its copy of the page's settings, from `before` to `after`, written over what
// the page holds now. Its caller need not wait for it: a failed write reports nothing.
QCoro::Task<> writeViewChange(QString docId, int page, QString before, QString after);

}  // namespace page_settings_writes
