/*
 * Sorts command-line arguments into share links and PDF paths and drops the rest, and converts
 * UTF-16 text to UTF-8 under a length limit. collectLaunchArguments applies the two tests and
 * makes paths absolute; the functions keep no state.
 */
#include "host_arguments.h"

#include <QtCore/QDir>

namespace host_arguments {

bool isPdfPath(const QString& path) {
  // Five units are the four of the suffix and one before it, so ".pdf" alone is refused and the
  // index below never goes negative.
  if (path.size() < 5) return false;
  static constexpr char16_t kSuffix[] = u".pdf";
  for (int i = 0; i < 4; ++i) {
    const char16_t unit = path.at(path.size() - 4 + i).unicode();
    // Simple per-unit lower-casing of ASCII letters.
    const char16_t lower = unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
    if (lower != kSuffix[i]) return false;
  }
  return true;
}

QString fullPathOf(const QString& path, const QString& dir) {
  if (path.isEmpty()) return path;
  return QDir::toNativeSeparators(QDir::cleanPath(QDir(dir).absoluteFilePath(path)));
}

bool isShareLink(const QString& argument) {
  // Something must follow the colon: the scheme has 10 units, so "marrowleaf:" with 11 fails and
  // 12 is the least. The size test also guards at().
  return argument.size() > kLinkScheme.size() + 1 && argument.at(kLinkScheme.size()) == u':' &&
         argument.startsWith(kLinkScheme, Qt::CaseInsensitive);
}

QStringList collectLaunchArguments(const QStringList& arguments, const QString& dir) {
  QStringList opened;
  for (const QString& argument : arguments) {
    if (argument.isEmpty() || argument.startsWith(u'-')) continue;
    // Links are tested first, since one ending in ".pdf" would otherwise be turned into a file
    // path.
    if (isShareLink(argument))
      opened.append(argument);
    else if (isPdfPath(argument))
      opened.append(fullPathOf(argument, dir));
  }
  return opened;
}

QByteArray utf8FromUtf16(const char16_t* text) {
  if (!text) return {};
  qsizetype length = 0;
  while (length < kMaxConvertedUnits && text[length] != 0) ++length;
  for (qsizetype i = 0; i < length; ++i) {
    const char16_t unit = text[i];
    if (QChar::isHighSurrogate(unit)) {
      // A pair split by the length limit counts as unpaired too, and the whole result is then
      // empty.
      if (i + 1 >= length || !QChar::isLowSurrogate(text[i + 1])) return {};
      ++i;
    } else if (QChar::isLowSurrogate(unit)) {
      return {};
    }
  }
  return QString::fromUtf16(text, length).toUtf8();
}

}  // namespace host_arguments
