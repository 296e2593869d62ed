// Handwriting to text: the selected free-hand strokes go to the recognizer,
// the user corrects the reading in a dialog, and the text is copied or takes
// the ink's place as a text box. The replacement is one undo step.
#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <algorithm>

#include "base/uncaught.h"
#include "ink/ink_neaten.h"
#include "ink/ink_recognize.h"
#include "repo/repo_docs.h"
#include "screens/panes/doc_menus.h"
#include "screens/sketch/canvas/ink_text_dialog.h"
#include "screens/sketch/canvas/page_canvas.h"
#include "screens/sketch/model/page_settings_writes.h"
#include "ui/toast.h"

void PageCanvas::convertToText() { uncaught::launch(_convertToText()); }

QCoro::Task<> PageCanvas::_convertToText() {
  const QList<int> indexes = selection_.handwriting();
  if (indexes.isEmpty()) co_return;
  // Strokes and their stored texts are copied before the first wait. The indexes mean something
  // only while the ink is unchanged, and the texts are what later proves that it is.
  InkStrokeList strokes;
  for (int i : indexes) strokes.append(ink_.strokes()[i]);
  const QStringList stored = ink_.textsAt(indexes);
  QPointer<PageCanvas> self(this);
  doc_header::showDocToast(this, QStringLiteral("Reading handwriting…"));
  QStringList candidates;
  // The message is carried out of the handler because the toast needs a living canvas, which is
  // checked after the try block.
  std::optional<QString> failure;
  try {
    auto read = ink_recognize::recognizeHandwriting(strokes);
    candidates = co_await read;
  } catch (const HandwritingException& e) {
    failure = e.message;
  }
  if (!self) co_return;
  if (failure) {
    doc_header::showDocToast(this, *failure);
    co_return;
  }
  // The reading notice is taken down before the dialog or the next toast appears.
  if (ui::ToastMessenger* messenger = ui::ToastMessenger::maybeOf(this)) messenger->hideCurrent();
  if (candidates.isEmpty()) {
    doc_header::showDocToast(this, QStringLiteral("No text recognized there"));
    co_return;
  }
  auto ask = ink_text_dialog::showInkTextDialog(this, candidates);
  const std::optional<InkTextChoice> choice = co_await ask;
  if (!choice || !self) co_return;
  // Copying leaves the ink alone, so this path needs no check that the strokes are still the same.
  if (!choice->replace) {
    QGuiApplication::clipboard()->setText(choice->text);
    doc_header::showDocToast(this, QStringLiteral("Text copied"));
    co_return;
  }
  // A reload of the page while the dialog was open may have moved or changed these strokes.
  if (!ink_.holds(indexes, stored)) {
    doc_header::showDocToast(this, QStringLiteral("The ink changed — select it again"));
    co_return;
  }
  auto replace = _replaceWithText(indexes, strokes, choice->text);
  co_await replace;
}

PageTextBox PageCanvas::_textBoxFor(const QRectF& bounds, const PageSettings& settings, const QString& text) {
  // The line gap as a fraction of the page width, the unit of the box. With a gap of 0.04, ink at
  // top 0.3 that is 0.5 wide and 0.05 high gives y 0.29, width 0.52 and height 0.07; three lines
  // of text raise the height to 0.138.
  const double g = settings.lineGap / settings.baseUnits();
  const double lines = double(text.count(u'\n')) + 1;
  const double aspect = settings.aspect();
  PageTextBox box;
  box.id = PageTextBox::kIdPrefix + repo::newId();
  // Stopping at 0.8 leaves about a fifth of the width for the box. Ink starting at 0.9 gives a box
  // at 0.8 that ends at the right edge.
  box.x = std::clamp(bounds.left(), 0.0, 0.8);
  box.y = std::clamp(bounds.top() - 0.25 * g, 0.0, std::max(aspect - g, 0.0));
  box.w = std::clamp(std::max(bounds.width() + 0.02, 0.2), 0.05, 1 - box.x);
  box.h = std::max(bounds.height() + 0.5 * g, g * lines * 1.15);
  box.md = text;
  return box;
}

QCoro::Task<> PageCanvas::_replaceWithText(QList<int> indexes, InkStrokeList strokes, QString text) {
  const PageTextBox box = _textBoxFor(ink_neaten::inkBounds(strokes), params_.settings, text);
  // The change and the box are built while the indexes still match the ink, before the selection
  // is cleared and the write begins.
  const PageInkChange change = ink_.stored(ink_.textsAt(indexes), {});
  clearSelection();
  const int page = params_.pageIndex;
  // Copied out of the canvas so that the edit is still reported, and can be undone, if the canvas
  // is destroyed during the write.
  std::function<void(SketchEdit)> onEdit = params_.onEdit;
  QPointer<PageCanvas> self(this);
  QCoro::Task<PageSettings> replace = page_settings_writes::replaceInkWithBox(change, box);
  const PageSettings written = co_await std::move(replace);
  if (self) {
    params_.settings = written;
    _updatePaperSource();
    if (params_.onSettingsStored) params_.onSettingsStored(page, params_.settings);
  }
  if (onEdit) onEdit(page_settings_writes::inkToBoxEdit(change, box));
  if (!self) co_return;
  // The write changed the stored page, not the strokes held here, so they are loaded again before
  // the repaint.
  auto reload = _load();
  co_await reload;
  if (!self) co_return;
  update();
  if (params_.tools) params_.tools->exitLasso();
}
