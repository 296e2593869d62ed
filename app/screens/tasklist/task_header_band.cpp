#include "screens/tasklist/task_header_band.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "screens/tasklist/col_resize_handle.h"
#include "screens/tasklist/task_row_view.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace task_header {

double bandHeight(double lineSpacing, const QFont& font) {
  QFont f = font;
  f.setPixelSize(15);
  return QFontMetricsF(f).height() + (lineSpacing / 2 + 4) * 2;
}

std::optional<QString> columnAt(const QList<ColDef>& columns,
                                const std::function<double(const QString&)>& width, double x) {
  double left = task_table::kCheckColumn;
  for (const ColDef& col : columns) {
    const double right = left + width(col.key);
    if (x >= left && x < right) return col.key;
    left = right;
  }
  return std::nullopt;
}

QString mediaLabelAt(const QList<ColDef>& columns, const std::function<double(const QString&)>& width,
                     double x) {
  const std::optional<QString> key = columnAt(columns, width, x);
  for (const ColDef& col : columns)
    if (key && col.key == *key && task_media::isMediaType(col.type)) return col.label;
  return {};
}

bool toolTipEvent(QWidget* band, QEvent* event, const std::function<QString(QPointF)>& tipAt) {
  if (event->type() != QEvent::ToolTip) return false;
  const auto* help = static_cast<QHelpEvent*>(event);
  const QString tip = tipAt(help->pos());
  if (tip.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(help->globalPos(), tip, band);
  return true;
}

QFont labelFont(const QFont& base) {
  QFont label = base;
  label.setPointSizeF(11.5 * 0.75);
  label.setWeight(QFont::Bold);
  label.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
  return label;
}

QFont figureFont(const QFont& base) {
  QFont figure = base;
  figure.setPointSizeF(13 * 0.75);
  figure.setWeight(QFont::Bold);
  return figure;
}

QColor labelInk(const ui::ColorRoles& colors) {
  return ui::withAlpha(colors.onSurface, 0.5 * colors.onSurface.alphaF());
}

QColor figureInk(const ui::ColorRoles& colors) {
  return ui::withAlpha(colors.onSurface, 0.85 * colors.onSurface.alphaF());
}

QColor ruleInk(const ui::ColorRoles& colors) {
  return ui::withAlpha(colors.onSurface, 0.14 * colors.onSurface.alphaF());
}

void paintSortArrow(QPainter& p, double left, double height, bool ascending, const QColor& primary) {
  icons::paint(p, ascending ? icons::arrowUp : icons::arrowDown,
               QRectF(left, (height - kSortArrow) / 2, kSortArrow, kSortArrow), primary);
}

void paintMediaHead(QPainter& p, const QRectF& cell, const QColor& ink, std::optional<bool> sortAscending,
                    const QColor& primary) {
  const double arrowW = sortAscending ? kSortArrow : 0;
  const double left = cell.left() + (cell.width() - kMediaIcon - arrowW) / 2;
  icons::paint(p, icons::attach,
               QRectF(left, cell.top() + (cell.height() - kMediaIcon) / 2, kMediaIcon, kMediaIcon), ink);
  if (sortAscending) paintSortArrow(p, left + kMediaIcon, cell.height(), *sortAscending, primary);
}

}  // namespace task_header

TaskHeaderBand::TaskHeaderBand(Config config, QWidget* parent)
    : ui::View(parent), config_(std::move(config)) {
  syncHandles();
  look_ = look();
}

void TaskHeaderBand::setConfig(Config config) {
  config_ = std::move(config);
  syncHandles();
  refresh();
}

void TaskHeaderBand::refresh() {
  QList<QStringList> now = look();
  if (now == look_) return;
  const QList<QStringList> was = std::exchange(look_, now);
  // When only some totals changed, only their cells are painted again.
  constexpr qsizetype kKept = 4;  // key, label, type, width
  const bool sameColumns =
      was.size() == now.size() && !was.isEmpty() && was[0] == now[0] &&
      std::ranges::equal(was.mid(1), now.mid(1), [](const QStringList& a, const QStringList& b) {
        return a.mid(0, kKept) == b.mid(0, kKept);
      });
  if (!sameColumns) {
    update();
    return;
  }
  double x = task_table::kCheckColumn;
  for (qsizetype i = 0; i < config_.columns.size(); ++i) {
    const double w = config_.width(config_.columns[i].key);
    if (was[i + 1] != now[i + 1]) update(QRectF(x, 0, w, height()).toAlignedRect());
    x += w;
  }
}

