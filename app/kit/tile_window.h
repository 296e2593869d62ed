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

// The soft shadow below a top bar, 0 (none) to 1.
class TileWindowBarShadow : public QWidget {
 public:
  static constexpr int kBandHeight = 12;
  explicit TileWindowBarShadow(double strength, QWidget* parent = nullptr);
  void setStrength(double strength);
  // Lays a band of the shadow over the top edge of `child`, across its width; the band takes no pointer
  // events.
  static TileWindowBarShadow* under(QWidget* child, double strength);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  double strength_;
};
