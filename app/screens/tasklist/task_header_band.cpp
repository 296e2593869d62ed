/*
 * Paints the column headers directly and keeps only the resize handles as child widgets. Hit
 * testing, handle layout and painting each walk the columns from kCheckColumn, adding up
 * config_.width, so they agree only while they use the same order and widths. A new config renews
 * the handles, then refresh() compares the texts from look() with the last ones and repaints what
 * differs. Whatever a paint takes from the config must therefore appear in look(), or its change
 * stays unpainted. Clicks and drags leave through the config's callbacks, and a new sort shows
 * once it comes back in the config.
 */
#include "screens/tasklist/task_header_band.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>

#include "screens/tasklist/col_resize_handle.h"
#include "screens/tasklist/task_row_view.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace task_header {

// The padding is the same above and below the text: a line spacing of 8 gives 8 / 2 + 4 = 8 px on
// each side, 16 px in all.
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
    // The span includes its left edge but not its right, so a point on the border of two columns
    // belongs to the right one.
    if (x >= left && x < right) return col.key;
    left = right;
  }
  return std::nullopt;
}

}  // namespace task_header

TaskHeaderBand::TaskHeaderBand(Config config, QWidget* parent)
    : ui::View(parent), config_(std::move(config)) {
  syncHandles();
  // Remembered from the start, so a refresh() with nothing changed does not repaint.
  look_ = look();
}

void TaskHeaderBand::setConfig(Config config) {
  config_ = std::move(config);
  // Shaped texts of columns that went are dropped; the remaining columns keep theirs.
  std::erase_if(lines_, [this](const auto& kept) {
    return std::ranges::none_of(config_.columns, [&](const ColDef& col) { return col.key == kept.first; });
  });
  syncHandles();
  refresh();
}

void TaskHeaderBand::refresh() {
  QList<QStringList> now = look();
  if (now == look_) return;
  const QList<QStringList> was = std::exchange(look_, now);
  // When only some totals changed, only their cells are painted again.
  constexpr qsizetype kKept = 4;  // key, label, type, width
  // True when the shared entry and the first four texts of each column match, which leaves only
  // symbols and totals to differ. A changed sort, spacing or width repaints the whole band.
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
    // Entry 0 is the shared one, so column i is at i + 1. The rectangle is widened to whole
    // pixels: a cell from 40.4 to 140.6 repaints 40 to 141.
    if (was[i + 1] != now[i + 1]) update(QRectF(x, 0, w, height()).toAlignedRect());
    x += w;
  }
}

// The first entry holds line spacing, schedule flag and sort, such as "title+" for ascending by
// title. A number column adds its symbol and total to the four common texts; mid(1) leaves out the
// label, which is already there.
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
    // The callbacks capture the key by value and read config_ when they run, so a handle works
    // with the config of that moment.
    callbacks.onResize = [this, key](double travel) {
      if (config_.onResize) config_.onResize(key, travel);
    };
    callbacks.onSave = [this] {
      if (config_.onSaveWidths) config_.onSaveWidths();
    };
    callbacks.onDoubleClick = [this, key] {
      if (config_.onResetWidth) config_.onResetWidth(key);
    };
    // take() removes the reused handle from handles_, so what remains there after the loop belongs
    // to columns that went or no longer have a handle.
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
    // Hidden at once because deleteLater() only deletes once control returns to the event loop.
    // That delay also keeps a handle alive if one of its own callbacks led here.
    gone->hide();
    gone->deleteLater();
  }
  handles_ = kept;
  requestLayout();
}

// A media column has no handle but still moves x on, which keeps the later handles on their edges.
// Each handle is centred on the border, half over either column.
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
  // Rounded up so that fractional widths and heights are not cut off.
  return {int(std::ceil(w)), int(std::ceil(task_header::bandHeight(config_.lineSpacing, font())))};
}

