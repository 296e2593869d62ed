#pragma once
// The page of a route that slides: its views at rest, and one picture of them
// while its route's transition moves it, so that a frame of the slide draws a
// picture instead of the page's backdrop and views.
#include <QtGui/QPixmap>

#include "ui/view.h"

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
