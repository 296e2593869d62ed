#pragma once
// The session clock sheet: no clock, a stopwatch, or a countdown of a preset
// or custom length; "Done" gives the choice.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <optional>

#include "ui/view.h"

namespace ui {
class Button;
class Chip;
}  // namespace ui

class TimerSheet : public ui::View {
 public:
  TimerSheet(QString timerMode, int timerSecs, QWidget* parent = nullptr);
  QSize sizeHint() const override;

  const QString& mode() const { return _mode; }
  int secs() const { return _secs; }
  void setMode(const QString& mode);
  void setSecs(int secs);
  QString customLabel() const;
  QList<ui::Chip*> presets() const { return presets_; }
  QList<ui::Chip*> modes() const { return modes_; }
  ui::Button* customButton() const { return custom_; }
  ui::Button* doneButton() const { return done_; }

  QCoro::Task<> _askCustom();

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void sync();

  QString _mode;
  int _secs;
  QList<ui::Chip*> modes_;
  QList<ui::Chip*> presets_;
  ui::Button* custom_;
  ui::Button* done_;
};
