// The anchor of the folder screen's breadcrumb: the link tells its listeners
// where the anchored view is, after each of its layouts.
#pragma once

#include <QPointer>
#include <QWidget>

#include "base/observable.h"
#include "ui/view.h"

class FolderTabAnchor;

class FolderTabLink {
 public:
  FolderTabAnchor* anchor() const { return anchor_; }
  Notifier& changed() { return changed_; }

 private:
  friend class FolderTabAnchor;
  QPointer<FolderTabAnchor> anchor_;
  Notifier changed_;
};

class FolderTabAnchor : public ui::View {
 public:
  FolderTabAnchor(FolderTabLink* link, QWidget* child, QWidget* parent = nullptr);
  ~FolderTabAnchor() override;
  void setLink(FolderTabLink* link);

 protected:
  void layoutChildren() override;
  bool event(QEvent* event) override;

 private:
  void attach();
  void detach();
  FolderTabLink* link_;
  QWidget* child_;
  bool attached_ = false;
};
