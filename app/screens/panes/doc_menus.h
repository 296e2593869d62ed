#pragma once
// The menus and notices that the document chrome shares with every screen:
// docked menus that hang below an anchor or grow out of the last tap, with
// their rows, the tile order menu, and the document toast with its rule for
// failures, plus the popup toast drawn in the window's overlay.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QMarginsF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QTransform>
#include <functional>
#include <optional>

#include "ui/icons.h"
#include "ui/route.h"
#include "ui/toast.h"

class QWidget;

namespace doc_header {

inline constexpr qint64 kDocToastMs = 3000;
inline constexpr qint64 kToastSafetyMs = 600;
inline const QString kScheduleFirst = QStringLiteral(
    "Please add the Schedule column and set a schedule first — Notification and Repeat work from it.");

struct DocToastOptions {
  bool aboveBar = true;
  std::optional<QString> actionLabel{};
  std::optional<bool> critical{};  // none: decided from the text
  qint64 durationMs = kDocToastMs;
  std::function<void()> onAction{};
};
// The toast a document notice becomes.
ui::Toast docToast(const QString& message, const DocToastOptions& options);
// Drops whatever the pane's messenger holds and shows the notice there.
void showDocToast(QWidget* context, const QString& message, DocToastOptions options = {});
// The schedule notice of the task list's columns, over the window; one at a time.
void showPopupToast(QWidget* context);

// Where a docked menu's panel hangs in the navigator's area.
struct DockedPlacement {
  bool top = false;    // false: at the bottom centre
  bool right = false;  // aligned to the right edge of the area
  QMarginsF margins;
};
DockedPlacement dockedPlacement(QSizeF area, std::optional<QRectF> below);
// The scale origin of a menu growing from a point, as an alignment in -1..1.
QPointF popAlignment(QSizeF area, QPointF point);
// The perspective in which a menu's panel of `size` tips up into place as it grows (`t` the eased
// growth): turned about its bottom edge by -0.45 × (1 − t) radians, its top edge away from the viewer.
QTransform sheetTilt(QSizeF size, double t);
// The tilt a menu's panel is drawn in now; none while it stands upright. Menus that grow from a point
// without an anchor tilt under the themes with the glimmer style.
std::optional<QTransform> sheetTiltOf(const QWidget* panel);

using MenuContent = std::function<QWidget*(QWidget* menu)>;
// Completes with the value a row closed the menu with; invalid when dismissed.
ui::RouteFuture showDockedMenu(QWidget* context, MenuContent content,
                               std::optional<QRectF> below = std::nullopt, double maxWidth = 300,
                               std::optional<QPointF> popFrom = std::nullopt);

struct MenuItemOptions {
  std::optional<QColor> color;
  std::optional<char16_t> icon;
  bool plain = false;
  bool selected = false;
};
QWidget* dockedMenuItem(const QString& label, std::function<void()> onTap, MenuItemOptions options = {});
QWidget* dockedMenuCaption(const QString& caption);
QWidget* dockedMenuDeleteItem(const QString& label, std::function<void()> onTap);
// A column of menu rows, each as tall as it asks.
QWidget* dockedMenuColumn(const QList<QWidget*>& rows);
// Closes the menu that holds `row` with `value`.
void closeMenu(QWidget* row, const QVariant& value);

// "updated", "name" or "manual"; none when dismissed.
QCoro::Task<std::optional<QString>> showTileOrderMenu(QWidget* control, QString current);

}  // namespace doc_header
