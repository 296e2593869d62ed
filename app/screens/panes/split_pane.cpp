#include "screens/panes/split_pane.h"

#include <QtGui/QPainter>

#include "kit/glass.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "screens/panes/pane_controls.h"
#include "screens/panes/pane_scope.h"
#include "screens/share/share_chrome.h"
#include "ui/navigator.h"
#include "ui/route.h"

// A black veil over a squeezed slot; it lets every pointer through.
class SplitPaneVeil : public QWidget {
 public:
  explicit SplitPaneVeil(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }
  void setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    setVisible(opacity > 0);
    update();
  }
  double opacity() const { return opacity_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, int(opacity_ * 255)));
  }

 private:
  double opacity_ = 0;
};

SplitPane::SplitPane(int index, AppThemeKey key, const std::function<QWidget*(AppThemeKey key)>& home,
                     QWidget* parent)
    : View(parent),
      messenger_(new AppScaffoldMessenger(this)),
      navigator_(new ui::Navigator),
      observer_(std::make_shared<PaneRouteObserver>()) {
  setAttribute(Qt::WA_TranslucentBackground);
  // The contents are anchored at the top left and keep their layout while the
  // divider moves, so a resize repaints only the part it uncovers.
  setAttribute(Qt::WA_StaticContents);
  PaneScope::provide(this, index);
  navigator_->addObserver(observer_.get());
  layer_ = new PaneControlsLayer(observer_, navigator_);
  messenger_->setChild(layer_);
  // Share notices show as this pane's toasts over whatever screen is in front of it.
  (new share_ui::ShareNoticeListener(messenger_))->resize(0, 0);
  veil_ = new SplitPaneVeil(this);
  navigator_->push(
      std::make_unique<ui::PageRoute>([home, key]() -> QWidget* { return home ? home(key) : new ui::View; }));
}

SplitPane::~SplitPane() {
  // The observer goes with the pane; a notification still scheduled is dropped.
  observer_->dispose();
  navigator_->removeObserver(observer_.get());
}

void SplitPane::setIndex(int index) { PaneScope::provide(this, index); }

void SplitPane::setInsets(const MediaInsets& insets) { ui::Scope<MediaInsets>::provide(this, insets); }

int SplitPane::contentLayouts() const { return messenger_->layoutCount(); }

bool SplitPane::takesBack() const {
  const ui::Route* top = navigator_->top();
  const bool nestedCanPop = top && top->canPopBySelf && !top->canPopBySelf();
  return nestedCanPop || navigator_->canPop();
}

void SplitPane::place(const QRectF& shown, const QSizeF& laid, double dim) {
  setGeometry(shown.toRect());
  const QRect content(QPoint(0, 0), laid.toSize());
  if (messenger_->geometry() != content) messenger_->setGeometry(content);
  veil_->setGeometry(rect());
  veil_->raise();
  veil_->setOpacity(dim);
  show();
}

double SplitPane::dim() const { return veil_->opacity(); }
