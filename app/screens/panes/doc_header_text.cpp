/*
 * Reads a creation time out of a numeric document id, formats it as a short date, and does two
 * small width sums for the header row.
 */
#include "screens/panes/doc_header_text.h"

namespace doc_header {

namespace {

constexpr qint64 kFromUs = 946684800000000;  // 2000-01-01T00:00:00Z
constexpr qint64 kToUs = 4102444800000000;   // 2100-01-01T00:00:00Z

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::optional<QDateTime> createdOf(const QString& docId) {
  bool ok = false;
  const qint64 us = docId.toLongLong(&ok);
  // Both bounds are excluded, and text that does not parse is rejected as well.
  if (!ok || us <= kFromUs || us >= kToUs) return std::nullopt;
  // The division drops the rest: 1700000000123456 becomes 1700000000123 ms.
  return QDateTime::fromMSecsSinceEpoch(us / 1000, Qt::LocalTime);
}

QString createdLabel(const std::optional<QDateTime>& created) {
  if (!created) return {};
  const QDate date = created->date();
  // month() counts from 1, the table from 0.
  return QStringLiteral("%1 %2 %3")
      .arg(date.day())
      .arg(QLatin1String(kMonths[date.month() - 1]))
      .arg(date.year(), 4, 10, QLatin1Char('0'));
}

bool isWide(double width) { return width >= kWideLayout; }

double capsuleWidthFor(double inkWidth) { return inkWidth + kCapsuleSlack; }

}  // namespace doc_header
