#pragma once
// The attachments window of one card side as a modal dialog: the window is
// built again from the deck screen's current card whenever the screen says
// its media changed, so a move, rename, removal or pick shows at once.
#include <QtGui/QColor>
#include <functional>

#include "base/observable.h"
#include "screens/panes/attachments_window.h"
#include "screens/panes/recording_badge.h"
#include "screens/panes/sketch_audio_views.h"
#include "ui/popups.h"

class DeckAttachments : public ui::PopupCard {
 public:
  explicit DeckAttachments(std::function<AttachmentsWindowConfig()> build, QWidget* parent = nullptr);
  // Builds the window again from the current card.
  void refresh();
  AttachmentsWindow* window() const { return window_; }

 protected:
  void layoutChildren() override;

 private:
  std::function<AttachmentsWindowConfig()> build_;
  AttachmentsWindow* window_ = nullptr;
};
