/*
 * Paints a round avatar: a disc with a letter or a signed-out icon on it, and the picture clipped
 * to the disc above that. The constructor takes the picture from avatar_pictures if it is cached
 * there, and otherwise starts a load that stores the image later and repaints. Painting reads only
 * the members and the theme, so a change of style or picture just needs update().
 */
#include "kit/account_avatar.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

#include "base/uncaught.h"
#include "kit/avatar_pictures.h"
#include "ui/theme.h"

AccountAvatar::AccountAvatar(QString name, QString picture, double radius, bool signedOut, QWidget* parent)
    : QWidget(parent),
      name_(std::move(name)),
      picture_(std::move(picture)),
      radius_(radius),
      signedOut_(signedOut) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (picture_.isEmpty()) return;
  image_ = avatar_pictures::cached(picture_);
  if (image_ || avatar_pictures::failed(picture_)) return;
  QPointer<AccountAvatar> self(this);
  // The lambda captures nothing: a coroutine's parameters are copied into its frame, while
  // captures would be gone with the lambda when the constructor returns. The QPointer tells
  // whether the widget outlived the load.
  auto show = [](QPointer<AccountAvatar> self, QString address) -> QCoro::Task<> {
    const std::optional<QImage> image = co_await avatar_pictures::load(address);
    if (!self || !image) co_return;
    self->image_ = image;
    self->update();
  };
  uncaught::launch(show(self, picture_));
}

void AccountAvatar::setStyle(AccountAvatarStyle style) {
  style_ = std::move(style);
  update();
}

QString AccountAvatar::letter() const {
  if (signedOut_) return {};
  const QString trimmed = name_.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("?");
  // The first character, a surrogate pair kept whole.
  const int n = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
  return trimmed.left(n).toUpper();
}

QSize AccountAvatar::sizeHint() const {
  // Rounded up so that a fractional disc is not cut off: radius 20.3 gives 41, not 40.
  const int d = int(std::ceil(2 * radius_));
  return {d, d};
}

void AccountAvatar::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QColor fill = style_.container ? theme.colors.primaryContainer : theme.colors.primary;
  const QColor ink = style_.container ? theme.colors.onPrimaryContainer : theme.colors.onPrimary;
  p.setBrush(fill);
  const QRectF disc(0, 0, 2 * radius_, 2 * radius_);
  p.drawEllipse(disc);
  if (signedOut_ && !image_) {
    const double s = style_.iconPx > 0 ? style_.iconPx : radius_ + 2;
    if (style_.signedOutIcon)
      style_.signedOutIcon(p, QRectF(disc.center() - QPointF(s / 2, s / 2), QSizeF(s, s)), ink);
    return;
  }
  QFont font = theme.text.titleMedium.font();
  // Radius 20 gives a letter of 18 px; at least 1, because QFont refuses a pixel size of 0.
  font.setPixelSize(std::max(1, int(std::lround(style_.letterPx > 0 ? style_.letterPx : 0.9 * radius_))));
  font.setBold(true);
  p.setFont(font);
  p.setPen(ink);
  p.drawText(disc, Qt::AlignCenter, letter());
  if (!image_) return;
  // Cropped to cover the disc.
  QPainterPath round;
  round.addEllipse(disc);
  p.setClipPath(round);
  const QSizeF source = image_->size();
  // The larger ratio wins: for a 200 x 100 picture on a 40 disc the scale is 0.4, so the middle
  // 100 x 100 is drawn, from x 50.
  const double scale = std::max(disc.width() / source.width(), disc.height() / source.height());
  const QSizeF shown(disc.width() / scale, disc.height() / scale);
  p.drawImage(
      disc, *image_,
      QRectF(QPointF((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2), shown));
}
