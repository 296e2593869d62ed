/*
 * Hosts the attachments window in a popup card and replaces it wholesale on each refresh, so what
 * is shown comes from calling the builder again. The new window is in place before the old one is
 * hidden.
 */
#include "screens/panes/attachments_dialog.h"

AttachmentsDialog::AttachmentsDialog(std::function<AttachmentsWindowConfig()> build, QWidget* parent)
    : ui::PopupCard(parent), build_(std::move(build)) {
  refresh();
}

void AttachmentsDialog::refresh() {
  AttachmentsWindow* old = window_;
  window_ = new AttachmentsWindow(build_(), this);
  window_->show();
  // The old window may be the sender of the press that led here.
  if (old) {
    old->hide();
    old->deleteLater();
  }
  requestLayout();
}

void AttachmentsDialog::layoutChildren() {
  if (window_) window_->setGeometry(rect());
}

namespace attachments_dialog {

ui::RouteFuture open(QWidget* context, AttachmentsDialog* dialog) {
  const ui::RouteFuture closed = ui::openModalCard(context, dialog);
  const QRect area = context->window()->rect();
  // A margin of 32 px is kept in all: a 360 x 480 window gives a 328 x 448 card.
  const QSize size = QSize(380, 520).boundedTo(area.size() - QSize(32, 32));
  dialog->setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
  return closed;
}

}  // namespace attachments_dialog
