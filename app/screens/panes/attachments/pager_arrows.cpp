#include "screens/panes/attachments/pager_arrows.h"

#include <QMouseEvent>
#include <algorithm>

#include "screens/panes/attachments/pager_controls.h"

PagerArrows::PagerArrows(QWidget* pager, std::function<void(int step)> step, std::function<void()> faded) {
  prev_ = new ArrowZone(false, pager);
  prev_->onPressed = [step] { step(-1); };
  next_ = new ArrowZone(true, pager);
  next_->onPressed = [step] { step(1); };
  fade_.setValue(1);
  fadeSub_ = fade_.listen([faded] { faded(); });
  hideTimer_.setCallback([this] {
    if (touches_ == 0 && shown_) {
      shown_ = false;
      fade_.animateTo(0);
    }
  });
}

PagerArrows::~PagerArrows() {
  fadeSub_.cancel();
  hideTimer_.stop();
}

void PagerArrows::show() {
  hideTimer_.stop();
  if (shown_) return;
  shown_ = true;
  fade_.animateTo(1);
}

void PagerArrows::hideSoon() {
  hideTimer_.stop();
  hideTimer_.start(attachment_pager::kArrowHideMs);
}

void PagerArrows::onPointer(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      touches_ = std::clamp(touches_ + 1, 0, 10);
      show();
      break;
    case QEvent::MouseButtonRelease:
      touches_ = std::clamp(touches_ - 1, 0, 10);
      if (touches_ == 0) hideSoon();
      break;
    case QEvent::MouseMove:
      if (static_cast<const QMouseEvent*>(event)->buttons() == Qt::NoButton) {
        show();
        hideSoon();
      }
      break;
    default:
      break;
  }
}

void PagerArrows::sync(bool canGoBack, bool canGoOn) {
  prev_->setVisible(canGoBack);
  next_->setVisible(canGoOn);
  prev_->setOpacity(fade_.value());
  next_->setOpacity(fade_.value());
}

void PagerArrows::place(int width, int height) {
  prev_->setGeometry(0, height / 2 - 80, 72, 160);
  next_->setGeometry(width - 72, height / 2 - 80, 72, 160);
  prev_->raise();
  next_->raise();
}