void TaskHeaderBand::paintEvent(QPaintEvent* event) {
  const auto& colors = ui::Theme::of(this).colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor label = colors.onSurfaceVariant;
  p.setFont(labelFont());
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
    // Cells outside the painted area are skipped, but x still moves on. The extra pixel on each
    // side covers a media column's separator, which reaches 1 px over its right edge.
    if (!QRectF(x - 1, 0, w + 2, h).intersects(painted)) {
      x += w;
      continue;
    }
    QString text = col.label.toUpper();
    const bool sorted = config_.sort && config_.sort->key == col.key;
    if (sorted) text += config_.sort->asc ? QStringLiteral(" ↑") : QStringLiteral(" ↓");
    // A number column builds its own texts, with the arrow at the left instead of after the label.
    if (col.type == u"number") {
      paintAmountCell(p, col, QRectF(x, 0, w, h), label, sorted);
      x += w;
      continue;
    }
    if (isMedia(col)) {
      // The attach icon stands for the label, which is its tooltip; a plain bar stands for the handle.
      const QString arrow =
          sorted ? (config_.sort->asc ? QStringLiteral(" ↑") : QStringLiteral(" ↓")) : QString();
      const double arrowW = p.fontMetrics().horizontalAdvance(arrow);
      // Icon and arrow are centred as one group: a 40 px column with a 9 px arrow leaves (40 - 15
      // - 9) / 2 = 8 px before the icon.
      const double left = x + (w - 15 - arrowW) / 2;
      icons::paint(p, icons::attach, QRectF(left, (h - 15) / 2, 15, 15), label);
      p.setPen(label);
      if (sorted) p.drawText(QRectF(left + 15, 0, arrowW + 1, h), Qt::AlignLeft | Qt::AlignVCenter, arrow);
      x += w;
      p.setPen(Qt::NoPen);
      p.setBrush(ui::withAlpha(colors.onSurface, 0.22));
      p.drawRoundedRect(QRectF(x - 1, (h - 12) / 2, 2, 12), 1, 1);
      continue;
    }
    const bool dimmed = !config_.scheduleShown && (col.key == u"reminder" || col.key == u"repeat");
    // 11 px are left free before the text and 8 after it, so a 100 px column gives it 81. The
    // lower bound keeps a very narrow column from getting a negative width.
    const QRectF box(x + 11, 0, std::max(0.0, w - 19), h);
    // Dimming scales the label colour's own alpha instead of replacing it.
    p.setPen(dimmed ? ui::withAlpha(label, 0.45 * label.alphaF()) : label);
    ui::TextLine& line = lines_[col.key].label;
    line.set(text, p.font(), int(box.width()));
    line.draw(p, box, Qt::AlignLeft | Qt::AlignVCenter);
    x += w;
  }
  QColor rule = colors.onSurface;
  rule.setAlphaF(0.08f);
  p.fillRect(QRectF(0, h - 1, width(), 1), rule);
}

QString TaskHeaderBand::toolTipAt(QPointF at) const {
  const std::optional<QString> key = task_header::columnAt(config_.columns, config_.width, at.x());
  if (!key) return {};
  for (const ColDef& col : config_.columns)
    if (col.key == *key && isMedia(col)) return col.label;
  return {};
}

bool TaskHeaderBand::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = toolTipAt(help->pos());
    // Moving from a media column to another one takes the old tooltip away.
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), tip, this);
    return true;
  }
  return ui::View::event(event);
}

QFont TaskHeaderBand::labelFont() const {
  QFont label = font();
  label.setPixelSize(11);
  label.setWeight(QFont::DemiBold);
  label.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  return label;
}

QFont TaskHeaderBand::figureFont(const QFont& labelFont) {
  QFont figure = labelFont;
  figure.setPixelSize(13);
  figure.setWeight(QFont::Bold);
  // The copy carries the label font's spacing of 0.6, which is reset for figures.
  figure.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  return figure;
}

// Takes off the 8 px margins, the arrow's 14 px, the symbol with its 4 px gap and 1 px to spare. A
// sorted 120 px cell with a 10 px symbol leaves 120 - 16 - 14 - 14 - 1 = 75. It reads texts[1], so
// the list must not be empty.
int TaskHeaderBand::totalRoom(const QStringList& texts, const QFont& figure, double cellWidth, bool sorted) {
  const QFontMetricsF fm(figure);
  const double symbolW = texts[1].isEmpty() ? 0 : fm.horizontalAdvance(texts[1]) + 4;
  return int(std::max(0.0, cellWidth - 16 - (sorted ? 14 : 0) - symbolW - 1));
}

