#include "text/typing_rules.h"

#include <QtCore/QRegularExpression>

namespace typing_rules {

QString sanitizeDecimal(const QString& text) {
  QString out;
  bool point = false;
  for (const QChar c : text) {
    if (c >= u'0' && c <= u'9') {
      out += c;
    } else if (c == u'-' && out.isEmpty()) {
      out += c;
    } else if (c == u'.' && !point) {
      point = true;
      out += c;
    }
  }
  return out;
}

std::optional<ListContinuation> listContinuationOnEnter(const QString& t, int c) {
  if (c < 0 || c > t.size()) return std::nullopt;
  // At the very start there is no line before the caret (-1 would search from the end).
  const int s = c == 0 ? 0 : int(t.lastIndexOf(u'\n', c - 1)) + 1;
  static const QRegularExpression kMarker(QStringLiteral("^([ \\t]*)(?:([-*])|(\\d{1,9})([.)]))([ \\t]+)"));
  const QString before = t.mid(s, c - s);
  const QRegularExpressionMatch m = kMarker.match(before);
  if (!m.hasMatch()) return std::nullopt;
  int e = int(t.indexOf(u'\n', c));
  if (e < 0) e = int(t.size());
  const QString rest = before.mid(m.capturedLength(0)) + t.mid(c, e - c);
  if (rest.trimmed().isEmpty()) return ListContinuation{s, t.left(s) + t.mid(c)};
  QString marker = m.captured(1);
  if (m.capturedLength(2) > 0)
    marker += m.captured(2);
  else
    marker += QString::number(m.captured(3).toLongLong() + 1) + m.captured(4);
  marker += u' ';
  return ListContinuation{c + 1 + int(marker.size()), t.left(c) + u'\n' + marker + t.mid(c)};
}

}  // namespace typing_rules
