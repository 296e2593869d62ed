#pragma once
// What the dialogs of a cell's field editors start with, and the dialogs themselves as the screen shows
// them: each gives nothing when cancelled, and any may be left empty.
#include <QCoro/QCoroTask>
#include <QtCore/QDate>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTime>
#include <QtGui/QRgb>
#include <functional>
#include <optional>

// The format of an accounting column.
struct AmountSpec {
  QString name;
  QString symbol;
  int decimals = 2;  // 0..4, or -1 for as typed
  bool operator==(const AmountSpec&) const = default;
};

// Lower-cased column keys and labels to whether that column is shown.
using ColumnNames = QHash<QString, bool>;

// What the accounting column dialog starts with.
struct AmountColumnAsk {
  bool isNew = true;
  AmountSpec spec;
  ColumnNames existing;
};

// What the amount entry dialog starts with.
struct AmountEntryAsk {
  AmountSpec format;
  QString text;
  std::optional<double> base;  // none: the typed value does not enter the total
  double total = 0;
  std::function<QCoro::Task<std::optional<AmountSpec>>()> onFormat;
};

// What the number dialog starts with.
struct NumberAsk {
  QString value;
  QString title;
  QString hint;
};

// One value of a choice field.
struct ChoiceTileSpec {
  QString value;
  QString label;
  QString longName;  // effort only
  QRgb color = 0;    // 0: the theme's primary colour
};
// What the choice menu of a status or effort cell shows.
struct ChoiceAsk {
  QString key;
  QString title;
  QString description;
  QList<ChoiceTileSpec> options;  // without the empty value
  QString current;
  int perRow = 2;
};

struct FieldDialogs {
  std::function<QCoro::Task<std::optional<AmountSpec>>(AmountColumnAsk ask)> askAmountColumn;
  std::function<QCoro::Task<std::optional<QString>>(AmountEntryAsk ask)> askAmountEntry;
  std::function<QCoro::Task<std::optional<QString>>(NumberAsk ask)> askNumber;
  // The choice menu; the chosen value ("" clears) or none.
  std::function<QCoro::Task<std::optional<QString>>(ChoiceAsk ask)> askChoice;
  // The location picker: a location, "" to clear, or none.
  std::function<QCoro::Task<std::optional<QString>>(QString current, QStringList suggestions)> askLocation;
  // The date picker between first and last, then the time picker; none when cancelled.
  std::function<QCoro::Task<std::optional<QDate>>(QDate initial, QDate first, QDate last)> askDate;
  std::function<QCoro::Task<std::optional<QTime>>(QTime initial)> askTime;
  // The one-field prompt with the confirm button "Save"; the text or none.
  std::function<QCoro::Task<std::optional<QString>>(QString initial, QString title)> askText;
  // A calendar sync pass with this list first, then the calendar's issues; not waited for.
  std::function<void()> syncCalendar;
};