QList<QStringList> TaskHeaderBand::look() const {
  QList<QStringList> out{{QString::number(config_.lineSpacing),
                          config_.scheduleShown ? QStringLiteral("s") : QString(),
                          config_.sort ? config_.sort->key + (config_.sort->asc ? u'+' : u'-') : QString()}};
  for (const ColDef& col : config_.columns) {
    QStringList cell{col.key, col.label, col.type, QString::number(config_.width(col.key))};
    if (col.type == u"number") cell << amountTexts(col.key).mid(1);
    out.push_back(cell);
  }
  return out;
}

void TaskHeaderBand::syncHandles() {
  // Handles are kept by column, so a click's time survives the rebuilds between two clicks.
  QHash<QString, ColResizeHandle*> kept;
  for (const ColDef& col : config_.columns) {
    if (isMedia(col)) continue;
    const QString key = col.key;
    ColResizeHandle::Callbacks callbacks;
    callbacks.onResize = [this, key](double travel) {
      if (config_.onResize) config_.onResize(key, travel);
    };
    callbacks.onSave = [this] {
      if (config_.onSaveWidths) config_.onSaveWidths();
    };
    callbacks.onDoubleClick = [this, key] {
      if (config_.onResetWidth) config_.onResetWidth(key);
    };
    ColResizeHandle* handle = handles_.take(key);
    if (handle) {
      handle->setCallbacks(std::move(callbacks));
    } else {
      handle = new ColResizeHandle(std::move(callbacks), this);
      handle->show();
    }
    kept.insert(key, handle);
  }
  for (ColResizeHandle* gone : std::as_const(handles_)) {
    gone->hide();
    gone->deleteLater();
  }
  handles_ = kept;
  requestLayout();
}

void TaskHeaderBand::layoutChildren() {
  double x = task_table::kCheckColumn;
  for (const ColDef& col : config_.columns) {
    x += config_.width(col.key);
    if (ColResizeHandle* handle = handles_.value(col.key))
      handle->setGeometry(
          QRectF(x - ColResizeHandle::kWidth / 2, 0, ColResizeHandle::kWidth, height()).toRect());
  }
}

QSize TaskHeaderBand::sizeHint() const {
  double w = task_table::kCheckColumn + task_table::kTrailing;
  for (const ColDef& col : config_.columns) w += config_.width(col.key);
  return {int(std::ceil(w)), int(std::ceil(task_header::bandHeight(config_.lineSpacing, font())))};
}

