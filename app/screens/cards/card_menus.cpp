/*
 * Builds the stacked column and the value rows that the deck screen's docked menus are made of.
 */
#include "screens/cards/card_menus.h"

#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "screens/panes/doc_menus.h"
#include "ui/pressable.h"

namespace card_menus {

QWidget* column(const QList<QWidget*>& rows) {
  // A layout gives the column the size hint the menu panel sizes itself by.
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QWidget* row : rows) layout->addWidget(row);
  column->setMinimumWidth(kWidth);
  return column;
}

QWidget* valueItem(const QString& label, const QVariant& value, std::optional<char16_t> icon) {
  doc_header::MenuItemOptions options;
  options.icon = icon;
  QWidget* row = doc_header::dockedMenuItem(label, nullptr, options);
  // Set after the row exists, since the handler needs the row itself to close its menu. The cast
  // relies on dockedMenuItem returning a ui::Pressable.
  static_cast<ui::Pressable*>(row)->onPressed = [row, value] { doc_header::closeMenu(row, value); };
  return row;
}

}  // namespace card_menus
