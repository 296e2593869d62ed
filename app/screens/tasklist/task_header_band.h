#pragma once
// The header band above the rows: a tick over the check column and each
// shown column's label in capitals, with the sort arrow on the sorted
// column. A click on a label cycles that column's sort: ascending,
// descending, none. Every column but a media one has a resize handle on its
// right edge; a media column shows a plain separator there.
#include <QHash>
#include <QList>
#include <functional>
#include <map>

#include "screens/tasklist/model/column_def.h"
#include "tasks/task_media.h"
#include "ui/text_line.h"
#include "ui/view.h"

namespace task_header {

// The band's height for the row line spacing, with the text "0" at 15 px.
double bandHeight(double lineSpacing, const QFont& font);
// The column whose span holds x (measured from the band's left edge); none in the check column or past the
// last.
std::optional<QString> columnAt(const QList<ColDef>& columns,
                                const std::function<double(const QString&)>& width, double x);

}  // namespace task_header

class ColResizeHandle;
class QPainter;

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
  void paintAmountCell(QPainter& p, const ColDef& col, const QRectF& cell, const QColor& label, bool sorted);
  // The labels' font, 11 px semi-bold, and the totals' and symbols' font, 13 px bold.
  QFont labelFont() const;
  static QFont figureFont(const QFont& labelFont);
  // The room the cell leaves its total beside its symbol and sort arrow, and the total cut to it.
  static int totalRoom(const QStringList& texts, const QFont& figure, double cellWidth, bool sorted);
  static QString fittedTotal(const QStringList& texts, const QFont& figure, double cellWidth, bool sorted);
  // What a paint reads from the config, as texts to compare: first what all columns share, then each
  // column's own.
  QList<QStringList> look() const;

  Config config_;
  QList<QStringList> look_;  // as last painted or asked to be
  QHash<QString, ColResizeHandle*> handles_;
  // Each column's texts as last shaped: its label, and an amount column's sort arrow, symbol and total.
  struct CellLines {
    ui::TextLine label, arrow, symbol, total;
  };
  std::map<QString, CellLines> lines_;
};
