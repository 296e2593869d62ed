/*
 * Ties a view to a link while the view is shown: attach() and detach() set and clear the link's
 * anchor, and each layout or change of link notifies the listeners.
 */
#include "kit/folder_tab.h"

#include <QEvent>

FolderTabAnchor::FolderTabAnchor(FolderTabLink* link, QWidget* child, QWidget* parent)
    : View(parent), link_(link), child_(child) {
  child_->setParent(this);
  child_->show();
}

FolderTabAnchor::~FolderTabAnchor() { detach(); }

void FolderTabAnchor::attach() {
  attached_ = true;
  if (link_) link_->anchor_ = this;
}

void FolderTabAnchor::detach() {
  if (!attached_) return;
  attached_ = false;
  // Another anchor may have taken the link over in the meantime; its place is then left alone.
  if (link_ && link_->anchor_ == this) {
    link_->anchor_ = nullptr;
    link_->changed_.notify();
  }
}

void FolderTabAnchor::setLink(FolderTabLink* link) {
  if (link == link_) return;
  if (link_ && link_->anchor_ == this) link_->anchor_ = nullptr;
  link_ = link;
  if (attached_ && link_) link_->anchor_ = this;
  if (link_) link_->changed_.notify();
}

void FolderTabAnchor::layoutChildren() {
  child_->setGeometry(rect());
  if (link_) link_->changed_.notify();
}

bool FolderTabAnchor::event(QEvent* e) {
  if (e->type() == QEvent::Show) attach();
  if (e->type() == QEvent::Hide) detach();
  return View::event(e);
}