// Uses the same room as paintAmountCell, so the reported text follows the painted one.
QString TaskHeaderBand::fittedTotal(const QStringList& texts, const QFont& figure, double cellWidth,
                                    bool sorted) {
  return QFontMetrics(figure).elidedText(texts[2], Qt::ElideRight,
                                         totalRoom(texts, figure, cellWidth, sorted));
}

QString TaskHeaderBand::shownAmountTotal(const QString& key) const {
  const QStringList texts = amountTexts(key);
  if (texts.isEmpty()) return {};
  const bool sorted = config_.sort && config_.sort->key == key;
  return fittedTotal(texts, figureFont(labelFont()), config_.width(key), sorted);
}

// Returns either three texts, blank where a callback is not set, or none for an unknown key.
// Callers index into the list, so a key that may be unknown needs the empty check first.
QStringList TaskHeaderBand::amountTexts(const QString& key) const {
  for (const ColDef& col : config_.columns) {
    if (col.key != key) continue;
    return {col.label.toUpper(), config_.symbolOf ? config_.symbolOf(key) : QString(),
            config_.totalOf ? config_.totalOf(key) : QString()};
  }
  return {};
}

// Arrow and figures are placed first, and the label gets what is left between them. In a sorted
// 120 px cell starting at 0, left becomes 24; a 50 px total and a 10 px symbol move right from 112
// to 58 and then 44, so the label has 20 px.
void TaskHeaderBand::paintAmountCell(QPainter& p, const ColDef& col, const QRectF& cell, const QColor& label,
                                     bool sorted) {
  const QStringList texts = amountTexts(col.key);
  const QFont labelFont = p.font();
  const QFont figure = figureFont(labelFont);
  const QColor ink = ui::atOpacity(ui::Theme::of(this).colors.onSurface, 0.85);
  CellLines& lines = lines_[col.key];
  double left = cell.left() + 8;
  double right = cell.right() - 8;
  if (sorted) {
    p.setPen(ui::Theme::of(this).colors.primary);
    lines.arrow.set(config_.sort->asc ? QStringLiteral("↑") : QStringLiteral("↓"), labelFont);
    lines.arrow.draw(p, QRectF(left, 0, 14, cell.height()), Qt::AlignLeft | Qt::AlignVCenter);
    left += 16;
  }
  p.setFont(figure);
  p.setPen(ink);
  lines.symbol.set(texts[1], figure);
  lines.total.set(texts[2], figure, totalRoom(texts, figure, cell.width(), sorted));
  const double totalW = lines.total.width();
  lines.total.draw(p, QRectF(right - totalW, 0, totalW + 1, cell.height()),
                   Qt::AlignRight | Qt::AlignVCenter);
  right -= totalW + 4;
  if (!texts[1].isEmpty()) {
    const double w = lines.symbol.width();
    lines.symbol.draw(p, QRectF(right - w, 0, w + 1, cell.height()), Qt::AlignLeft | Qt::AlignVCenter);
    right -= w + 4;
  }
  // The painter is shared with the columns that follow, which expect the label font.
  p.setFont(labelFont);
  p.setPen(label);
  // A cell filled by its figures shows no label.
  if (!texts[0].isEmpty() && right > left) {
    lines.label.set(texts[0], p.font(), int(right - left));
    lines.label.draw(p, QRectF(left, 0, right - left, cell.height()), Qt::AlignLeft | Qt::AlignVCenter);
  }
}

// QWidget ignores a press by default, which would pass it to the parent, and the release with it.
void TaskHeaderBand::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TaskHeaderBand::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !config_.onSort) return;
  // The column under the pointer at the release counts; over the check column or past the last one
  // nothing is sorted.
  if (const auto key = task_header::columnAt(config_.columns, config_.width, event->position().x()))
    config_.onSort(*key);
}
