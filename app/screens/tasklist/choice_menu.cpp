/*
 * Draws a column's values as a grid of coloured tiles and returns the pick to a waiting coroutine.
 * showChoiceMenu docks a ChoiceMenu built from the ask and suspends on its route; a tile or the
 * clear button ends that route through closeMenu, with a value or the empty text. Measuring,
 * layout and the arrow keys all work from the ask's perRow, raised to at least 1, so that a zero
 * neither divides nor stalls the grid. The focused tile is the position the arrow keys start from.
 */
#include "screens/tasklist/choice_menu.h"

#include <QKeyEvent>

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

#include "screens/panes/doc_menus.h"
#include "screens/tasklist/column_dialog_parts.h"
#include "ui/controls.h"
#include "ui/theme.h"

namespace {

constexpr int kMenuPad = 12;

// Effort tiles are taller because the long name goes under the label, in a box that ends at 34 +
// 30 = 64 px.
int tileHeight(bool effort) { return effort ? 68 : 48; }

}  // namespace

ChoiceTile::ChoiceTile(ChoiceTileSpec spec, bool effort, bool current, QWidget* parent)
    : ui::Pressable(parent), spec_(std::move(spec)), effort_(effort), current_(current) {
  setAccessibleName(spec_.label);
  setCursor(Qt::PointingHandCursor);
}

QColor ChoiceTile::colour() const {
  // A colour of 0 means the value has none of its own. fromRgba also reads the alpha byte, so a
  // colour given without one would be fully transparent.
  return spec_.color ? QColor::fromRgba(spec_.color) : ui::Theme::of(this).colors.primary;
}

void ChoiceTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  const QColor c = colour();
  // The 1 px inset leaves room for the outer half of the current tile's 2 px border.
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  QColor fill = current_ ? ui::atOpacity(c, 0.16) : ui::atOpacity(colors.onSurface, 0.04);
  // Replaces the current tile's fill too; its border, and the tick on tiles that have one, still
  // mark it. A stateLayer of 0.5 gives 0.10 + 0.04 = 0.14.
  if (stateLayer() > 0) fill = ui::atOpacity(c, 0.10 + 0.08 * stateLayer());
  p.setBrush(fill);
  p.setPen(QPen(current_ ? c : ui::atOpacity(colors.onSurface, 0.12), current_ ? 2 : 1));
  p.drawRoundedRect(box, 10, 10);
  QFont f = ui::fontOf(this, 20, QFont::Bold);
  if (effort_) {
    p.setFont(f);
    p.setPen(c);
    p.drawText(QRectF(4, 6, width() - 8, 28), Qt::AlignCenter, spec_.label);
    f.setPixelSize(11);
    f.setWeight(QFont::Normal);
    p.setFont(f);
    p.setPen(colors.onSurfaceVariant);
    p.drawText(QRectF(4, 34, width() - 8, 30), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               spec_.longName);
    return;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QRectF(12, height() / 2.0 - 5, 10, 10));
  f.setPixelSize(14);
  f.setWeight(current_ ? QFont::DemiBold : QFont::Medium);
  p.setFont(f);
  p.setPen(colors.onSurface);
  // The current tile keeps 30 px free for the tick: at 194 px wide its label gets 134 px, another
  // tile's 156 px.
  const double right = current_ ? width() - 30 : width() - 8;
  p.drawText(QRectF(30, 0, right - 30, height()), Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(spec_.label, Qt::ElideRight, int(right - 30)));
  if (current_) {
    p.setPen(c);
    p.drawText(QRectF(width() - 28, 0, 20, height()), Qt::AlignCenter, QStringLiteral("✓"));
  }
}

ChoiceMenu::ChoiceMenu(ChoiceAsk ask, QWidget* parent) : ui::View(parent), ask_(std::move(ask)) {
  title_ = new DialogText(ask_.title, 16, QFont::DemiBold, DialogText::Role::Plain, this);
  if (!ask_.description.isEmpty())
    description_ = new DialogText(ask_.description, 12, QFont::Normal, DialogText::Role::Muted, this);
  if (!ask_.current.isEmpty()) {
    clear_ = new ui::Button(ui::Button::Variant::Outlined, QStringLiteral("Clear selection"), {}, this);
    // The pointer turns null once the button is destroyed, so a handler that runs after that does
    // nothing.
    QPointer<ui::Button> self(clear_);
    clear_->onPressed = [self] {
      if (self) doc_header::closeMenu(self, QString());
    };
  }
  const bool effort = ask_.key == u"effort";
  for (const ChoiceTileSpec& option : ask_.options) {
    auto* tile = new ChoiceTile(option, effort, option.value == ask_.current, this);
    QPointer<ChoiceTile> self(tile);
    const QString value = option.value;
    tile->onPressed = [self, value] {
      if (self) doc_header::closeMenu(self, value);
    };
    tiles_.push_back(tile);
  }
}

