// Tile windows: an opened document or folder drawn as its tile grown into a
// window. The scope tells the views inside which theme and tile colour they
// stand in; the surface, the bar and the bar's shadow paint its look.
#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

#include "theme/app_theme.h"
#include "ui/view.h"

// The theme key and tile colour of the opened document or folder around a view.
struct TileWindowScope {
  AppThemeKey themeKey = AppThemeKey::lucid;
  std::optional<QColor> tileColor;

  // The nearest scope at or above `context`, or none.
  static std::optional<TileWindowScope> maybeOf(const QWidget* context);
  // Makes `owner` provide `scope` to everything below it; views that read it
  // hear a change of the key, or of the colour under the same key.
  static void provide(QWidget* owner, const TileWindowScope& scope);
  bool operator==(const TileWindowScope& other) const = default;
};

// The page background of a tile window: the tile's body colour, or in Glassy
// Sea the frosted backdrop under a wash of the tile colour at 42 % (white at 6 % without one).
class TileWindowSurface : public ui::View {
 public:
  TileWindowSurface(AppThemeKey key, std::optional<QColor> tile, QWidget* parent = nullptr);
  QColor wash() const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  AppThemeKey key_;
  std::optional<QColor> tile_;
  QWidget* frost_ = nullptr;
  QWidget* washLayer_ = nullptr;
};

// The background of a tile window's top bar: the theme's tile bar colour, or
// in Glassy Sea a frost of sigma 34 under that colour at 34 %.
class TileWindowBar : public ui::View {
 public:
  explicit TileWindowBar(AppThemeKey key, QWidget* parent = nullptr);

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  AppThemeKey key_;
  QWidget* frost_ = nullptr;
};

// The soft shadow below a top bar, 0 (none) to 1.
class TileWindowBarShadow : public QWidget {
 public:
  static constexpr int kBandHeight = 12;
  explicit TileWindowBarShadow(double strength, QWidget* parent = nullptr);
  void setStrength(double strength);
  double strength() const { return strength_; }
  // Lays a band of the shadow over the top edge of `child`, across its width; the band takes no pointer
  // events.
  static TileWindowBarShadow* under(QWidget* child, double strength);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  double strength_;
};
