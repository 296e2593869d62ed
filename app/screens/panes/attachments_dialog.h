#pragma once
// The attachments window as a modal dialog over a screen: the window is built
// again from its owner's current state whenever the owner says its media
// changed, so an add, move, rename or removal shows at once.
#include <functional>

#include "screens/panes/attachments_window.h"
#include "ui/popups.h"
#include "ui/route.h"

class AttachmentsDialog : public ui::PopupCard {
 public:
  explicit AttachmentsDialog(std::function<AttachmentsWindowConfig()> build, QWidget* parent = nullptr);
  // Builds the window again from the owner's state.
  void refresh();
  AttachmentsWindow* window() const { return window_; }

 protected:
  void layoutChildren() override;

 private:
  std::function<AttachmentsWindowConfig()> build_;
  AttachmentsWindow* window_ = nullptr;
};

namespace attachments_dialog {
// Opens the dialog centred over the window of `context`, at most 380 x 520.
ui::RouteFuture open(QWidget* context, AttachmentsDialog* dialog);
}  // namespace attachments_dialog
