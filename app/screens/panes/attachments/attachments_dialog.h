#pragma once
// The attachments window as a modal dialog over a screen: the window is built
// again from its owner's current state whenever the owner says its media
// changed, so an add, move, rename or removal shows at once.
#include <functional>

#include "screens/panes/attachments/attachments_window.h"
#include "ui/popups.h"
#include "ui/route.h"

class AttachmentsDialog : public ui::PopupCard {
 public:
  explicit AttachmentsDialog(std::function<AttachmentsWindowConfig()> build, QWidget* parent = nullptr);
  // Builds the window again from the owner's state.
  void refresh();
  AttachmentsWindow* window() const { return window_; }
  QSize sizeHint() const override { return {380, 520}; }

 protected:
  void layoutChildren() override;

 private:
  std::function<AttachmentsWindowConfig()> build_;
  AttachmentsWindow* window_ = nullptr;
};

namespace attachments_dialog {
// Opens the dialog on the pane's navigator of `context`, so that the prompts of its cards open over it,
// centred; `made` is given the dialog once it is built. An empty result when there is no pane.
ui::RouteFuture open(QWidget* context, std::function<AttachmentsWindowConfig()> build,
                     std::function<void(AttachmentsDialog*)> made);
}  // namespace attachments_dialog
