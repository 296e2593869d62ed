#pragma once
// The round picture of a Google account: its first letter on a disc, the account's picture drawn over
// it once loaded, or an icon when signed out.
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class QPainter;

// How an avatar is drawn; by default the primary colours, a bold letter of 0.9 of the radius and no icon.
struct AccountAvatarStyle {
  bool container = false;  // the primary-container colours instead of the primary ones
  double letterPx = 0;     // 0: 0.9 of the radius
  double iconPx = 0;       // 0: the radius + 2
  std::function<void(QPainter&, const QRectF&, const QColor&)> signedOutIcon;
};

class AccountAvatar : public QWidget {
 public:
  // The picture at that address is drawn over the letter once it has loaded.
  AccountAvatar(QString name, QString picture, double radius = 20, bool signedOut = false,
                QWidget* parent = nullptr);
  const QString& picture() const { return picture_; }
  bool showsPicture() const { return image_.has_value(); }
  // The letter shown: the name's first character upper-cased, "?" for none; empty when signed out.
  QString letter() const;
  bool signedOut() const { return signedOut_; }
  void setStyle(AccountAvatarStyle style);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  QString picture_;
  double radius_;
  bool signedOut_;
  std::optional<QImage> image_;
  AccountAvatarStyle style_;
};
