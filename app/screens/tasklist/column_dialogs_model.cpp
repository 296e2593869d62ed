/*
 * Works out the texts, tiles and rows that the columns panel and its dialogs show, from column
 * definitions and typed text alone. For the panel, colKindIcon picks an icon name that kindGlyph
 * turns into a character, and addGroups builds the tiles for columns that can be added or shown
 * again. For the dialogs, typed names are looked up among the existing ones to choose status line
 * and button, and the symbol tables feed both the browser rows and the custom symbol check.
 * Nothing here changes a column, and the only state kept is constant tables.
 */
#include "screens/tasklist/column_dialogs_model.h"

#include <algorithm>

#include "tasks/task_media.h"
#include "ui/icons.h"

namespace column_dialogs {

namespace {

// Serves two purposes: membership decides the caption, and the order here is the order of the
// tiles in the panel.
const QStringList kScheduleKeys{QStringLiteral("deadline"), QStringLiteral("reminder"),
                                QStringLiteral("repeat")};
// Ordered like the tiles of the Details group. The title and notes keys are needed for caption,
// though title is captioned earlier and notes gets no tile.
const QStringList kDetailKeys{QStringLiteral("title"),    QStringLiteral("notes"),
                              QStringLiteral("location"), QStringLiteral("priority"),
                              QStringLiteral("status"),   QStringLiteral("effort"),
                              QStringLiteral("created")};

QString quoted(const QString& text) { return u'"' + text + u'"'; }

}  // namespace

QString colKindIcon(const QString& key, const QString& type) {
  static const QHash<QString, QString> byKey{
      {"title", "subject"}, {"notes", "title"},    {"deadline", "event"}, {"reminder", "notifications_none"},
      {"repeat", "repeat"}, {"location", "place"}, {"priority", "flag"},  {"status", "donut_large"},
      {"effort", "speed"},  {"created", "history"}};
  // The key wins over the type, so a built-in column keeps its icon whatever its type says. Custom
  // columns fall through to the type checks, and an unknown type ends as short text.
  if (const auto it = byKey.constFind(key); it != byKey.cend()) return *it;
  if (type == u"number") return QStringLiteral("numbers");
  if (type == u"count") return QStringLiteral("onetwothree");
  if (task_media::isMediaType(type)) return QStringLiteral("attach_file");
  return QStringLiteral("short_text");
}

QString kindGlyph(const QString& iconName) {
  static const QHash<QString, char16_t> glyphs{
      {"subject", icons::subject},    {"title", icons::heading},
      {"event", icons::event},        {"notifications_none", icons::bell},
      {"repeat", icons::repeat},      {"place", icons::place},
      {"flag", icons::flag},          {"donut_large", icons::donutLarge},
      {"speed", icons::speed},        {"history", icons::history},
      {"numbers", icons::hash},       {"onetwothree", icons::oneTwoThree},
      {"attach_file", icons::attach}, {"short_text", icons::subheading}};
  // An icon name missing from the table gets the same glyph as "short_text", so the result is
  // never empty for lack of an entry.
  return icons::text(glyphs.value(iconName, icons::subheading));
}

// Keys are tested before types, as in colKindIcon. Symbol and decimals matter for number columns
// alone: "$" with 2 gives "Accounting · $ · 2 decimals", no symbol with -1 gives "Accounting · as
// typed", and 0 reads "0 decimals".
QString caption(const ColDef& col, const QString& symbol, int decimals) {
  if (col.key == u"title") return QStringLiteral("Main column");
  if (kScheduleKeys.contains(col.key)) return QStringLiteral("Dates & reminders");
  if (kDetailKeys.contains(col.key)) return QStringLiteral("Detail");
  if (col.type == u"number") {
    QStringList parts{QStringLiteral("Accounting")};
    if (!symbol.isEmpty()) parts.push_back(symbol);
    if (decimals < 0)
      parts.push_back(QStringLiteral("as typed"));
    else if (decimals == 1)
      parts.push_back(QStringLiteral("1 decimal"));
    else
      parts.push_back(QString::number(decimals) + QStringLiteral(" decimals"));
    return parts.join(QStringLiteral(" · "));
  }
  if (task_media::isMediaType(col.type)) return QStringLiteral("Attachments");
  if (col.type == u"count") return QStringLiteral("Count");
  return QStringLiteral("Text");
}

// Builds the groups in the order dates, create, details, hidden. The create group is always
// present because its text, number and count tiles are unconditional; the others appear only with
// at least one tile. Built-in tiles use the column's own label, hidden custom ones the name from
// displayName, which is called directly and so must be set.
QList<AddGroup> addGroups(const QList<ColDef>& all,
                          const std::function<QString(const ColDef&)>& displayName) {
  // Returns a pointer into the caller's list, valid here because the list is not changed during
  // the call. Null means the list has no such column, which the callers check.
  const auto find = [&](const QString& key) -> const ColDef* {
    const auto it = std::ranges::find(all, key, &ColDef::key);
    return it == all.end() ? nullptr : &*it;
  };
  const ColDef* deadline = find(QStringLiteral("deadline"));
  // A missing deadline column counts as hidden, so the reminder and repeat tiles are muted in both
  // cases.
  const bool scheduleShown = deadline && deadline->shown;
  const auto builtInTile = [&](const ColDef& col) {
    AddTile tile;
    tile.kind = AddTile::Kind::BuiltIn;
    tile.key = col.key;
    tile.label = col.label;
    tile.icon = colKindIcon(col.key, col.type);
    tile.muted = (col.key == u"reminder" || col.key == u"repeat") && !scheduleShown;
    const QString text = builtInDescription(col.key);
    // The reason for muting goes first, then the description, then the plain label when there is
    // no description.
    tile.tooltip = tile.muted       ? QStringLiteral("Needs the Schedule column")
                   : text.isEmpty() ? col.label
                                    : text;
    return tile;
  };
  QList<AddGroup> groups;
  AddGroup dates{QStringLiteral("Dates & reminders"), QStringLiteral("Schedules, alerts and repeats"), {}};
  for (const QString& key : kScheduleKeys) {
    const ColDef* col = find(key);
    if (col && !col->shown) dates.tiles.push_back(builtInTile(*col));
  }
  if (!dates.tiles.isEmpty()) groups.push_back(dates);

  AddGroup create{QStringLiteral("Create new"), QStringLiteral("A column of your own"), {}};
  // The label and tooltip hold characters outside ASCII, such as the ellipsis, and must be read as
  // UTF-8. The kinds are plain ASCII.
  const auto createTile = [&](const char* kind, const char* label, const char* tooltip) {
    AddTile tile;
    tile.kind = AddTile::Kind::Create;
    tile.key = QString::fromLatin1(kind);
    tile.label = QString::fromUtf8(label);
    tile.tooltip = QString::fromUtf8(tooltip);
    // An empty key matches no built-in column, so the kind, passed as the type, picks the icon.
    tile.icon = colKindIcon(QString(), tile.key);
    create.tiles.push_back(tile);
  };
  createTile("text", "Text", "Free-form text: owner, phone, links…");
  createTile("number", "Accounting",
             "Money or units with a running total — cells can do simple math like 10+1");
  createTile("count", "Count", "A plain number per task — no symbol, no total");
  // One media column is enough to drop this tile, even a hidden one; if that one is custom, it is
  // offered in the Hidden group instead.
  if (std::ranges::none_of(all, [](const ColDef& col) { return task_media::isMediaType(col.type); }))
    createTile("files", "Attachments", "Files, photos, PDFs and voice recordings");
  groups.push_back(create);

  AddGroup details{QStringLiteral("Details"), QStringLiteral("More about each task"), {}};
  for (const QString& key : kDetailKeys) {
    const ColDef* col = find(key);
    // The notes column is passed over even when hidden; the key is in the list for its caption.
    if (col && !col->shown && key != u"notes") details.tiles.push_back(builtInTile(*col));
  }
  if (!details.tiles.isEmpty()) groups.push_back(details);

  AddGroup hidden{QStringLiteral("Hidden"), QStringLiteral("Your columns, click to show"), {}};
  for (const ColDef& col : all) {
    // Hidden built-in columns are skipped here, so they do not turn up a second time beside their
    // tiles above.
    if (!col.custom || col.shown) continue;
    AddTile tile;
    tile.kind = AddTile::Kind::Hidden;
    tile.key = col.key;
    tile.label = displayName(col);
    tile.tooltip = QStringLiteral("Show ") + quoted(tile.label) + QStringLiteral(" again");
    tile.icon = colKindIcon(col.key, col.type);
    hidden.tiles.push_back(tile);
  }
  if (!hidden.tiles.isEmpty()) groups.push_back(hidden);
  return groups;
}

// The outcome rests on a three-way clash: true for a shown column, false for a hidden one, none
// for a free name. Names are trimmed and lowered before the lookup, so " Phone " finds "phone",
// and the keys of existing have to be lower case for that to work. The messages quote the name as
// typed, without the outer spaces.
NameCheck checkTextColumnName(const QString& typed, bool isCount, const ColumnNames& existing) {
  NameCheck check;
  const QString name = typed.trimmed();
  if (!name.isEmpty()) {
    if (const auto it = existing.constFind(name.toLower()); it != existing.cend()) check.clash = *it;
  }
  // Only a count column may go without a name. A hidden clash is allowed, since the button then
  // shows that column; comparing with true lets both false and none pass.
  check.allowed = !(name.isEmpty() && !isCount) && check.clash != true;
  if (check.clash == true) {
    check.status = quoted(name) + QStringLiteral(" is already in this list.");
    check.statusIsError = true;
  } else if (check.clash == false) {
    check.status = QStringLiteral("Shows your hidden ") + quoted(name) + QStringLiteral(" column again.");
  } else {
    check.status = QStringLiteral(" ");
  }
  check.button = check.clash == false ? QStringLiteral("Show column") : QStringLiteral("Create column");
  return check;
}

// Built on the first call and shared afterwards, so the returned reference stays valid until the
// program shuts down. Row order is the order in the browser, and the symbols are compared exactly
// by customSymbol.
const QList<SymbolDef>& currencies() {
  static const QList<SymbolDef> table = [] {
    const char* rows[][2] = {{"$", "Dollar (USD, CAD, AUD, HKD, SGD, NZD…)"},
                             {"€", "Euro"},
                             {"£", "Pound sterling"},
                             {"¥", "Japanese yen / Chinese yuan"},
                             {"₹", "Indian rupee"},
                             {"₽", "Russian ruble"},
                             {"₩", "South Korean won"},
                             {"₺", "Turkish lira"},
                             {"₴", "Ukrainian hryvnia"},
                             {"₦", "Nigerian naira"},
                             {"₱", "Philippine peso"},
                             {"₪", "Israeli new shekel"},
                             {"฿", "Thai baht"},
                             {"₫", "Vietnamese dong"},
                             {"₡", "Costa Rican colón"},
                             {"₲", "Paraguayan guaraní"},
                             {"₵", "Ghanaian cedi"},
                             {"₸", "Kazakhstani tenge"},
                             {"₼", "Azerbaijani manat"},
                             {"₾", "Georgian lari"},
                             {"₮", "Mongolian tögrög"},
                             {"₭", "Lao kip"},
                             {"₨", "Rupee (PKR, LKR, NPR)"},
                             {"\xEF\xB7\xBC", "Riyal / rial"},
                             {"د.إ", "UAE dirham"},
                             {"R$", "Brazilian real"},
                             {"R", "South African rand"},
                             {"CHF", "Swiss franc"},
                             {"kr", "Krona / krone (SEK, NOK, DKK)"},
                             {"zł", "Polish złoty"},
                             {"Kč", "Czech koruna"},
                             {"Ft", "Hungarian forint"},
                             {"RM", "Malaysian ringgit"},
                             {"Rp", "Indonesian rupiah"}};
    QList<SymbolDef> out;
    // The last field marks these as currencies; units() sets it to true.
    for (const auto& row : rows) out.push_back({QString::fromUtf8(row[0]), QString::fromUtf8(row[1]), false});
    return out;
  }();
  return table;
}

const QList<SymbolDef>& units() {
  static const QList<SymbolDef> table = [] {
    const char* rows[][2] = {
        {"%", "Percent"},         {"kg", "Kilogram"},     {"g", "Gram"},        {"t", "Tonne"},
        {"lb", "Pound (mass)"},   {"oz", "Ounce"},        {"km", "Kilometre"},  {"m", "Metre"},
        {"cm", "Centimetre"},     {"mm", "Millimetre"},   {"mi", "Mile"},       {"ft", "Foot"},
        {"in", "Inch"},           {"L", "Litre"},         {"mL", "Millilitre"}, {"m²", "Square metre"},
        {"m³", "Cubic metre"},    {"h", "Hour"},          {"min", "Minute"},    {"pcs", "Pieces"},
        {"pt", "Points"},         {"°", "Degree"},        {"°C", "Celsius"},    {"°F", "Fahrenheit"},
        {"kWh", "Kilowatt-hour"}, {"kcal", "Kilocalorie"}};
    QList<SymbolDef> out;
    for (const auto& row : rows) out.push_back({QString::fromUtf8(row[0]), QString::fromUtf8(row[1]), true});
    return out;
  }();
  return table;
}

// Each of these is also listed in currencies() or units(), so customSymbol offers none of them as
// custom.
const QStringList& quickSymbols() {
  static const QStringList symbols{"$", "€", "£", "¥", "₹", "%", "kg", "h"};
  return symbols;
}

// None covers an existing column, a blank name and a free name alike. Callers must compare with
// true or false explicitly, because testing the optional itself would only tell that some column
// has the name.
std::optional<bool> amountNameMatch(bool isNew, const QString& typed, const ColumnNames& existing) {
  const QString name = typed.trimmed();
  if (!isNew || name.isEmpty()) return std::nullopt;
  if (const auto it = existing.constFind(name.toLower()); it != existing.cend()) return *it;
  return std::nullopt;
}

QString amountStatus(bool isNew, const QString& typed, const ColumnNames& existing, bool* isError) {
  const std::optional<bool> match = amountNameMatch(isNew, typed, existing);
  const QString name = typed.trimmed();
  // Written on each call when a pointer is given, so an earlier error does not linger. Null is
  // allowed for callers that need the text alone.
  if (isError) *isError = match == true;
  if (match == true) return quoted(name) + QStringLiteral(" is already in this list.");
  if (match == false)
    return QStringLiteral("Shows your hidden ") + quoted(name) + QStringLiteral(" column again.");
  return QStringLiteral("Leave blank to show only the symbol and the total.");
}

QString amountButton(bool isNew, const QString& typed, const ColumnNames& existing) {
  if (!isNew) return QStringLiteral("Save");
  // A shown clash still reads "Create column"; the error is reported through amountStatus.
  return amountNameMatch(isNew, typed, existing) == false ? QStringLiteral("Show column")
                                                          : QStringLiteral("Create column");
}

// The limit counts UTF-16 units after trimming: "bottle" has 6 and is offered, "bottles" has 7 and
// is not. The comparison is case-sensitive, so "KG" counts as custom although "kg" is a unit.
std::optional<QString> customSymbol(const QString& search) {
  const QString query = search.trimmed();
  if (query.isEmpty() || query.size() > 6) return std::nullopt;
  const auto same = [&](const SymbolDef& def) { return def.symbol == query; };
  if (std::ranges::any_of(currencies(), same) || std::ranges::any_of(units(), same)) return std::nullopt;
  return query;
}

// Matching ignores case and looks at both label and symbol, and an empty search matches
// everything. For "euro" the rows are the CUSTOM heading, the custom row, the CURRENCIES heading
// and the € row; no UNITS heading follows because no unit matches.
QList<BrowserRow> browserRows(const QString& search) {
  const QString filter = search.trimmed().toLower();
  const auto matches = [&](const SymbolDef& def) {
    return filter.isEmpty() || def.label.toLower().contains(filter) || def.symbol.toLower().contains(filter);
  };
  QList<BrowserRow> rows;
  // Takes the raw search rather than the lowered filter, so the custom symbol keeps the case the
  // user typed.
  const std::optional<QString> custom = customSymbol(search);
  if (custom) {
    rows.push_back({BrowserRow::Kind::Heading, {}, QStringLiteral("CUSTOM")});
    rows.push_back({BrowserRow::Kind::Custom, *custom,
                    QStringLiteral("Use ") + quoted(*custom) + QStringLiteral(" as the symbol")});
  }
  bool any = false;
  for (const auto& [heading, table] : {std::pair(QStringLiteral("CURRENCIES"), &currencies()),
                                       std::pair(QStringLiteral("UNITS"), &units())}) {
    bool headed = false;
    for (const SymbolDef& def : *table) {
      if (!matches(def)) continue;
      // The heading is added just before the first match, which keeps a table without matches from
      // leaving a bare heading.
      if (!headed) rows.push_back({BrowserRow::Kind::Heading, {}, heading});
      headed = any = true;
      rows.push_back({BrowserRow::Kind::Symbol, def.symbol, def.label});
    }
  }
  // The custom row already counts as a result, so this appears for searches that give no custom
  // symbol, such as "bottles" with its 7 letters.
  if (!custom && !any) rows.push_back({BrowserRow::Kind::Empty, {}, QStringLiteral("No matches.")});
  return rows;
}

// The -1 stands for no fixed number of decimals; caption, decimalsLabel and decimalsTooltip treat
// every negative value that way.
const QList<int>& decimalChoices() {
  static const QList<int> choices{-1, 0, 1, 2, 3, 4};
  return choices;
}

// The label is a sample of the number 1 in that format: 0 gives "1", 2 gives "1.00" and 4 gives
// "1.0000". Zero needs its own case, or the point would be left hanging.
QString decimalsLabel(int decimals) {
  if (decimals < 0) return QStringLiteral("Auto");
  if (decimals == 0) return QStringLiteral("1");
  return QStringLiteral("1.") + QString(decimals, u'0');
}

QString decimalsTooltip(int decimals) {
  if (decimals < 0) return QStringLiteral("As typed — no fixed decimals");
  // Only 1 takes the singular; 0 reads "0 decimal places".
  if (decimals == 1) return QStringLiteral("1 decimal place");
  return QString::number(decimals) + QStringLiteral(" decimal places");
}

}  // namespace column_dialogs
