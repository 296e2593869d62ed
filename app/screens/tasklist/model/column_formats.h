#pragma once
// The types of a task list's own columns and the formats of its accounting columns, as the list's
// settings hold them ("colTypes", "colSymbols", "colDecimals"), and what they make of a column key.
#include <QtCore/QHash>
#include <QtCore/QString>

#include "base/stored_json.h"

class ColumnFormats {
 public:
  // Takes the formats the settings hold in place of the ones held.
  void read(const stored_json::Object& settings);

  // "text" for a column without a type of its own.
  QString typeOf(const QString& key) const;
  bool isNumber(const QString& key) const { return typeOf(key) == u"number"; }
  bool isCount(const QString& key) const { return typeOf(key) == u"count"; }
  bool isMedia(const QString& key) const;
  // A column typed in as text: no built-in column of choices, dates, schedule parts or places.
  bool isText(const QString& key) const;
  static bool isDate(const QString& key) { return key == u"deadline" || key == u"completed_date"; }
  QString symbolOf(const QString& key) const { return symbols_.value(key); }
  // 0..6, or -1 for as typed; 2 when the column has none.
  int decimalsOf(const QString& key) const { return decimals_.value(key, 2); }
  // An amount of the column in its decimals, after its symbol.
  QString amountText(const QString& key, double amount) const;

  // "text" takes the column's own type away.
  void setType(const QString& key, const QString& type);
  void setDecimals(const QString& key, int decimals) { decimals_.insert(key, decimals); }
  // An empty symbol takes the column's symbol away.
  void setAmountFormat(const QString& key, const QString& symbol, int decimals);

  const QHash<QString, QString>& types() const { return types_; }
  const QHash<QString, QString>& symbols() const { return symbols_; }
  const QHash<QString, int>& decimals() const { return decimals_; }

 private:
  QHash<QString, QString> types_;
  QHash<QString, QString> symbols_;
  QHash<QString, int> decimals_;
};
