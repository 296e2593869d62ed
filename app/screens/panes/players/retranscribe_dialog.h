#pragma once
// "Re-transcribe": asks how many people speak in the recording (0 to 6, 0
// for detecting them) before the transcript is made again.
#include <QCoro/QCoroTask>
#include <optional>
#include <vector>

#include "ui/popups.h"

namespace ui {
class Button;
}

class RetranscribeDialog : public ui::PopupCard {
 public:
  static constexpr int kMaxCount = 6;
  // speakers: how many the current transcript has.
  explicit RetranscribeDialog(int speakers, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  int chosen() const { return chosen_; }
  // The chips for 0 ("Auto-detect") to 6, in that order.
  const std::vector<ui::Pressable*>& chips() const { return chips_; }
  ui::Button* confirmButton() const { return confirm_; }
  ui::Button* cancelButton() const { return cancel_; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  double layoutFlow(double width, bool place);
  void choose(int count);

  int speakers_;
  int chosen_ = 0;
  std::vector<ui::Pressable*> chips_;
  ui::Button* confirm_ = nullptr;
  ui::Button* cancel_ = nullptr;
  double chipsTop_ = 0;
  double chipsBottom_ = 0;
};

namespace retranscribe_dialog {
QString intro(int speakers);
// The chosen count, or none when cancelled.
QCoro::Task<std::optional<int>> ask(QWidget* context, int speakers);
}  // namespace retranscribe_dialog
