#pragma once
// The layout of the document screens' bottom bars: a left zone from the left
// edge, a right zone to the right edge and a centre zone centred between them,
// or a fill item that takes the space between the sides. A row that does not
// fit first drops its yielding items for the fill, then scales down to its
// least scale, then drops items one by one, kept items last. In a glass bar
// each zone (or, merged, the whole row) sits on a glass island.
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <optional>

#include "ui/view.h"

namespace three_zone {

struct Item {
  double width = 0;
  double height = 0;
  bool keep = false;
  bool yields = false;
};

struct Params {
  double itemGap = 6;
  double groupGap = 8;
  double minScale = 1;
  bool glass = false;
  bool glassCentre = true;
  bool glassMerge = false;
};

// Items in child order: the left items, the centre items, the right items.
struct Input {
  QList<Item> left, centre, right;
  // The fill's widest wish at the bar's height; none without a fill.
  std::optional<double> fillIntrinsic;
};

struct Result {
  QList<bool> shown;       // per item, in child order
  QList<QPointF> offsets;  // per item, in the unscaled row
  double scale = 1;
  double rowWidth = 0;    // the unscaled row's width
  QRectF fill;            // the fill's box in the unscaled row (its height is the bar's)
  QList<QRectF> islands;  // in the unscaled row
};

// `fillWidth` is the widest the fill has asked for since it last asked for
// nothing; the layout updates it.
Result layout(const Input& input, const Params& params, double width, double height, double& fillWidth);

}  // namespace three_zone

// One item of a bar and its marks.
struct ZoneItem {
  QWidget* widget = nullptr;
  bool keep = false;    // goes only after every other item
  bool yields = false;  // goes first when the fill needs the room
};

struct ThreeZoneConfig {
  QList<ZoneItem> left;
  QList<ZoneItem> right;
  QList<ZoneItem> centre;
  QWidget* fill = nullptr;  // instead of a centre zone
  bool glassCentre = true;
  bool glassMerge = false;
  double groupGap = 8;
  double itemGap = 6;
  double minScale = 1;
};

class ThreeZoneBar : public ui::View {
 public:
  // The bar takes the items' widgets as its children.
  explicit ThreeZoneBar(ThreeZoneConfig config, QWidget* parent = nullptr);

  const three_zone::Result& lastLayout() const { return result_; }
  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<ZoneItem> items() const;
  bool glass() const;

  ThreeZoneConfig config_;
  double fillWidth_ = 0;
  three_zone::Result result_;
};
