#pragma once
// The theme's backdrop with a wallpaper of one colour, under a page laid over it as a page route lays its
// page: to see whether the page covers the wallpaper with its own background.
#include <gtest/gtest.h>

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <cstdlib>
#include <initializer_list>

#include "kit/backdrop.h"
#include "kit/page_card.h"
#include "platform/prefs_io.h"
#include "solid_png.h"

struct WallpaperScene {
  WallpaperScene(QWidget* window, AppThemeKey key, QColor wallpaper) : host(new BackdropHost(window)) {
    Prefs::setBgImage(QStringLiteral("data:image/png;base64,") +
                      QString::fromLatin1(solidPng(QSize(8, 8), wallpaper).toBase64()));
    host->setGeometry(window->rect());
    backdrop = new AppBackdrop(key, host);
    backdrop->setGeometry(host->rect());
    host->show();
    backdrop->show();
  }
  // Lays the page over the whole backdrop.
  void place(QWidget* page) {
    page->setParent(host);
    page->setGeometry(host->rect());
    page->show();
  }
  // What a list page shows where no card lies, over a backdrop pixel: the opaque page colour, or for a glass
  // palette the translucent page colour over the frost, which of a wallpaper of one colour is that colour.
  static QColor besideCards(const PagePalette& palette, QColor backdrop) {
    return palette.glass ? blend(palette.page, backdrop) : palette.page;
  }
  // Each channel within 2 of the other's: blurs and blends round.
  static bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
  }
  // Each point of the shot, where no card lies, shows the page's background and not the backdrop.
  static void expectBesideCards(const QImage& shot, std::initializer_list<QPoint> points,
                                const PagePalette& palette, QColor backdrop) {
    const QColor expected = besideCards(palette, backdrop);
    for (const QPoint at : points) {
      const QColor seen = shot.pixelColor(at);
      EXPECT_TRUE(near(seen, expected)) << at.x() << "," << at.y() << ": " << seen.name().toStdString()
                                        << " not " << expected.name().toStdString();
      EXPECT_FALSE(near(seen, backdrop)) << "the wallpaper shows through";
    }
  }

  BackdropHost* host;
  AppBackdrop* backdrop;

 private:
  static QColor blend(QColor over, QColor under) {
    const double a = over.alphaF();
    return QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)),
                            float(over.greenF() * a + under.greenF() * (1 - a)),
                            float(over.blueF() * a + under.blueF() * (1 - a)));
  }
};
