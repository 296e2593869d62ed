#include "screens/cards/play_face.h"

#include <QtGui/QPainter>
#include <QtGui/QTransform>
#include <cmath>

#include "ui/theme.h"

PlayFace::PlayFace(QWidget* parent) : ui::View(parent) {}

void PlayFace::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(16, 8, -16, -8);
  const bool still = dragDx == 0 && (flip == 0 || flip == 1);
  if (still && !paused) {
    paintFace(p, box, shown());
    return;
  }
  const QPointF c = box.center();
  QTransform t;
  t.translate(c.x() + dragDx, c.y());
  t.rotateRadians(width() > 0 ? dragDx / width() * 0.1 : 0);
  // The flip turns the face about its vertical axis under a slight perspective.
  const double angle = flip >= 0.5 ? (flip - 1) * M_PI : flip * M_PI;
  QTransform turn(std::cos(angle), 0, -std::sin(angle) * 0.0012, 0, 1, 0, 0, 0, 1);
  t = turn * t;
  t.translate(-c.x(), -c.y());
  p.setTransform(t);
  if (paused) {
    const auto& colors = ui::Theme::of(this).colors;
    p.setPen(QPen(ui::atOpacity(colors.onSurface, 0.12), 1));
    p.setBrush(colors.surface);
    p.drawRoundedRect(box, 22, 22);
    QFont f;
    f.setPixelSize(22);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(colors.onSurface);
    p.drawText(box.adjusted(0, 0, 0, -20), Qt::AlignCenter, QStringLiteral("Paused"));
    f.setPixelSize(13);
    f.setWeight(QFont::Normal);
    p.setFont(f);
    p.setPen(ui::atOpacity(colors.onSurface, 0.55));
    p.drawText(box.adjusted(0, 40, 0, 0), Qt::AlignCenter, QStringLiteral("click to resume"));
    return;
  }
  // Text under a perspective is drawn glyph by glyph as paths; the flat picture turns in a fraction of that.
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QImage& flat = flatFace(box, shown());
  p.drawImage(box.adjusted(-1, -1, 1, 1), flat);
}

const QImage& PlayFace::flatFace(const QRectF& box, const PlayFaceContent& face) {
  const qreal ratio = devicePixelRatioF();
  const QString key = QStringList{face.sideLabel,
                                  face.text,
                                  QString::number(face.placeholder),
                                  QString::number(face.second),
                                  badge.value_or(QString()),
                                  badgeColour.name(),
                                  QString::number(box.width()),
                                  QString::number(box.height()),
                                  QString::number(ratio)}
                          .join(u'\x1f');
  if (key == flatKey_ && !flat_.isNull()) return flat_;
  const QSizeF size = box.size() + QSizeF(2, 2);
  flat_ = QImage((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  flat_.setDevicePixelRatio(ratio);
  flat_.fill(Qt::transparent);
  QPainter q(&flat_);
  q.setRenderHint(QPainter::Antialiasing);
  paintFace(q, QRectF(QPointF(1, 1), box.size()), face);
  flatKey_ = key;
  return flat_;
}

void PlayFace::paintFace(QPainter& p, const QRectF& box, const PlayFaceContent& face) {
  const auto& colors = ui::Theme::of(this).colors;
  p.setPen(QPen(ui::atOpacity(colors.onSurface, 0.12), 1));
  p.setBrush(face.second ? ui::alphaBlend(ui::atOpacity(colors.primary, 0.06), colors.surface)
                         : colors.surface);
  p.drawRoundedRect(box, 22, 22);
  QFont label;
  label.setPixelSize(11);
  label.setWeight(QFont::Bold);
  label.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  p.setFont(label);
  p.setPen(ui::atOpacity(colors.onSurface, 0.5));
  p.drawText(QRectF(box.left(), box.top() + 18, box.width(), 16), Qt::AlignHCenter, face.sideLabel);
  QFont text;
  text.setPixelSize(24);
  p.setFont(text);
  p.setPen(face.placeholder ? ui::atOpacity(colors.onSurface, 0.4) : colors.onSurface);
  p.drawText(box.adjusted(24, 44, -24, -44), Qt::AlignCenter | Qt::TextWordWrap, face.text);
  QFont hint;
  hint.setPixelSize(12);
  p.setFont(hint);
  p.setPen(ui::atOpacity(colors.onSurface, 0.4));
  p.drawText(QRectF(box.left(), box.bottom() - 32, box.width(), 16), Qt::AlignHCenter,
             QStringLiteral("click to flip · drag or → for next"));
  if (badge) {
    QFont f;
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    const double w = QFontMetricsF(f).horizontalAdvance(*badge) + 20;
    const QRectF pill(box.right() - w - 14, box.top() + 14, w, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(badgeColour);
    p.drawRoundedRect(pill, 11, 11);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, *badge);
  }
}
