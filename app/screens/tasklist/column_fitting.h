#pragma once
// Column fitting: every column whose width the user has not set is as wide as its widest content among
// the measured rows (its header label, its cell texts), within its kind's cap; and the width of the
// completion dates. Texts are measured in the table's font, in one of its measuring styles, through a
// cache that a change of the font or of the clock preference empties.
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <array>
#include <map>
#include <optional>

#include "screens/tasklist/model/column_def.h"
#include "screens/tasklist/model/column_formats.h"
#include "screens/tasklist/model/task_amounts.h"
#include "screens/tasklist/number_widths.h"
#include "tasks/task_sort.h"

class ColumnFitting {
 public:
  // The narrowest and widest a column may be, fitted or sized by the user.
  static constexpr double kMinWidth = 50;
  static constexpr double kWideCap = 2000;

  // What a fitting reads of the list besides its rows.
  struct Inputs {
    std::optional<QString> sortedKey;  // the column sorted by: its header shows the arrow
    bool viewOnly = false;
    bool keepFitted = false;  // a fitted column keeps its width, as while a row is edited
    bool listSyncs = false;   // the list's tasks mirror to the calendar unless they say otherwise
    // The amounts of the list's accounting columns; their headers show the totals they must fit.
    const TaskAmounts* amounts = nullptr;
    bool anyCompleted = false;  // the completed header shows the completed totals
    bool wholeList = false;     // the rows measured are every row of the list, each once
  };

  ColumnFitting(const ColumnFormats& formats, const LiveCellTexts& cells)
      : formats_(formats), cells_(cells) {}

  // Fits the shown columns that the user has not sized, when a fitting is due or the font changed.
  void fit(const QFont& base, const QList<ColDef>& shown, const QList<TaskRow>& rows, const Inputs& inputs);
  // The next fit measures again.
  void refit() { needsFit_ = true; }
  // The column is measured again at the next fit.
  void forget(const QString& key);
  // The width of the text on one line in measuring style 0..6.
  double textWidth(const QString& text, int style);
  // The shown width: 38 for media, else the user's width, the fitted one or the stored one.
  double width(const ColDef& col) const;
  // The fitted width of the column; `fallback` when it has none.
  double fittedOr(const QString& key, double fallback) const { return widths_.value(key, fallback); }
  const QHash<QString, double>& fittedWidths() const { return widths_; }
  // The width of the completion date column.
  double completedWidth(const QFont& base, bool viewOnly);
  // "Tue 22 Dec 10:30 PM", or with the 24-hour preference "Tue 22 Dec 22:30".
  static QString dayAndTime(const QDateTime& time);

 private:
  const QFontMetricsF& metricsFor(int style);
  NumberWidths& numbersFor(int style);
  // An accounting column's need: its header with the symbol and the open total, the completed header's
  // total and each row's amount.
  double amountNeed(const ColDef& col, const QList<TaskRow>& rows, const Inputs& inputs);
  // The widest cell text of these amounts, measuring only those that may be wider than `atLeast`.
  double widestAmount(const QList<std::optional<double>>& amounts, int decimals, double atLeast);
  // The most the amount's text may measure in the cells' style; infinite for an amount not bounded.
  double amountBound(double value, int decimals);

  static constexpr qsizetype kTextWidthCacheMax = 4000;

  const ColumnFormats& formats_;
  const LiveCellTexts& cells_;
  QHash<QString, double> widths_;
  bool needsFit_ = true;
  QString fitKey_;
  QHash<QPair<QString, int>, double> textWidths_;
  QFont font_;
  std::map<int, QFontMetricsF> metrics_;  // by measuring style, for font_
  std::map<int, NumberWidths> numbers_;   // by measuring style, made at its first number
  // The amount bounds of one fitting, by sign and count of whole digits (at most 16); NaN until worked out.
  std::array<std::array<double, 17>, 2> bounds_{};
  double completedWidth_ = 160;
  QString completedKey_;
};
