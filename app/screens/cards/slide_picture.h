#pragma once
// The page of a route that slides: its views at rest, and one picture of them
// while its route's transition moves it, so that a frame of the slide draws a
// picture instead of the page's backdrop and views.
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include "base/observable.h"
#include "ui/view.h"

namespace ui {
class Route;
}

class SlidePicture : public ui::View {
 public:
  explicit SlidePicture(QWidget* page, QWidget* parent = nullptr);
  QWidget* page() const { return page_; }
  bool showsPicture() const { return pictured_; }
  // How many pictures were taken: one per movement.
  int pictureCount() const { return pictures_; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void follow();
  void sync();

  QWidget* page_;
  QPixmap picture_;
  bool pictured_ = false;
  bool following_ = false;
  int pictures_ = 0;
};

// The page of a route under a page route pushed over it, drawn from one
// picture while that route slides in or out, so that the page shifting under
// it draws a picture instead of its views. It lies over the page and goes
// once the covering route has left.
class CoveredPicture : public QWidget {
 public:
  // Over `page`, following `covering`; the first picture is taken now, while the page is at rest.
  CoveredPicture(QWidget* page, ui::Route& covering);
  bool showsPicture() const { return isVisible(); }
  int pictureCount() const { return pictures_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void take();
  void sync(bool moving);

  QWidget* page_;
  QPixmap picture_;
  int pictures_ = 0;
  Subscription moves_;
  Subscription status_;
};
