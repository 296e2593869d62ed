// Dialogs, sheets, menus, drop-downs and tooltips, shown on the window's overlay.
// Each call returns a future that completes when the pop-up closes: with the
// chosen index, or empty when dismissed.
#pragma once

#include <QStringList>
#include <memory>

#include "ui/animation.h"
#include "ui/overlay.h"
#include "ui/pressable.h"
#include "ui/route.h"
#include "ui/theme.h"
#include "ui/view.h"

namespace ui {

// The card a pop-up shows on its barrier, drawn from one surface style of the
// theme (the dialog's unless set); closes with a result.
class PopupCard : public View {
 public:
  explicit PopupCard(QWidget* parent = nullptr, SurfaceStyle Theme::*surface = &Theme::dialog);
  std::function<void(const QVariant&)> onClose;
  void close(const QVariant& result = {});
  const SurfaceStyle& surface() const { return Theme::of(this).*surface_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SurfaceStyle Theme::*surface_;
};

// `card` on a modal barrier over the window; a tap on the barrier closes it
// unless it is not dismissible. The caller places the card. The overlay keeps
// the only strong hold on the entry, so a window going away takes it along.
RouteFuture openModalCard(QWidget* context, PopupCard* card, bool dismissible = true);

// A centred dialog with a title, a text and action buttons (the index of the one pressed).
RouteFuture showDialog(QWidget* anchor, const QString& title, const QString& text,
                       const QStringList& actions);

enum class SheetSide { Bottom, Left, Right };
// A sheet sliding in from one side holding `content`, dismissed by a tap on the barrier.
RouteFuture showSheet(QWidget* anchor, QWidget* content, SheetSide side);

// A menu below `anchor` (or above when there is no room); the index of the item chosen.
RouteFuture showMenu(QWidget* anchor, const QStringList& items);

// A button showing the chosen item of a list; a press opens the list as a menu below it.
class DropDown : public Pressable {
 public:
  explicit DropDown(QStringList items, QWidget* parent = nullptr);
  int currentIndex() const { return index_; }
  void setCurrentIndex(int index);
  std::function<void(int)> onChanged;
  QSize sizeHint() const override;

 protected:
  void activate() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList items_;
  int index_ = 0;
};

// A short text near `anchor` for `durationMs`; it takes no pointer events.
void showTooltip(QWidget* anchor, const QString& text, qint64 durationMs = 1500);

}  // namespace ui
