#pragma once
// What the columns panel and the column dialogs show, without widgets: the
// kind icon and caption of a column, the panel's add tiles, the name checks
// of the text, count and accounting dialogs, and the accounting dialog's
// symbol tables, browser rows and decimal segments.
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "screens/tasklist/model/column_def.h"
#include "screens/tasklist/model/field_asks.h"

namespace column_dialogs {

// ---- the columns panel ----

// The Material icon name of a column, by key first, then by type.
QString colKindIcon(const QString& key, const QString& type);
// The glyph of an icon name in the program's icon font (icons::font).
QString kindGlyph(const QString& iconName);
// The line under a column's name in the panel.
QString caption(const ColDef& col, const QString& symbol, int decimals);

struct AddTile {
  enum class Kind { BuiltIn, Create, Hidden };
  Kind kind = Kind::BuiltIn;
  QString key;  // the column key, or the kind made by a Create tile
  QString label;
  QString tooltip;
  QString icon;
  bool muted = false;  // a reminder or repeat tile while the Schedule column is hidden
};
struct AddGroup {
  QString title;
  QString subtitle;
  QList<AddTile> tiles;
};
// The groups under "ADD A COLUMN", in order; a group without tiles is left out.
QList<AddGroup> addGroups(const QList<ColDef>& all, const std::function<QString(const ColDef&)>& displayName);

// ---- the text and count dialog ----

struct NameCheck {
  std::optional<bool> clash;  // true: a shown column has the name; false: a hidden one
  bool allowed = false;
  QString status;  // the line under the field: " " when there is nothing to say
  bool statusIsError = false;
  QString button;  // "Show column" or "Create column"
};
NameCheck checkTextColumnName(const QString& typed, bool isCount, const ColumnNames& existing);

// ---- the accounting dialog ----

struct SymbolDef {
  QString symbol;
  QString label;
  bool unit = false;
};
const QList<SymbolDef>& currencies();
const QList<SymbolDef>& units();
const QStringList& quickSymbols();

// None for an existing column or an empty name; else whether a shown (true) or hidden (false) column has it.
std::optional<bool> amountNameMatch(bool isNew, const QString& typed, const ColumnNames& existing);
QString amountStatus(bool isNew, const QString& typed, const ColumnNames& existing, bool* isError);
QString amountButton(bool isNew, const QString& typed, const ColumnNames& existing);

struct BrowserRow {
  enum class Kind { Heading, Custom, Symbol, Empty };
  Kind kind = Kind::Symbol;
  QString symbol;
  QString label;
};
// The browser's list for a search text: the custom row, the matching currencies and units under their
// headings, or "No matches.".
QList<BrowserRow> browserRows(const QString& search);
// The custom symbol offered for a search text, if any.
std::optional<QString> customSymbol(const QString& search);

// The decimals offered, in order, with their labels and tooltips.
const QList<int>& decimalChoices();
QString decimalsLabel(int decimals);
QString decimalsTooltip(int decimals);

}  // namespace column_dialogs
