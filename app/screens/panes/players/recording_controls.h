#pragma once
// What a document screen shows of the running recording: the controls it
// builds over the recording centre with its own stop-and-save action, the
// live card of its recordings panel, and the round painted buttons both the
// card and the floating indicator use.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <functional>
#include <memory>

#include "base/observable.h"
#include "ui/animation.h"
#include "ui/controls.h"
#include "ui/pressable.h"
#include "ui/view.h"

namespace ui {
class ProgressIndicator;
}

namespace recording_views {

inline constexpr QRgb kRed = 0xFFE53935;

enum class Glyph { recordDot, pause, pauseCircle, play, stop, openInNew, chevronRight };
void paintGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& color);
// Minutes and two-digit seconds, to the nearest second.
QString roundedClock(qint64 ms);
// Minutes and two-digit seconds, cut to the whole second.
QString truncatedClock(qint64 ms);

}  // namespace recording_views

class RecordingCenterControls {
 public:
  explicit RecordingCenterControls(std::function<QCoro::Task<>()> onStop);

  const std::function<QCoro::Task<>()> onStop;
  // Fires when the recording's state or its elapsed time changes.
  Subscription listen(std::function<void()> listener);
  qint64 elapsedMs() const;
  bool paused() const;
  void togglePause();
  QCoro::Task<> stop();
};

// A round button holding a painted glyph, or a spinner while busy.
class RecordingButton : public ui::Button {
 public:
  RecordingButton(recording_views::Glyph glyph, QColor color, QString tooltip, int side,
                  QWidget* parent = nullptr);
  void setLook(recording_views::Glyph glyph, QColor color, QString tooltip);
  void setBusy(bool busy);
  bool busy() const { return busy_; }
  // Disabled buttons keep their look, faded, and ignore presses.
  void setActive(std::function<void()> onPress);
  recording_views::Glyph glyph() const { return glyph_; }
  // The faint disc behind the glyph.
  bool tinted = true;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // A disc a pixel inside the edge in the glyph's colour; disabled, only the glyph fades.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  recording_views::Glyph glyph_;
  QColor color_;
  int side_;
  bool busy_ = false;
  ui::ProgressIndicator* spinner_ = nullptr;
};

class LiveRecordingCard : public ui::View {
 public:
  static constexpr qint64 kPulseMs = 900;
  static constexpr qint64 kShakeMs = 450;
  static constexpr int kHeight = 64;

  // trailing, when given, stands before the buttons (a pin button in the attachment windows).
  LiveRecordingCard(std::shared_ptr<RecordingCenterControls> controls, QWidget* trailing = nullptr,
                    QWidget* parent = nullptr);

  // Every card on screen shakes: asked to record while this document records.
  static void shake();
  static Observable<int> _shakes;

  QString statusText() const;
  QString timeText() const;
  bool stopping() const { return stopping_; }
  RecordingButton* pauseButton() const { return pause_; }
  RecordingButton* stopButton() const { return stop_; }
  double shakeOffset() const;
  QSize sizeHint() const override { return {320, kHeight}; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void sync();
  QCoro::Task<> _stop();

  std::shared_ptr<RecordingCenterControls> controls_;
  QWidget* trailing_;
  RecordingButton* pause_;
  RecordingButton* stop_;
  ui::AnimationController pulse_{kPulseMs};
  ui::AnimationController shake_{kShakeMs};
  bool stopping_ = false;
};
