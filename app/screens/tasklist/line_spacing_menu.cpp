/*
 * Builds a docked menu of line spacings and paints the amber strip about calendar sync. The menu's
 * content is a function that makes the rows when called; pressing a row closes the menu with its
 * spacing, which travels as a QVariant to the coroutine awaiting the choice. The glyph in each row
 * derives its line positions from the same spacing the row returns.
 */
#include "screens/tasklist/line_spacing_menu.h"

#include <QPainter>
#include <QPointer>

#include "screens/panes/doc_menus.h"
#include "screens/tasklist/list_actions.h"
#include "ui/theme.h"

namespace spacing_glyph {

QList<double> lineYs(double spacing, double height) {
  // The block is three strokes of 2 px and two gaps, 2g + 6 in all, centred in the height; the
  // added 1 moves from a stroke's edge to its centre. For spacing 8 and height 18, g is 4.16 and
  // the centres lie at 2.84, 9 and 15.16.
  const double g = 1.6 + 0.32 * spacing;
  const double top = (height - (2 * g + 6)) / 2 + 1;
  return {top, top + g + 2, top + 2 * (g + 2)};
}

}  // namespace spacing_glyph

SpacingGlyph::SpacingGlyph(double spacing, QColor colour, QWidget* parent)
    : ui::View(parent), spacing_(spacing), colour_(colour) {
  // Without this the glyph, a child lying on the row, would take the presses meant for the row.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SpacingGlyph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The round caps reach 1 px beyond the ends of a line, which is why the lines stop 1 px short of
  // both sides.
  p.setPen(QPen(colour_, 2, Qt::SolidLine, Qt::RoundCap));
  for (const double y : spacing_glyph::lineYs(spacing_, height()))
    p.drawLine(QPointF(1, y), QPointF(width() - 1, y));
}

SpacingRow::SpacingRow(QString label, double spacing, bool selected, QWidget* parent)
    : ui::Pressable(parent), label_(std::move(label)), spacing_(spacing), selected_(selected) {
  glyph_ = new SpacingGlyph(spacing_, ui::Theme::of(this).colors.primary, this);
  setAccessibleName(label_);
  setCursor(Qt::PointingHandCursor);
}

// The glyph spans x 16 to 32, and its 18 px height is the one the three lines are spaced for; the
// label starts at 44, clear of it.
void SpacingRow::layoutChildren() { glyph_->setGeometry(16, (height() - 18) / 2, 16, 18); }

void SpacingRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& colors = ui::Theme::of(this).colors;
  if (selected_ || stateLayer() > 0) {
    QColor tint = colors.primary;
    // A selected row keeps a steady 0.12 whatever its state layer; the others fade in up to 0.06
    // as stateLayer() nears 1.
    tint.setAlphaF(float(selected_ ? 0.12 : 0.06 * stateLayer()));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(rect()).adjusted(6, 2, -6, -2), 10, 10);
  }
  QFont f = ui::fontOf(this, 14, selected_ ? QFont::DemiBold : QFont::Normal);
  p.setFont(f);
  p.setPen(colors.onSurface);
  // The label ends at width - 36, where the tick's box begins: in a row 260 wide it has 44 to 224,
  // and the tick 224 to 248.
  p.drawText(QRectF(44, 0, width() - 80, height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
  if (selected_) {
    p.setPen(colors.primary);
    p.drawText(QRectF(width() - 36, 0, 24, height()), Qt::AlignCenter, QStringLiteral("✓"));
  }
}

namespace line_spacing_menu {

namespace {

// Made outside the coroutine that shows it: GCC mishandles lambdas that copy a coroutine's parameters.
doc_header::MenuContent spacingContent(double current) {
  // current is captured by value, so the content can be built after this function has returned.
  return [current](QWidget*) -> QWidget* {
    QList<QWidget*> rows{doc_header::dockedMenuCaption(QStringLiteral("Line spacing"))};
    for (const ListActions::SpacingChoice& choice : ListActions::spacingChoices()) {
      // The comparison is exact, so a current spacing that equals none of the choices leaves every
      // row unselected.
      auto* row = new SpacingRow(choice.label, choice.spacing, choice.spacing == current);
      const double spacing = choice.spacing;
      row->onPressed = [row, spacing] { doc_header::closeMenu(row, spacing); };
      rows.push_back(row);
    }
    return doc_header::dockedMenuColumn(rows);
  };
}

}  // namespace

QCoro::Task<std::optional<double>> showLineSpacingMenu(QWidget* context, std::optional<QPointF> popFrom,
                                                       double current) {
  const doc_header::MenuContent content = spacingContent(current);
  const ui::RouteFuture chosen = doc_header::showDockedMenu(context, content, std::nullopt, 260, popFrom);
  const QVariant spacing = co_await chosen;
  if (!spacing.isValid()) co_return std::nullopt;
  co_return spacing.toDouble();
}

}  // namespace line_spacing_menu

CalendarStrip::CalendarStrip(QWidget* parent) : ui::Pressable(parent) {
  setAccessibleName(QStringLiteral("Google Calendar can't sync — click to fix"));
  setCursor(Qt::PointingHandCursor);
}

void CalendarStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor amber(0x9A, 0x67, 0x00);
  QColor band = amber;
  band.setAlphaF(0.14f);
  p.fillRect(rect(), band);
  p.setRenderHint(QPainter::Antialiasing);
  // The crossed calendar: a box with its top bar, struck through.
  const QRectF icon(12, (height() - 15) / 2.0, 15, 15);
  p.setPen(QPen(amber, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(icon.adjusted(1, 2, -1, -1), 2, 2);
  p.drawLine(QPointF(icon.left() + 1, icon.top() + 6), QPointF(icon.right() - 1, icon.top() + 6));
  p.drawLine(icon.topLeft() + QPointF(0, 1), icon.bottomRight());
  QFont f = ui::fontOf(this, 12);
  p.setFont(f);
  // The text is the accessible name itself, so what is drawn and what a screen reader is given
  // stay the same; it takes the amber of the pen set for the icon.
  p.drawText(QRectF(34, 0, width() - 40, height()), Qt::AlignLeft | Qt::AlignVCenter, accessibleName());
}
