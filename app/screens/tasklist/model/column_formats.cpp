/*
 * Holds column types, symbols and decimals in three tables that read fills from the settings and
 * the setters change in memory. Entries of the wrong kind are skipped, and a key without an entry
 * gets its default from the getter. The questions about a column's kind and the amount text are
 * all answered from these tables.
 */
#include "screens/tasklist/model/column_formats.h"

#include <algorithm>
#include <cmath>

#include "tasks/amount_format.h"
#include "tasks/task_media.h"

namespace {

const QString kTextType = QStringLiteral("text");

// Null both for a missing member and for one that is not an object, so read treats the two alike.
const stored_json::Object* objectIn(const stored_json::Object& settings, QStringView key) {
  const stored_json::Value* value = stored_json::memberOf(settings, key);
  return value ? value->asObject() : nullptr;
}

}  // namespace

void ColumnFormats::read(const stored_json::Object& settings) {
  // Cleared first, so a format no longer in the settings does not linger.
  types_.clear();
  symbols_.clear();
  decimals_.clear();
  if (const stored_json::Object* types = objectIn(settings, u"colTypes")) {
    for (const auto& [key, value] : *types) {
      if (const QString* type = value.asString()) types_.insert(key, *type);
    }
  }
  if (const stored_json::Object* symbols = objectIn(settings, u"colSymbols")) {
    for (const auto& [key, value] : *symbols) {
      if (const QString* symbol = value.asString()) symbols_.insert(key, *symbol);
    }
  }
  if (const stored_json::Object* decimals = objectIn(settings, u"colDecimals")) {
    for (const auto& [key, value] : *decimals) {
      const double* number = value.asNumber();
      // NaN has no valid conversion to int, so it is skipped. Fractions are cut before the limits
      // apply: 2.9 gives 2, 9 gives 6 and -3 gives -1.
      if (number && !std::isnan(*number))
        decimals_.insert(key, int(std::clamp(std::trunc(*number), -1.0, 6.0)));
    }
  }
}

QString ColumnFormats::typeOf(const QString& key) const { return types_.value(key, kTextType); }

bool ColumnFormats::isMedia(const QString& key) const { return task_media::isMediaType(typeOf(key)); }

bool ColumnFormats::isText(const QString& key) const {
  // These built-in keys must be ruled out by name, since typeOf answers "text" for them when no
  // type is stored.
  if (key == u"status" || key == u"effort" || isDate(key) || key == u"reminder" || key == u"repeat" ||
      key == u"location" || key == u"created")
    return false;
  return typeOf(key) == kTextType;
}

void ColumnFormats::setType(const QString& key, const QString& type) {
  // A missing entry already reads as "text", so removing it is enough.
  if (type == kTextType)
    types_.remove(key);
  else
    types_.insert(key, type);
}

void ColumnFormats::setAmountFormat(const QString& key, const QString& symbol, int decimals) {
  if (symbol.isEmpty())
    symbols_.remove(key);
  else
    symbols_.insert(key, symbol);
  decimals_.insert(key, decimals);
}

QString ColumnFormats::amountText(const QString& key, double amount) const {
  const QString total = amount_format::formatAmount(decimalsOf(key), amount);
  const QString symbol = symbolOf(key);
  return symbol.isEmpty() ? total : symbol + u' ' + total;
}
