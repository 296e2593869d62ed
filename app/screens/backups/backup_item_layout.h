#pragma once
// Where the parts of a backup card or a contents card go for a width: from
// 540 px on, one row with the actions beside the text; narrower, the actions
// drop below it.
#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <functional>
#include <optional>

namespace backup_ui {

inline constexpr int kWideItemFrom = 540;
inline constexpr int kActionGap = 8;

struct ItemParts {
  // An empty size when the card has no leading view.
  QSize leading;
  // The body's height for a width.
  std::function<int(int)> bodyHeight;
  QList<QSize> actions;
  std::optional<QSize> trailing;
  int pad = 16;
  int gap = 8;
};

struct ItemPlaces {
  QRect leading;
  QRect body;
  QList<QRect> actions;
  QRect trailing;
  int height = 0;
};

ItemPlaces layoutItem(int width, const ItemParts& parts);

}  // namespace backup_ui
