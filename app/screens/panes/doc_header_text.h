#pragma once
// The texts and measures of the document header that need no view: the
// created date read from a document id, the title's capsule width, and the
// wide layout's threshold.
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <optional>

namespace doc_header {

inline constexpr double kWideLayout = 520;   // a title row at least this wide shows the created date
inline constexpr double kCapsuleSlack = 19;  // the capsule's inner inset of 8 on each side and 3 of slack
inline constexpr qint64 kTitleSaveMs = 400;

// The local creation time of an id made from microseconds since the epoch;
// none outside 2000..2100 or for an id that is not a number.
std::optional<QDateTime> createdOf(const QString& docId);
// "13 Dec 2026"; "" without a time.
QString createdLabel(const std::optional<QDateTime>& created);
bool isWide(double width);
// The capsule a title needs, given the ink width of the title (of "Untitled" when it is blank).
double capsuleWidthFor(double inkWidth);

}  // namespace doc_header
