#pragma once
// The floating indicator of the running recording over every screen, while
// the recording's document is not on screen: a pulsing circle that opens into
// a pill with the time and the open, pause, stop and collapse buttons. It can
// be dragged anywhere inside the window and keeps its place across recordings.
#include <QCoro/QCoroTask>
#include <optional>

#include "ui/animation.h"
#include "ui/view.h"

class RecordingButton;
class QLabel;

class RecordingOverlay : public ui::View {
 public:
  static constexpr qint64 kPulseMs = 900;
  static constexpr int kPillWidth = 254;
  static constexpr int kPillHeight = 46;
  static constexpr int kCircle = 48;
  static constexpr int kEdge = 6;
  static constexpr int kRightRoom = 8;
  static constexpr int kBottomRoom = 86;

  explicit RecordingOverlay(QWidget* parent = nullptr);

  // The root view gives the area it may float in; the overlay sizes and places itself inside it.
  void place(const QRect& area);

  bool shown() const;
  bool expanded() const { return expanded_; }
  bool stopping() const { return stopping_; }
  // The element's rectangle in the area's coordinates.
  QRect elementRect() const;
  QString timeText() const;
  RecordingButton* openButton() const { return open_; }
  RecordingButton* pauseButton() const { return pause_; }
  RecordingButton* stopButton() const { return stop_; }
  RecordingButton* collapseButton() const { return collapse_; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void sync();
  void refresh();
  void setExpanded(bool expanded);
  QCoro::Task<> _stop();
  QSize elementSize() const;

  QRect area_;
  ui::AnimationController pulse_{kPulseMs};
  bool expanded_ = false;
  bool stopping_ = false;
  std::optional<QPoint> dragOffset_;
  QPoint dragFrom_;
  RecordingButton* open_;
  RecordingButton* pause_;
  RecordingButton* stop_;
  RecordingButton* collapse_;
};
