// Paste of the ink clipboard on a page: a right click, or a finger (a pen in
// lasso mode) held still (the page's input), opens a menu with "Paste"; the
// strokes land centred on the point, inside the page, as one undo step, and
// become the selection; a copied text box lands there as one undo step too.
#include <QtCore/QPointer>

#include "base/uncaught.h"
#include "screens/sketch/canvas/ink_clipboard.h"
#include "screens/sketch/canvas/page_canvas.h"
#include "screens/sketch/model/page_settings_writes.h"
#include "ui/popups.h"

void PageCanvas::_showPasteMenu(QPointF local) {
  const SketchToolController& t = *params_.tools;
  if (!InkClipboard::hasContent() || t.viewOnly || params_.textMode) return;
  // The menu hangs from an empty anchor at the point.
  if (!pasteAnchor_) pasteAnchor_ = new QWidget(this);
  pasteAnchor_->setGeometry(QRect(local.toPoint(), QSize(1, 0)));
  QPointer<PageCanvas> self(this);
  ui::showMenu(pasteAnchor_, {QStringLiteral("Paste")}).then([self, local](const QVariant& chosen) {
    if (self && chosen.isValid() && chosen.toInt() == 0)
      uncaught::launch(self->pasteAt(local / self->params_.pageWidth));
  });
}

QCoro::Task<> PageCanvas::pasteAt(QPointF p) {
  QCoro::Task<> paste = InkClipboard::holdsBox() ? _pasteBoxAt(p) : selection_.pasteStrokesAt(p);
  co_await std::move(paste);
}

// The box joins what the page holds now, not this canvas's copy of it, and stays closed.
QCoro::Task<> PageCanvas::_pasteBoxAt(QPointF p) {
  const PageTextBox box = InkClipboard::boxAt(p, params_.settings.aspect());
  const QString docId = params_.docId;
  const int page = params_.pageIndex;
  std::function<void(const QString&, const QString&)> onSettingsEdit = params_.onSettingsEdit;
  QPointer<PageCanvas> self(this);
  QCoro::Task<PageSettings> place = page_settings_writes::setTextBox(docId, page, box.id, box);
  const PageSettings written = co_await std::move(place);
  PageSettings without = written;
  without.texts.removeIf([&box](const PageTextBox& b) { return b.id == box.id; });
  if (onSettingsEdit) onSettingsEdit(without.toJson(), written.toJson());
  if (!self) co_return;
  params_.settings = written;
  _updatePaperSource();
  _syncTextOverlay();
  if (params_.onSettingsStored) params_.onSettingsStored(page, params_.settings);
  update();
}
