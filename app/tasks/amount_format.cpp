#include "tasks/amount_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "tasks/amount_formula.h"

namespace amount_format {

namespace {

// ECMAScript's Number::toString of a finite positive value of 1e21 or more:
// the shortest round-trip digits in exponent form.
QString exponentForm(double magnitude) {
  std::array<char, 64> buf{};
  const auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), magnitude, std::chars_format::scientific);
  if (ec != std::errc()) return QStringLiteral("Infinity");
  const std::string text(buf.data(), end);
  const std::size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  // stoi reads the sign too; the exponent is then written again with an explicit sign, so 1e21
  // gives "1e+21".
  const int exponent = std::stoi(text.substr(e + 1));
  return QString::fromStdString(mantissa) + u'e' + (exponent < 0 ? u'-' : u'+') +
         QString::number(std::abs(exponent));
}

// The value's shortest round-trip digits padded to `digits` places, when that is the exact rounding: the
// digits have no more places than asked and the double's spacing there is finer than the last place, so
// the exact binary value lies closer to them than to any other number of that many places.
std::optional<std::string> shortFixed(double magnitude, int exponent, int digits) {
  if (digits > 15 || std::ldexp(1.0, exponent - 53) >= std::pow(10.0, -digits)) return std::nullopt;
  std::array<char, 64> buf{};
  const auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), magnitude, std::chars_format::fixed);
  if (ec != std::errc()) return std::nullopt;
  std::string text(buf.data(), end);
  const std::size_t point = text.find('.');
  const int places = point == std::string::npos ? 0 : int(text.size() - point - 1);
  if (places > digits) return std::nullopt;
  if (digits > 0 && point == std::string::npos) text += '.';
  text.append(size_t(digits - places), '0');
  return text;
}

// The fixed digits with a comma between each three of the whole part, and the sign.
QString grouped(const std::string& fixed, bool negative) {
  const std::size_t point = std::min(fixed.find('.'), fixed.size());
  std::string out;
  out.reserve(fixed.size() + point / 3 + 1);
  if (negative) out += '-';
  for (std::size_t i = 0; i < point; ++i) {
    if (i > 0 && (point - i) % 3 == 0) out += ',';
    out += fixed[i];
  }
  out.append(fixed, point);
  return QString::fromLatin1(out);
}

}  // namespace

QString toFixed(double value, int digits) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  const bool negative = value < 0;
  const double magnitude = std::abs(value);
  const QString sign = negative ? QStringLiteral("-") : QString();
  if (std::isinf(magnitude)) return sign + QStringLiteral("Infinity");
  if (magnitude >= 1e21) return sign + exponentForm(magnitude);
  // A double's binary fraction ends within (53 - exponent) decimal places, so
  // that many digits are the exact value and the dropped digits decide the tie.
  int exponent = 0;
  std::frexp(magnitude, &exponent);
  if (const std::optional<std::string> shortest = shortFixed(magnitude, exponent, digits))
    return sign + QString::fromLatin1(*shortest);
  const int exact = std::max(digits + 1, std::min(1100, 53 - exponent + 1));
  std::string buf(size_t(exact + 32), '\0');
  const auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), magnitude, std::chars_format::fixed, exact);
  if (ec != std::errc()) return sign + QStringLiteral("NaN");
  std::string text(buf.data(), end);
  const std::size_t point = text.find('.');
  std::string whole = text.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
  const bool up = fraction.size() > size_t(digits) && fraction[size_t(digits)] >= '5';
  std::string kept = whole + fraction.substr(0, size_t(digits));
  if (up) {
    int i = int(kept.size()) - 1;
    while (i >= 0 && kept[size_t(i)] == '9') kept[size_t(i--)] = '0';
    if (i < 0)
      kept.insert(kept.begin(), '1');
    else
      ++kept[size_t(i)];
  }
  const std::size_t wholeDigits = kept.size() - size_t(digits);
  std::string out = kept.substr(0, wholeDigits);
  if (digits > 0) out += '.' + kept.substr(wholeDigits);
  return sign + QString::fromStdString(out);
}

QString formatAmount(int decimals, double value) {
  if (decimals < 0) {
    QString text = toFixed(value, 6);
    // An exponent form has no fraction to trim ("1e+30" stays as it is).
    if (!text.contains(u'.') || text.contains(u'e')) return text;
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u'0') --end;
    if (end > 0 && text[end - 1] == u'.') --end;
    return text.left(end);
  }
  // Most amounts are written from their shortest digits, without the exact expansion.
  const double magnitude = std::abs(value);
  if (std::isfinite(magnitude) && magnitude < 1e21) {
    int exponent = 0;
    std::frexp(magnitude, &exponent);
    if (const std::optional<std::string> shortest = shortFixed(magnitude, exponent, decimals))
      return grouped(*shortest, value < 0);
  }
  const QString fixed = toFixed(magnitude, decimals);
  const qsizetype point = fixed.indexOf(u'.');
  const QString whole = point < 0 ? fixed : fixed.left(point);
  const QString fraction = point < 0 ? QString() : fixed.mid(point);
  QString grouped;
  const bool digitsOnly = std::ranges::all_of(whole, [](QChar c) { return c >= u'0' && c <= u'9'; });
  if (digitsOnly) {
    grouped.reserve(whole.size() + whole.size() / 3);
    for (qsizetype i = 0; i < whole.size(); ++i) {
      const qsizetype fromRight = whole.size() - i;
      if (i > 0 && fromRight % 3 == 0) grouped += u',';
      grouped += whole[i];
    }
  } else {
    // "Infinity", "NaN" or an exponent form: no separators inside a word.
    grouped = whole;
  }
  return (value < 0 ? QStringLiteral("-") : QString()) + grouped + fraction;
}

QString leadingDecimal(QStringView text) {
  // A minus sign ends the scan like any other character, so "-5" keeps nothing.
  qsizetype end = 0;
  bool point = false;
  for (; end < text.size(); ++end) {
    const QChar c = text[end];
    if (c >= u'0' && c <= u'9') continue;
    if (c != u'.' || point) break;
    point = true;
  }
  return text.left(end).toString();
}

bool countTextAllowed(QStringView text) {
  // Empty text, "-" and "." pass, since a number is typed through such states.
  qsizetype i = 0;
  if (i < text.size() && text[i] == u'-') ++i;
  bool point = false;
  for (; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c >= u'0' && c <= u'9') continue;
    if (c == u'.' && !point) {
      point = true;
      continue;
    }
    return false;
  }
  return true;
}

// One character that sanitizing changes or drops is enough to refuse the whole edit.
bool formulaTextAllowed(QStringView text) { return amount_formula::sanitizeFormula(text) == text; }

}  // namespace amount_format
