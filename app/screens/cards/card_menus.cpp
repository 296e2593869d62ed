#include "screens/cards/card_menus.h"

#include <QtWidgets/QWidget>

#include "screens/panes/doc_menus.h"
#include "ui/pressable.h"

namespace card_menus {

QWidget* column(const QList<QWidget*>& rows) {
  auto* column = new QWidget;
  int y = 0;
  for (QWidget* row : rows) {
    const int h = std::max(row->sizeHint().height(), row->minimumHeight());
    row->setParent(column);
    row->setGeometry(0, y, kWidth, h);
    y += h;
  }
  column->setMinimumSize(kWidth, y);
  column->resize(kWidth, y);
  return column;
}

QWidget* valueItem(const QString& label, const QVariant& value) {
  QWidget* row = doc_header::dockedMenuItem(label, nullptr);
  static_cast<ui::Pressable*>(row)->onPressed = [row, value] { doc_header::closeMenu(row, value); };
  return row;
}

}  // namespace card_menus