void TaskHeaderBand::paintEvent(QPaintEvent* event) {
  const auto& colors = ui::Theme::of(this).colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor label = task_header::labelInk(colors);
  p.setFont(task_header::labelFont(font()));
  const double h = height();
  // The tick over the check column.
  QPainterPath tick;
  const QPointF c(26, h / 2);
  tick.moveTo(c + QPointF(-4.6, 0));
  tick.lineTo(c + QPointF(-1.3, 3.1));
  tick.lineTo(c + QPointF(4.6, -3.1));
  p.setPen(QPen(label, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(tick);
  double x = task_table::kCheckColumn;
  const QRect painted = event->rect();
  for (const ColDef& col : config_.columns) {
    const double w = config_.width(col.key);
    if (!QRectF(x - 1, 0, w + 2, h).intersects(painted)) {
      x += w;
      continue;
    }
    const bool sorted = config_.sort && config_.sort->key == col.key;
    if (col.type == u"number") {
      paintAmountCell(p, col, QRectF(x, 0, w, h), label, sorted);
      x += w;
      continue;
    }
    if (isMedia(col)) {
      // The attach icon stands for the label, which is its tooltip; a plain bar stands for the handle.
      task_header::paintMediaHead(p, QRectF(x, 0, w, h), label,
                                  sorted ? std::optional<bool>(config_.sort->asc) : std::nullopt,
                                  colors.primary);
      x += w;
      p.setPen(Qt::NoPen);
      p.setBrush(ui::withAlpha(colors.onSurface, 0.22 * colors.onSurface.alphaF()));
      p.drawRoundedRect(QRectF(x - 1, (h - 12) / 2, 2, 12), 1, 1);
      continue;
    }
    const bool dimmed = !config_.scheduleShown && (col.key == u"reminder" || col.key == u"repeat");
    const double room = std::max(0.0, w - 19 - (sorted ? task_header::kSortArrow : 0));
    const QString text = p.fontMetrics().elidedText(col.label.toUpper(), Qt::ElideRight, int(room));
    const double textW = std::min(room, QFontMetricsF(p.font()).horizontalAdvance(text));
    p.setPen(dimmed ? ui::withAlpha(label, 0.45 * label.alphaF()) : label);
    p.drawText(QRectF(x + 11, 0, textW + 1, h), Qt::AlignLeft | Qt::AlignVCenter, text);
    if (sorted) task_header::paintSortArrow(p, x + 11 + textW, h, config_.sort->asc, colors.primary);
    x += w;
  }
  p.fillRect(QRectF(0, h - 1, width(), 1), task_header::ruleInk(colors));
}

QString TaskHeaderBand::toolTipAt(QPointF at) const {
  return task_header::mediaLabelAt(config_.columns, config_.width, at.x());
}

bool TaskHeaderBand::event(QEvent* event) {
  return task_header::toolTipEvent(this, event, [this](QPointF at) { return toolTipAt(at); }) ||
         ui::View::event(event);
}

QString TaskHeaderBand::fittedTotal(const QStringList& texts, const QFont& figure, double cellWidth,
                                    bool sorted) {
  const QFontMetricsF fm(figure);
  const double symbolW = texts[1].isEmpty() ? 0 : fm.horizontalAdvance(texts[1]) + 4;
  const double limit = std::max(0.0, cellWidth - 16 - (sorted ? 14 : 0) - symbolW - 1);
  return QFontMetrics(figure).elidedText(texts[2], Qt::ElideRight, int(limit));
}

QString TaskHeaderBand::shownAmountTotal(const QString& key) const {
  const QStringList texts = amountTexts(key);
  if (texts.isEmpty()) return {};
  const bool sorted = config_.sort && config_.sort->key == key;
  return fittedTotal(texts, task_header::figureFont(font()), config_.width(key), sorted);
}

QStringList TaskHeaderBand::amountTexts(const QString& key) const {
  for (const ColDef& col : config_.columns) {
    if (col.key != key) continue;
    return {col.label.toUpper(), config_.symbolOf ? config_.symbolOf(key) : QString(),
            config_.totalOf ? config_.totalOf(key) : QString()};
  }
  return {};
}

void TaskHeaderBand::paintAmountCell(QPainter& p, const ColDef& col, const QRectF& cell, const QColor& label,
                                     bool sorted) const {
  const ui::ColorRoles& colors = ui::Theme::of(this).colors;
  const QStringList texts = amountTexts(col.key);
  const QFont labelFont = p.font();
  const QFont figure = task_header::figureFont(font());
  const QFontMetricsF fm(figure);
  double left = cell.left() + 8;
  double right = cell.right() - 8;
  if (sorted) {
    task_header::paintSortArrow(p, left + 2, cell.height(), config_.sort->asc, colors.primary);
    left += 2 + task_header::kSortArrow;
  }
  p.setFont(figure);
  p.setPen(task_header::figureInk(colors));
  const QString total = fittedTotal(texts, figure, cell.width(), sorted);
  const double totalW = fm.horizontalAdvance(total);
  p.drawText(QRectF(right - totalW, 0, totalW + 1, cell.height()), Qt::AlignRight | Qt::AlignVCenter, total);
  right -= totalW + 4;
  if (!texts[1].isEmpty()) {
    const double w = fm.horizontalAdvance(texts[1]);
    p.drawText(QRectF(right - w, 0, w + 1, cell.height()), Qt::AlignLeft | Qt::AlignVCenter, texts[1]);
    right -= w + 4;
  }
  p.setFont(labelFont);
  p.setPen(label);
  if (!texts[0].isEmpty() && right > left)
    p.drawText(QRectF(left, 0, right - left, cell.height()), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(texts[0], Qt::ElideRight, int(right - left)));
}

void TaskHeaderBand::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TaskHeaderBand::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !config_.onSort) return;
  if (const auto key = task_header::columnAt(config_.columns, config_.width, event->position().x()))
    config_.onSort(*key);
}
