#include "platform/url_ids.h"

#include <QtCore/QDebug>
#include <QtCore/QUrl>

namespace {

using url_ids::IdKind;

// Drive ids are some 30 to 70 characters, a recurring Calendar event's
// instance id is its series' id with a time added; 1024 is Calendar's own limit.
constexpr qsizetype kLongestId = 1024;
// RFC 5321's limit on a forward path.
constexpr qsizetype kLongestEmail = 254;

QString kindName(IdKind kind) {
  switch (kind) {
    case IdKind::calendarEvent:
      return QStringLiteral("Calendar event id");
    case IdKind::driveFile:
      return QStringLiteral("Drive file id");
    case IdKind::shareItem:
      return QStringLiteral("share service id");
    case IdKind::aiFile:
      return QStringLiteral("AI service file id");
    case IdKind::email:
      return QStringLiteral("member address");
  }
  return QString();
}

bool idCharacter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' ||
         u == u'_';
}

// Characters that would end, escape or restructure a path segment.
bool emailCharacter(QChar c) {
  const char16_t u = c.unicode();
  return u > 0x20 && u != 0x7f && u != u'/' && u != u'\\' && u != u'?' && u != u'#' && u != u'%';
}

QString shownCharacter(QChar c) {
  return c.isPrint() && c != u' ' ? QStringLiteral("\"%1\"").arg(c)
                                  : QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
}

std::optional<QString> emailReason(const QString& id) {
  if (id.size() > kLongestEmail) return QStringLiteral("longer than %1 characters").arg(kLongestEmail);
  for (const QChar c : id) {
    if (!emailCharacter(c)) return QStringLiteral("holds %1").arg(shownCharacter(c));
  }
  const qsizetype at = id.indexOf(u'@');
  if (at <= 0 || at == id.size() - 1 || id.indexOf(u'@', at + 1) >= 0)
    return QStringLiteral("not one name and one domain around \"@\"");
  return std::nullopt;
}

// The id itself is left out: it may be long, or made to mislead whoever reads the log.
QString refusal(IdKind kind, const QString& id, const QString& reason) {
  return QStringLiteral("%1 refused (%2 characters): %3").arg(kindName(kind)).arg(id.size()).arg(reason);
}

}  // namespace

std::optional<QString> url_ids::malformedReason(IdKind kind, const QString& id) {
  if (id.isEmpty()) return QStringLiteral("empty");
  if (kind == IdKind::email) return emailReason(id);
  if (id.size() > kLongestId) return QStringLiteral("longer than %1 characters").arg(kLongestId);
  for (const QChar c : id) {
    if (!idCharacter(c)) return QStringLiteral("holds %1").arg(shownCharacter(c));
  }
  return std::nullopt;
}

bool url_ids::accepted(IdKind kind, const QString& id) {
  const std::optional<QString> reason = malformedReason(kind, id);
  if (!reason) return true;
  qWarning().noquote() << refusal(kind, id, *reason);
  return false;
}

QString url_ids::segment(IdKind kind, const QString& id) {
  if (!accepted(kind, id)) throw RefusedId(refusal(kind, id, *malformedReason(kind, id)).toStdString());
  return QString::fromLatin1(QUrl::toPercentEncoding(id));
}
