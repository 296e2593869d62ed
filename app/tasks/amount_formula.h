#pragma once
// The text of an amount cell: a plain number or a small arithmetic formula as
// the user typed it ("=12.50 x 3", "(1,200 + 80) / 4"). Cells keep the text;
// every reader evaluates it again.
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <optional>

namespace amount_formula {

// The finite value of text; none when it is empty, is neither a number nor a
// formula, or its value is not finite.
std::optional<double> evalAmount(QStringView text);

// text without every character that may not appear in a formula.
QString sanitizeFormula(QStringView text);

// The text evalAmount reads: trimmed, one leading "=" dropped, thousands
// separators and spaces removed, dashes as "-", "x" and "×" as "*", "÷" as "/".
QString _normalise(QStringView text);

// A plain decimal number: optional sign, digits with an optional point, an
// optional exponent, and nothing else. A value beyond the range of a double
// reads as an infinity, one too small for it as zero.
std::optional<double> readDecimal(QStringView text);

}  // namespace amount_formula
