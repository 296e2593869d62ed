#include "screens/sketch/canvas/sketch_bar_host.h"

#include "screens/sketch/canvas/sketch_handles.h"

SketchBarHost::SketchBarHost(int width, QWidget* parent) : ui::View(parent), width_(width) {
  resize(sizeHint());
}

QSize SketchBarHost::sizeHint() const { return {width_, int(sketch_handles::kBarHeight)}; }

void SketchBarHost::set(std::vector<QWidget*> items) {
  // The old bar may be running the press that changed the state.
  if (bar_) {
    bar_->hide();
    bar_->deleteLater();
  }
  bar_ = new SelectionBar(std::move(items), this);
  bar_->setGeometry(rect());
  bar_->show();
}

void SketchBarHost::layoutChildren() {
  if (bar_) bar_->setGeometry(rect());
}
