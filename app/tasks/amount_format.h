#pragma once
// How accounting and count cells show and take numbers: the one amount text
// of cells, totals, roll-ups, column fitting and the column dialogs, and the
// checks that the count and accounting cells apply to each edit.
#include <QtCore/QString>
#include <QtCore/QStringView>

namespace amount_format {

// The fixed notation of ECMAScript's Number.prototype.toFixed: the exact value
// of the double rounded to `digits` places, ties away from zero, "-" before a
// negative value even when it rounds to zero, "NaN", and the shortest
// round-trip form with an exponent ("1e+21") from a magnitude of 1e21 up.
QString toFixed(double value, int digits);

// The amount text: `decimals` below 0 is "as typed" (up to six places, no
// trailing zeros, no separators); 0 and up is that many places with "," between
// thousands.
QString formatAmount(int decimals, double value);

// A count cell keeps an edit only when the whole text reads as an optional "-",
// digits and at most one ".".
bool countTextAllowed(QStringView text);
// What a priority cell keeps of an edit: the leading digits with at most one "." among them
// ("1.2.3" keeps "1.2", "x1" keeps nothing).
QString leadingDecimal(QStringView text);

// An accounting cell keeps an edit only when every character may stand in a formula.
bool formulaTextAllowed(QStringView text);

}  // namespace amount_format
