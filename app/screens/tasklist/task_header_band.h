#pragma once
// The header band above the rows: a tick over the check column and each
// shown column's label in capitals, with the sort arrow on the sorted
// column. A click on a label cycles that column's sort: ascending,
// descending, none. Every column but a media one has a resize handle on its
// right edge; a media column shows a plain separator there.
#include <QHash>
#include <QList>
#include <functional>

#include "screens/tasklist/model/column_def.h"
#include "tasks/task_media.h"
#include "ui/theme.h"
#include "ui/view.h"

class QPainter;

namespace task_header {

// The band's height for the row line spacing, with the text "0" at 15 px.
double bandHeight(double lineSpacing, const QFont& font);
// The column whose span holds x (measured from the band's left edge); none in the check column or past the
// last.
std::optional<QString> columnAt(const QList<ColDef>& columns,
                                const std::function<double(const QString&)>& width, double x);
// The label of the media column whose span holds x: a media head shows its icon, and its label as a tooltip.
QString mediaLabelAt(const QList<ColDef>& columns, const std::function<double(const QString&)>& width,
                     double x);
// A band's tooltip event: shows the tip given for its point, or hides the one shown; false for other events.
bool toolTipEvent(QWidget* band, QEvent* event, const std::function<QString(QPointF)>& tipAt);

// The labels' style, 11.5 px bold spaced 0.9 (labels are shown in capitals), and that of totals and
// currency or unit symbols, 13 px bold.
QFont labelFont(const QFont& base);
QFont figureFont(const QFont& base);
// Labels in onSurface at half its alpha; totals and symbols at 85 %; the rule under a band at 14 %.
QColor labelInk(const ui::ColorRoles& colors);
QColor figureInk(const ui::ColorRoles& colors);
QColor ruleInk(const ui::ColorRoles& colors);
constexpr double kSortArrow = 12;
constexpr double kMediaIcon = 15;
// The sort arrow in primary, up while the sort ascends, kSortArrow square from left, centred in the height.
void paintSortArrow(QPainter& p, double left, double height, bool ascending, const QColor& primary);
// A media column's attach icon, with the sort arrow after it when sorted, centred in the cell.
void paintMediaHead(QPainter& p, const QRectF& cell, const QColor& ink, std::optional<bool> sortAscending,
                    const QColor& primary);

}  // namespace task_header

class ColResizeHandle;

class TaskHeaderBand : public ui::View {
 public:
  struct Config {
    QList<ColDef> columns{};
    std::function<double(const QString&)> width{};
    std::optional<ColumnSort> sort{};
    double lineSpacing = 8;
    std::function<void(const QString& key)> onSort{};
    std::function<void(const QString& key, double travel)> onResize{};
    std::function<void()> onSaveWidths{};
    std::function<void(const QString& key)> onResetWidth{};
    // An accounting column's symbol and the formatted total of its open rows, read when painting.
    std::function<QString(const QString& key)> symbolOf{};
    std::function<QString(const QString& key)> totalOf{};
    // Notification and Repeat are dimmed while the Schedule column is hidden.
    bool scheduleShown = true;
  };
  explicit TaskHeaderBand(Config config, QWidget* parent = nullptr);
  // Takes the config; the band is painted again only when what it shows changed.
  void setConfig(Config config);
  // The totals may have changed: the band is painted again when their text did.
  void refresh();
  QSize sizeHint() const override;
  // The resize handle of a column; none for a media column or one not shown.
  ColResizeHandle* handle(const QString& key) const { return handles_.value(key); }
  // What an accounting column's header shows: its label, its symbol and its total, as painted.
  QStringList amountTexts(const QString& key) const;
  // The total as the column's width lets it be painted, cut short with "…" when it does not fit.
  QString shownAmountTotal(const QString& key) const;
  // The tooltip at a point of the band: a media column's label, which its icon stands for; else none.
  QString toolTipAt(QPointF at) const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  static bool isMedia(const ColDef& col) { return task_media::isMediaType(col.type); }
  void syncHandles();
  void paintAmountCell(QPainter& p, const ColDef& col, const QRectF& cell, const QColor& label,
                       bool sorted) const;
  // The total cut to the room the cell leaves it beside its symbol and sort arrow.
  static QString fittedTotal(const QStringList& texts, const QFont& figure, double cellWidth, bool sorted);
  // What a paint reads from the config, as texts to compare: first what all columns share, then each
  // column's own.
  QList<QStringList> look() const;

  Config config_;
  QList<QStringList> look_;  // as last painted or asked to be
  QHash<QString, ColResizeHandle*> handles_;
};
