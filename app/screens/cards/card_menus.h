#pragma once
// The rows of the deck screen's docked menus: a column of rows at one width,
// and a plain row that closes its menu with a value.
#include <QtCore/QList>
#include <QtCore/QVariant>
#include <optional>

#include "ui/icons.h"

class QWidget;

namespace card_menus {

inline constexpr int kWidth = 280;

// The rows stacked, at least kWidth wide, each at its own height.
QWidget* column(const QList<QWidget*>& rows);
// A docked menu row, with its icon when given, that closes its menu with `value`.
QWidget* valueItem(const QString& label, const QVariant& value, std::optional<char16_t> icon = std::nullopt);

}  // namespace card_menus
