/*
 * Fills a popup card with one attachments window, replacing it with a newly built one on each
 * refresh.
 */
#include "screens/cards/deck_attachments.h"

#include <QtGui/QPainter>

#include "theme/app_theme.h"

DeckAttachments::DeckAttachments(std::function<AttachmentsWindowConfig()> build, QWidget* parent)
    : ui::PopupCard(parent), build_(std::move(build)) {
  refresh();
}

void DeckAttachments::refresh() {
  AttachmentsWindow* old = window_;
  window_ = new AttachmentsWindow(build_(), this);
  window_->show();
  // Deferred deletion lets a handler of the old window that led here finish first.
  if (old) old->deleteLater();
  if (old) old->hide();
  requestLayout();
}

void DeckAttachments::layoutChildren() {
  if (window_) window_->setGeometry(rect());
}
