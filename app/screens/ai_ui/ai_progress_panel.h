#pragma once
// The panel of a running AI job: a spinner around the sparkle beside the
// title and subtitle, the bar (running while the counts are unknown), the
// counts, the note, and Cancel, which reads "Stopping…" once pressed.
#include "ui/popups.h"

class AiProgress;
namespace ui {
class Button;
class ProgressIndicator;
}  // namespace ui

class AiProgressPanel : public ui::PopupCard {
 public:
  static constexpr int kMaxWidth = 380;
  explicit AiProgressPanel(AiProgress& progress, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  const AiProgress& progress() const { return progress_; }
  ui::Button* cancelButton() const { return cancel_; }
  ui::ProgressIndicator* bar() const { return bar_; }
  // The counts line, empty while the fraction is unknown.
  QString countsText() const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void sync();
  double noteHeight(double width) const;

  AiProgress& progress_;
  ui::ProgressIndicator* spinner_ = nullptr;
  ui::ProgressIndicator* bar_ = nullptr;
  ui::Button* cancel_ = nullptr;
};
