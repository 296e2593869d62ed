/*
 * Hosts the attachments window in a popup card, replacing it with a newly built one on each
 * refresh and handing the scroll position across.
 */
#include "screens/panes/attachments/attachments_dialog.h"

#include "screens/panes/pane_popup.h"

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
    // The new window copies what it needs here, while the old one still exists.
    window_->continueFrom(*old);
    old->hide();
    old->deleteLater();
  }
  requestLayout();
}

void AttachmentsDialog::layoutChildren() {
  if (window_) window_->setGeometry(rect());
}

namespace attachments_dialog {

ui::RouteFuture open(QWidget* context, std::function<AttachmentsWindowConfig()> build,
                     std::function<void(AttachmentsDialog*)> made) {
  return pane_popup::show(context, [build = std::move(build), made = std::move(made)]() -> ui::PopupCard* {
    auto* dialog = new AttachmentsDialog(build);
    // The constructor has already run refresh, so the dialog handed out holds a window.
    if (made) made(dialog);
    return dialog;
  });
}

}  // namespace attachments_dialog