void ChoiceMenu::showEvent(QShowEvent* event) {
  ui::View::showEvent(event);
  if (tiles_.isEmpty()) return;
  ChoiceTile* current = tile(ask_.current);
  (current ? current : tiles_.front())->setFocus(Qt::OtherFocusReason);
}

void ChoiceMenu::keyPressEvent(QKeyEvent* event) {
  // Gives -1 when the focus is not on a tile, as on the clear button; any arrow key then goes to
  // the first tile.
  const qsizetype at = tiles_.indexOf(dynamic_cast<ChoiceTile*>(focusWidget()));
  const int perRow = std::max(1, ask_.perRow);
  qsizetype step = 0;
  switch (event->key()) {
    case Qt::Key_Left:
      step = -1;
      break;
    case Qt::Key_Right:
      step = 1;
      break;
    case Qt::Key_Up:
      step = -perRow;
      break;
    case Qt::Key_Down:
      step = perRow;
      break;
    default:
      return ui::View::keyPressEvent(event);
  }
  event->accept();
  // Must come before the clamp, whose upper bound would be -1 for an empty list.
  if (tiles_.isEmpty()) return;
  // Moves in list order and stops at the ends. With five tiles two to a row, Down from index 3
  // aims at 5 and lands on 4, and Left from index 2 goes to the end of the row above.
  const qsizetype to = at < 0 ? 0 : std::clamp(at + step, qsizetype(0), tiles_.size() - 1);
  tiles_[to]->setFocus(Qt::TabFocusReason);
}

ChoiceTile* ChoiceMenu::tile(const QString& value) const {
  for (ChoiceTile* t : tiles_)
    if (t->spec().value == value) return t;
  return nullptr;
}

int ChoiceMenu::tileWidth(int available, int perRow) {
  const int n = std::max(1, perRow);
  // For 396 px, two to a row gives (396 - 8) / 2 = 194, and five gives 72.8, floored to 72 so that
  // the row never overflows.
  return int(std::floor((available - (n - 1) * kGap) / double(n)));
}

QSize ChoiceMenu::sizeHint() const {
  const int n = std::max(1, ask_.perRow);
  // Rounds up, so five tiles two to a row take three rows.
  const int rows = int((tiles_.size() + n - 1) / n);
  // Must add up to the y at which layoutChildren starts the tiles: 62 with a description, 44
  // without.
  const int head = 8 + 24 + (description_ ? 18 : 0) + 12;
  return {kMaxWidth, head + rows * (tileHeight(ask_.key == u"effort") + kGap) + 4};
}

void ChoiceMenu::layoutChildren() {
  const int w = width();
  int right = w - kMenuPad;
  if (clear_) {
    const QSize hint = clear_->sizeHint();
    clear_->setGeometry(right - hint.width(), 6, hint.width(), std::min(hint.height(), 32));
    // The description stops short of the button as well as the title does, since the button may
    // reach down to 38 and the description starts at 32.
    right -= hint.width() + 8;
  }
  title_->setGeometry(kMenuPad, 8, right - kMenuPad, 24);
  int y = 32;
  if (description_) {
    description_->setGeometry(kMenuPad, y, right - kMenuPad, 18);
    y += 18;
  }
  y += 12;
  const int n = std::max(1, ask_.perRow);
  const int tw = tileWidth(w - 2 * kMenuPad, n);
  const int th = tileHeight(ask_.key == u"effort");
  // Tile 3 of a two-column grid goes in column 1, row 1: with 194 px tiles, 48 high, and a
  // description, at x = 12 + 202 = 214 and y = 62 + 56 = 118.
  for (int i = 0; i < tiles_.size(); ++i)
    tiles_[i]->setGeometry(kMenuPad + (i % n) * (tw + kGap), y + (i / n) * (th + kGap), tw, th);
}

namespace choice_menu {

namespace {

// Made outside the coroutine that shows it: GCC mishandles lambdas that copy a coroutine's parameters.
doc_header::MenuContent menuContent(const ChoiceAsk& ask) {
  // Captures its own copy of the ask, so the function does not depend on the argument's lifetime.
  return [ask](QWidget*) -> QWidget* { return new ChoiceMenu(ask); };
}

}  // namespace

QCoro::Task<std::optional<QString>> showChoiceMenu(QWidget* context, ChoiceAsk ask) {
  const doc_header::MenuContent content = menuContent(ask);
  const ui::RouteFuture chosen =
      doc_header::showDockedMenu(context, content, std::nullopt, ChoiceMenu::kMaxWidth);
  const QVariant value = co_await chosen;
  // Dismissal gives an invalid value and "Clear selection" a valid empty one; merging the two
  // would make a dismissal clear the task's value.
  if (!value.isValid()) co_return std::nullopt;
  co_return value.toString();
}

}  // namespace choice_menu
