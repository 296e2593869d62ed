// Dialogs, sheets, menus, drop-downs and tooltips, shown on the window's overlay.
// Each call returns a future that completes when the pop-up closes: with the
// chosen index, or empty when dismissed.
#pragma once

#include <QStringList>
#include <memory>

#include "ui/animation.h"
#include "ui/overlay.h"
#include "ui/route.h"
#include "ui/view.h"

namespace ui {

// The card a pop-up shows on its barrier; closes with a result.
class PopupCard : public View {
 public:
  explicit PopupCard(QWidget* parent = nullptr);
  std::function<void(const QVariant&)> onClose;
  void close(const QVariant& result = {});
  double radius = 28;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A centred dialog with a title, a text and action buttons (the index of the one pressed).
RouteFuture showDialog(QWidget* anchor, const QString& title, const QString& text, const QStringList& actions);

enum class SheetSide { Bottom, Left, Right };
// A sheet sliding in from one side holding `content`, dismissed by a tap on the barrier.
RouteFuture showSheet(QWidget* anchor, QWidget* content, SheetSide side);

// A menu below `anchor` (or above when there is no room); the index of the item chosen.
RouteFuture showMenu(QWidget* anchor, const QStringList& items);

// A short text near `anchor` for `durationMs`; it takes no pointer events.
void showTooltip(QWidget* anchor, const QString& text, qint64 durationMs = 1500);

}  // namespace ui
