#pragma once
// One selection edge of the audio editor with buttons that move it by a
// tenth of a second: ‹ Start 0:12.3 ›.
#include <QtWidgets/QWidget>
#include <functional>

namespace ui {
class Button;
}

class NudgeField : public QWidget {
 public:
  // label: "Start" or "End".
  explicit NudgeField(QString label, QWidget* parent = nullptr);

  void setValue(QString value);
  const QString& value() const { return value_; }
  std::function<void()> onMinus;
  std::function<void()> onPlus;

  ui::Button* minusButton() const { return minus_; }
  ui::Button* plusButton() const { return plus_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QFont textFont() const;

  QString label_;
  QString value_;
  ui::Button* minus_;
  ui::Button* plus_;
};
