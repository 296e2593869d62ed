#include "screens/cards/slide_picture.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>

#include "ui/navigator.h"
#include "ui/route.h"
#include "ui/theme.h"

SlidePicture::SlidePicture(QWidget* page, QWidget* parent) : ui::View(parent), page_(page) {
  page_->setParent(this);
}

void SlidePicture::showEvent(QShowEvent* event) {
  ui::View::showEvent(event);
  follow();
}

void SlidePicture::follow() {
  if (following_) return;
  ui::Route* route = ui::Navigator::routeOf(this);
  if (!route) return;
  following_ = true;
  keep(route->animation().listen([this] { sync(); }));
  keep(route->animation().listenStatus([this](ui::AnimationStatus) { sync(); }));
  sync();
}

void SlidePicture::sync() {
  ui::Route* route = ui::Navigator::routeOf(this);
  const bool moving = route && route->animation().isAnimating();
  if (moving == pictured_) return;
  if (moving) {
    // Laid out as it will stand, then taken once for the whole movement.
    page_->setGeometry(rect());
    picture_ = page_->grab();
    ++pictures_;
    page_->hide();
  } else {
    page_->show();
    picture_ = QPixmap();
  }
  pictured_ = moving;
  // Opaque while it slides, so a move shifts what is on screen instead of painting the page under it again.
  setAttribute(Qt::WA_OpaquePaintEvent, moving && !picture_.hasAlphaChannel());
  update();
}

void SlidePicture::layoutChildren() { page_->setGeometry(rect()); }

void SlidePicture::paintEvent(QPaintEvent*) {
  if (!pictured_) return;
  QPainter p(this);
  p.drawPixmap(0, 0, picture_);
}

CoveredPicture::CoveredPicture(QWidget* page, ui::Route& covering) : QWidget(page), page_(page) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
  take();
  ui::AnimationController& animation = covering.animation();
  moves_ = animation.listen([this, &animation] { sync(animation.isAnimating()); });
  status_ = animation.listenStatus([this, &animation](ui::AnimationStatus status) {
    if (status == ui::AnimationStatus::Dismissed) {
      moves_.cancel();
      status_.cancel();
      // Not from inside the route's controller, which the route's discard may destroy.
      QMetaObject::invokeMethod(
          page_, [self = QPointer<CoveredPicture>(this)] { delete self.data(); }, Qt::QueuedConnection);
      return;
    }
    sync(animation.isAnimating());
  });
}

// On the theme's background, so that the picture is opaque and the page's own views under it are not
// painted while it shows.
void CoveredPicture::take() {
  const qreal ratio = page_->devicePixelRatioF();
  picture_ = QPixmap(page_->size() * ratio);
  picture_.setDevicePixelRatio(ratio);
  picture_.fill(ui::Theme::of(page_).colors.background);
  page_->render(&picture_, QPoint(), QRegion(), QWidget::DrawChildren);
  ++pictures_;
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CoveredPicture::sync(bool moving) {
  if (moving == isVisible()) return;
  if (!moving) {
    hide();
    // The page may change while it is covered or at rest: the next movement takes it again.
    picture_ = QPixmap();
    return;
  }
  if (picture_.isNull()) take();
  setGeometry(page_->rect());
  raise();
  show();
}

void CoveredPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, picture_);
}
