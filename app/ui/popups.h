// Dialogs, sheets, menus, drop-downs and tooltips, shown on the window's overlay.
// Each call returns a future that completes when the pop-up closes: with the
// chosen index, or empty when dismissed.
#pragma once

#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "ui/animation.h"
#include "ui/controls.h"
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
  // The soft shadow of a surface with an elevation, around the card's geometry in its parent's painter.
  void paintShadow(QPainter& p) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  SurfaceStyle Theme::*surface_;
};

class ScrollView;

// A dialog laid out from its surface style and the type scale: the title in the title style, a body, and
// a row of actions at the end, a gap apart inside the surface's padding. The body sizes by its height for
// the inner width (or its size hint); when the dialog is shorter than that, the body scrolls between the
// title and the actions. A dialog with an icon shows it centred above a centred title.
class DialogScaffold : public PopupCard {
 public:
  explicit DialogScaffold(QString title = {}, QWidget* parent = nullptr,
                          SurfaceStyle Theme::*surface = &Theme::dialog);
  void setTitle(QString title);
  const QString& title() const { return title_; }
  // The widget between the title and the actions, taken over by the scaffold.
  void setBody(QWidget* body);
  QWidget* body() const { return body_; }
  // The view the body scrolls in; none until a body is set.
  ScrollView* bodyScroll() const { return bodyScroll_; }
  // An action at the end of the row: the first added stands leftmost, the last at the edge.
  Button* addAction(QString label, Button::Variant variant, std::function<void()> onPressed);
  const std::vector<Button*>& actions() const { return actions_; }
  // A glyph of the icon set above the title, in a colour role of the theme.
  void setIcon(char16_t glyph, QColor ColorRoles::*color = &ColorRoles::secondary);
  std::optional<char16_t> icon() const { return icon_; }
  // A preferred width of its own in place of the surface's.
  void setWidth(double width);
  // As wide as its surface, or as its row of actions when that is wider.
  QSize sizeHint() const override;
  // Narrower than the row of actions, it stacks them, the last at the bottom.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  static constexpr double kGap = 8;
  static constexpr double kIconSize = 24;
  static constexpr double kIconGap = 16;  // under the icon

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  double titleHeight() const;
  double iconHeight() const { return icon_ ? kIconSize + kIconGap : 0; }
  double bodyHeight(double width) const;
  // The width of the actions side by side, with the gaps between them.
  double actionsWidth() const;
  bool actionsStacked(double inner) const { return actionsWidth() > inner + 0.5; }
  double actionsHeight(double inner) const;
  double preferredWidth() const { return width_.value_or(surface().width); }
  QString title_;
  std::optional<char16_t> icon_;
  QColor ColorRoles::*iconColor_ = &ColorRoles::secondary;
  std::optional<double> width_;
  QWidget* body_ = nullptr;
  ScrollView* bodyScroll_ = nullptr;
  std::vector<Button*> actions_;
};

// The row that a list key moves the focus to among `count` rows from row `at` (-1 for none): Up and Down
// wrap round, Home and End go to the ends; none for any other key.
std::optional<int> rowAfterKey(int key, int at, int count);
// Moves the focus among `rows` from `focus` for a list key, as rowAfterKey says; false for any other key.
template <typename Row>
bool focusRowAfterKey(const std::vector<Row*>& rows, const QWidget* focus, int key) {
  const auto focused = std::ranges::find(rows, focus);
  const int count = int(rows.size());
  const std::optional<int> to =
      rowAfterKey(key, focused == rows.end() ? -1 : int(focused - rows.begin()), count);
  if (!to) return false;
  if (count > 0) rows[size_t(*to)]->setFocus(Qt::TabFocusReason);
  return true;
}

// The card of `showMenu`: one text button a row. The current row (else the first) has the focus when it
// shows; Up and Down move it, wrapping round, Home and End go to the ends, and Return or Space chooses.
class MenuCard : public PopupCard {
 public:
  explicit MenuCard(const QStringList& items, int current = -1);
  const std::vector<Button*>& rows() const { return rows_; }
  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  double rowHeight() const { return Theme::of(this).textButton.height; }
  std::vector<Button*> rows_;
  int current_;
};

// Where `openModalCard` puts its card: the caller places it, or it stands in the middle of the window at
// its size hint (its height for that width when it has one), at least 24 from the window's edges.
enum class CardPlacement { ByCaller, Centred };

// `card` on a modal barrier over the window; a tap on the barrier closes it
// unless it is not dismissible. The overlay keeps the only strong hold on the
// entry, so a window going away takes it along.
RouteFuture openModalCard(QWidget* context, PopupCard* card, bool dismissible = true,
                          CardPlacement placement = CardPlacement::ByCaller);

// A centred dialog with a title, a text and action buttons (the index of the one pressed).
RouteFuture showDialog(QWidget* anchor, const QString& title, const QString& text,
                       const QStringList& actions);

enum class SheetSide { Bottom, Left, Right };
// A sheet sliding in from one side holding `content`, dismissed by a tap on the barrier.
RouteFuture showSheet(QWidget* anchor, QWidget* content, SheetSide side);

// A menu below `anchor` (or above when there is no room); the index of the item chosen. The keys start
// on the `current` item.
RouteFuture showMenu(QWidget* anchor, const QStringList& items, int current = -1);
// `card` at its size hint below `anchor` (or above when there is no room), on a clear barrier that a tap
// or Escape dismisses; what the card closes with.
RouteFuture showBelow(QWidget* anchor, PopupCard* card);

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

// The tooltip of a widget, shown once a mouse, pen or trackpad has rested on it for `waitMs` of the
// app's clock, below the pointer, until the pointer leaves or moves to another text. A touch never
// shows it; a press, a key, the wheel, or the widget hiding takes it away. Qt's own tooltip of the
// widget is held back while there is a text to show. It lives as a child of the widget.
class HoverTip : public QObject {
 public:
  // The text at a point of the widget; by default the widget's toolTip(). Empty: nothing to show there,
  // and the widget's own tooltip events go through.
  using TipAt = std::function<QString(QPoint)>;

  HoverTip(QWidget* target, qint64 waitMs, TipAt tipAt = {});
  ~HoverTip() override;

  qint64 waitMs() const { return waitMs_; }
  // The text on screen; empty while none is.
  QString shown() const;
  // Where it is shown, in the window.
  QRect shownGeometry() const;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString textAt(QPoint at) const;
  void rest(QPoint at);
  void show();
  void end();

  QWidget* target_;
  qint64 waitMs_;
  TipAt tipAt_;
  QPoint at_;
  QString shown_;
  QPointer<QObject> overlay_;
  std::shared_ptr<OverlayEntry> entry_;
  Timer timer_;
};

}  // namespace ui
