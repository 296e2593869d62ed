// A top app bar: a leading back, close or drawer button, a title and action
// views, drawn from the theme's bar style.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "ui/view.h"

namespace ui {

class TopBar : public View {
 public:
  enum class Leading { none, back, close, drawer };
  explicit TopBar(QString title = {}, QWidget* parent = nullptr);

  void setTitle(QString title);
  QString title() const { return title_; }
  void setLeading(Leading leading);
  // Actions stand at the right end in the order added; the bar owns them.
  void addAction(QWidget* action);
  std::function<void()> onLeading;

  QSize sizeHint() const override;
  // The leading button's square, empty without one.
  QRectF leadingRect() const;
  // Where the title starts.
  double titleLeft() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void layoutChildren() override;

 private:
  bool hasGlyphFont() const;
  QString glyph() const;
  QString title_;
  Leading leading_ = Leading::none;
  std::vector<QWidget*> actions_;
};

}  // namespace ui
