/*
 * Builds the pin button, alone or paired with a locate button in a fixed-size row, and hands the
 * clicks to the callbacks it is given.
 */
#include "screens/note/note_pin_buttons.h"

#include <QPainter>

#include "editor/format_toolbar.h"
#include "screens/panes/attachments/attachment_controls.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

// Two 40 px buttons side by side.
class PairRow : public QWidget {
 public:
  PairRow() { setFixedSize(80, 40); }
  QSize sizeHint() const override { return {80, 40}; }
};

}  // namespace

namespace note_pin_buttons {

QWidget* locateButton(const QString& tooltip, bool pinned, std::function<void()> toggle,
                      std::function<void()> locate) {
  if (!pinned || !locate) return pinButton(tooltip, pinned, std::move(toggle));
  // A locate button before the pin: it points out where the item is pinned.
  auto* row = new PairRow;
  // Created with the row as parent, so the row deletes it.
  auto* find = new FormatToolButton(
      attachments_window::kLocateTooltip,
      [](QPainter& p, const QRectF& r, const FormatToolButton& b) {
        icons::paint(p, icons::locate, QRectF(r.center() - QPointF(10, 10), QSizeF(20, 20)),
                     ui::Theme::of(&b).colors.onSurfaceVariant);
      },
      QSize(40, 40), row);
  find->onPressed = std::move(locate);
  QWidget* pin = pinButton(tooltip, pinned, std::move(toggle));
  // pinButton returns a button without a parent; this puts it in the row, which then owns it too.
  pin->setParent(row);
  find->setGeometry(0, 0, 40, 40);
  pin->setGeometry(40, 0, 40, 40);
  return row;
}

QWidget* pinButton(const QString& tooltip, bool pinned, std::function<void()> toggle) {
  // The pinned state is captured by value, so the icon keeps to it after a click; showing the
  // other state takes a new button.
  auto* b = new FormatToolButton(
      tooltip,
      [pinned](QPainter& p, const QRectF& r, const FormatToolButton& b) {
        const auto& colors = ui::Theme::of(&b).colors;
        // A 20 px icon box centred in the button: in a 40 px square it runs from 10 to 30 both
        // ways.
        const QRectF box(r.center() - QPointF(10, 10), QSizeF(20, 20));
        if (pinned)
          icons::paintPinFilled(p, box, colors.primary);
        else
          icons::paint(p, icons::pin, box, colors.onSurfaceVariant);
      },
      QSize(40, 40));
  b->setActive(pinned);
  b->onPressed = std::move(toggle);
  return b;
}

}  // namespace note_pin_buttons
