#pragma once
// The floating bar of a selected page object, as the selection bar portal
// shows it. The portal builds its bar once, when it shows it; this host keeps
// the bar's place and swaps the bar inside when the object's state changes.
#include <QtCore/QPointer>
#include <vector>

#include "kit/selection_bar.h"
#include "ui/view.h"

class SketchBarHost : public ui::View {
 public:
  explicit SketchBarHost(int width, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  // A new bar of these items in place of the old one.
  void set(std::vector<QWidget*> items);
  SelectionBar* bar() const { return bar_; }

 protected:
  void layoutChildren() override;

 private:
  int width_;
  QPointer<SelectionBar> bar_;
};
