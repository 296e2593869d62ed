/*
 * Lays out one header band by adding up column widths from the config's width callback, then
 * paints it and maps clicks on it to callbacks. Painting, size, tooltips and clicks share no
 * stored layout: paintEvent, dateLeft and mouseReleaseEvent each start from kCheckColumn and add
 * up again, so a change of spacing must be made in each. A click changes nothing here; the new
 * fold or order shows once setConfig brings it in.
 */
#include "screens/tasklist/completed_header.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "screens/tasklist/task_header_band.h"
#include "screens/tasklist/task_row_view.h"
#include "tasks/task_media.h"
#include "ui/theme.h"

CompletedHeader::CompletedHeader(Config config, QWidget* parent)
    : ui::View(parent), config_(std::move(config)) {}

void CompletedHeader::setConfig(Config config) {
  config_ = std::move(config);
  update();
}

// The count goes in before the capitals: the label "Task" with 3 completed gives "TASK (3)".
QString CompletedHeader::firstLabel() const {
  const QString label = config_.columns.isEmpty() ? QString() : config_.columns.first().label;
  return (label + QStringLiteral(" (") + QString::number(config_.count) + u')').toUpper();
}

// The date starts kTrailing past the right edge of the last column: widths of 200 and 100 put it
// at kCheckColumn + 300 + kTrailing.
double CompletedHeader::dateLeft() const {
  double x = task_table::kCheckColumn + task_table::kTrailing;
  for (const ColDef& col : config_.columns) x += config_.width(col.key);
  return x;
}

// Both sides round up, so a fractional width or height loses no part of its last pixel.
QSize CompletedHeader::sizeHint() const {
  const double w = dateLeft() + (config_.showDate ? config_.dateWidth : 0);
  return {int(std::ceil(w)), int(std::ceil(task_header::bandHeight(config_.lineSpacing, font())))};
}

void CompletedHeader::paintEvent(QPaintEvent*) {
  const auto& colors = ui::Theme::of(this).colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor label = task_header::labelInk(colors);
  const double h = height();
  // The chevron: down while the section is shown, right while it is folded.
  QPainterPath chevron;
  const QPointF c(26, h / 2);
  if (config_.shown) {
    chevron.moveTo(c + QPointF(-4.5, -2.2));
    chevron.lineTo(c + QPointF(0, 2.3));
    chevron.lineTo(c + QPointF(4.5, -2.2));
  } else {
    chevron.moveTo(c + QPointF(-2.2, -4.5));
    chevron.lineTo(c + QPointF(2.3, 0));
    chevron.lineTo(c + QPointF(-2.2, 4.5));
  }
  p.setPen(QPen(label, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(chevron);
  const QFont font = task_header::labelFont(this->font());
  const QFont figure = task_header::figureFont(this->font());
  p.setFont(font);
  p.setPen(label);
  double x = task_table::kCheckColumn;
  for (qsizetype i = 0; i < config_.columns.size(); ++i) {
    const ColDef& col = config_.columns[i];
    const double w = config_.width(col.key);
    // 8 px of padding on each side; a column narrower than 16 px gets an empty box instead of a
    // negative one.
    const QRectF box(x + 8, 0, std::max(0.0, w - 16), h);
    if (col.type == u"number" && config_.amountTotal) {
      // The label at the left, the completed total at the right.
      const QString total =
          QFontMetrics(figure).elidedText(config_.amountTotal(col.key), Qt::ElideRight, int(box.width() - 1));
      // The total is measured first because the label gets only what it leaves: in a box 100 px
      // wide, a total of 40 leaves 56 after the gap of 4.
      const double totalW = QFontMetricsF(figure).horizontalAdvance(total);
      p.setFont(figure);
      p.setPen(task_header::figureInk(colors));
      p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, total);
      // Back to the label's font and pen: the shortening below measures with the painter's current
      // font, and the following columns rely on both.
      p.setFont(font);
      p.setPen(label);
      const QRectF rest(box.left(), 0, std::max(0.0, box.width() - totalW - 4), h);
      p.drawText(rest, Qt::AlignLeft | Qt::AlignVCenter,
                 p.fontMetrics().elidedText(col.label.toUpper(), Qt::ElideRight, int(rest.width())));
    } else if (i > 0 && task_media::isMediaType(col.type)) {
      // The attach icon stands for the label, which is its tooltip.
      task_header::paintMediaHead(p, QRectF(x, 0, w, h), label, std::nullopt, colors.primary);
    } else {
      const QString text = i == 0 ? firstLabel() : col.label.toUpper();
      p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                 p.fontMetrics().elidedText(text, Qt::ElideRight, int(box.width())));
    }
    x += w;
  }
  if (config_.showDate) {
    const QString text = QStringLiteral("COMPLETED DATE");
    // Keeps space for the left padding and the sort arrow, so a long label is shortened before it
    // can push the arrow out of the column.
    const double room = std::max(0.0, config_.dateWidth - 8 - task_header::kSortArrow);
    const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, int(room));
    const double textW = std::min(room, QFontMetricsF(font).horizontalAdvance(shown));
    p.drawText(QRectF(dateLeft() + 8, 0, textW + 1, h), Qt::AlignLeft | Qt::AlignVCenter, shown);
    task_header::paintSortArrow(p, dateLeft() + 8 + textW, h, config_.oldestFirst, colors.primary);
  }
  p.fillRect(QRectF(0, h - 1, width(), 1), task_header::ruleInk(colors));
}

QString CompletedHeader::toolTipAt(QPointF at) const {
  return task_header::mediaLabelAt(config_.columns, config_.width, at.x());
}

bool CompletedHeader::event(QEvent* event) {
  return task_header::toolTipEvent(this, event, [this](QPointF at) { return toolTipAt(at); }) ||
         ui::View::event(event);
}

// Accepting the press makes Qt send the matching release here; an ignored press would go to the
// parent, and the release with it.
void CompletedHeader::mousePressEvent(QMouseEvent* event) { event->accept(); }

// The zone is chosen by x alone: everything up to the first column's right edge, chevron included,
// folds the section, and the date column flips the order. The other columns and the gap before the
// date do nothing.
void CompletedHeader::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const double x = event->position().x();
  const double firstRight =
      task_table::kCheckColumn + (config_.columns.isEmpty() ? 0 : config_.width(config_.columns.first().key));
  if (x < firstRight) {
    if (config_.onToggleShown) config_.onToggleShown();
  } else if (config_.showDate && x >= dateLeft() && x < dateLeft() + config_.dateWidth) {
    if (config_.onFlipOrder) config_.onFlipOrder();
  }
}
