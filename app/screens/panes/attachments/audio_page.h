#pragma once
// A recording's page in the attachment viewer.
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "ui/view.h"

#include "screens/panes/attachments/viewer_controls.h"

struct SketchRecording;

// A recording's page: its title, Play or a spinner, and what the load said.
class AudioPage : public ui::View {
 public:
  explicit AudioPage(QWidget* parent = nullptr);
  void set(const SketchRecording& recording, bool loading, std::optional<QString> notice,
           std::function<void()> onPlay);
  std::function<void()> onClose;
  QWidget* playButton() const { return play_; }
  const std::optional<QString>& notice() const { return notice_; }
  bool loading() const { return loading_; }
  void tapAt(QPointF at);

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF column() const;
  QString title_;
  bool loading_ = false;
  std::optional<QString> notice_;
  ViewerButton* play_ = nullptr;
};
