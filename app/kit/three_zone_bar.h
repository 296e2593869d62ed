#pragma once
// The layout of the document screens' footer bars: one row of fixed height in
// three zones, a left zone from the left edge, a right zone to the right edge
// and a centre zone centred between them, or a fill item that takes the space
// between the sides. When the row does not fit, yielding items go first to
// make room for the fill, then the row is scaled down (not below minScale),
// then items go one at a time; kept items go after all others.
#include <QtCore/QList>
#include <QtCore/QRectF>
#include <optional>
#include <vector>

#include "ui/view.h"

namespace three_zone {

struct Item {
  double width = 0;
  bool keep = false;
  bool yields = false;
};

struct Options {
  double itemGap = 6;
  double groupGap = 8;
  double minScale = 1;
  double pad = 0;  // inside each zone's ends, while the bar draws islands
};

// Where every item went: its x in the unscaled row (none when dropped), the
// row's scale and the fill's span.
struct Placement {
  std::vector<std::optional<double>> left, centre, right;
  double scale = 1;
  double rowWidth = 0;  // the unscaled row's width
  double fillX = 0, fillWidth = 0;
  std::vector<std::pair<double, double>> spans;  // the zones' spans, for islands
};

// fillWidth: the widest the fill has asked for, as the bar keeps it; none
// without a fill. available: the bar's width.
Placement place(const std::vector<Item>& left, const std::vector<Item>& centre,
                const std::vector<Item>& right, std::optional<double> fillWidth, double available,
                const Options& options);

}  // namespace three_zone

class ThreeZoneBar : public ui::View {
 public:
  ThreeZoneBar(QList<QWidget*> left, QList<QWidget*> right, QWidget* parent = nullptr);

  void setCentre(QList<QWidget*> centre);
  void setFill(QWidget* fill);
  void setOptions(three_zone::Options options);
  // Marks an item to go only after all others, or to make room for the fill first.
  void setKeep(QWidget* item);
  void setYield(QWidget* item);

  double scale() const { return placement_.scale; }
  const three_zone::Placement& placement() const { return placement_; }

 protected:
  void layoutChildren() override;

 private:
  std::vector<three_zone::Item> itemsOf(const QList<QWidget*>& widgets) const;
  void apply(const QList<QWidget*>& widgets, const std::vector<std::optional<double>>& xs);

  QList<QWidget*> left_, centre_, right_;
  QWidget* fill_ = nullptr;
  QList<QWidget*> kept_, yielding_;
  three_zone::Options options_;
  double fillWidth_ = 0;
  three_zone::Placement placement_;
};
