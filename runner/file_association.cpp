/*
 * Builds the data that ties PDF files and share links to the executable, and writes the desktop
 * form of it. For Windows it yields rows of registry values, a comparison and a write loop that
 * takes the actual writer as a callback. For other desktops registerXdg writes two desktop entries
 * and passes the text of mimeapps.list through two edits, each of which returns its input
 * unchanged when there is nothing to add. Writing goes through a compare-first helper, so
 * repeating a registration with the same path changes nothing.
 */
#include "file_association.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QStringList>
#include <QtCore/QtEndian>

namespace file_association {

namespace {

// The shell's open command for the executable: its quoted path, then the quoted argument.
QString openCommand(const QString& executablePath) {
  return u'"' + executablePath + QStringLiteral("\" \"%1\"");
}

// The executable's first icon.
QString iconOf(const QString& executablePath) { return u'"' + executablePath + QStringLiteral("\",0"); }

}  // namespace

// A row without a name sets its key's default value. The rows with empty data, under
// OpenWithProgids and SupportedTypes, matter by their name alone.
QList<RegistryRow> registryRows(const QString& executablePath) {
  const QString command = openCommand(executablePath);
  const QString icon = iconOf(executablePath);
  const QString progId = QStringLiteral("Software\\Classes\\Marrowleaf.PDF");
  const QString app = QStringLiteral("Software\\Classes\\Applications\\qen_app.exe");
  const QString capabilities = QStringLiteral("Software\\com.thornquay\\Marrowleaf\\Capabilities");
  const QString type = QStringLiteral("PDF Document");
  return {
      {progId, std::nullopt, type},
      {progId, QStringLiteral("FriendlyTypeName"), type},
      {progId + QStringLiteral("\\DefaultIcon"), std::nullopt, icon},
      {progId + QStringLiteral("\\shell\\open"), QStringLiteral("FriendlyAppName"), kAppName},
      {progId + QStringLiteral("\\shell\\open\\command"), std::nullopt, command},
      {QStringLiteral("Software\\Classes\\.pdf\\OpenWithProgids"), QStringLiteral("Marrowleaf.PDF"),
       QString()},
      {app, QStringLiteral("FriendlyAppName"), kAppName},
      {app + QStringLiteral("\\SupportedTypes"), QStringLiteral(".pdf"), QString()},
      {app + QStringLiteral("\\DefaultIcon"), std::nullopt, icon},
      {app + QStringLiteral("\\shell\\open\\command"), std::nullopt, command},
      {capabilities, QStringLiteral("ApplicationName"), kAppName},
      {capabilities, QStringLiteral("ApplicationDescription"), kDescription},
      {capabilities + QStringLiteral("\\FileAssociations"), QStringLiteral(".pdf"),
       QStringLiteral("Marrowleaf.PDF")},
      {QStringLiteral("Software\\RegisteredApplications"), kAppName, capabilities},
  };
}

// Windows treats a class key as a URL scheme when it has a "URL Protocol" value, so that row must
// stay although its data is empty.
QList<RegistryRow> linkRegistryRows(const QString& executablePath) {
  const QString scheme = QStringLiteral("Software\\Classes\\marrowleaf");
  return {
      {scheme, std::nullopt, QStringLiteral("URL:Marrowleaf share link")},
      {scheme, QStringLiteral("URL Protocol"), QString()},
      {scheme + QStringLiteral("\\DefaultIcon"), std::nullopt, iconOf(executablePath)},
      {scheme + QStringLiteral("\\shell\\open\\command"), std::nullopt, openCommand(executablePath)},
      {QStringLiteral("Software\\com.thornquay\\Marrowleaf\\Capabilities\\URLAssociations"),
       QStringLiteral("marrowleaf"), QStringLiteral("marrowleaf")},
  };
}

bool registryValueEquals(quint32 type, const QByteArray& stored, const QString& data) {
  // The size counts the terminator: "abc" must be stored in (3 + 1) × 2 = 8 bytes. Checking it
  // first also keeps the reads below inside the stored bytes.
  if (type != kRegSz || stored.size() != (data.size() + 1) * 2) return false;
  for (qsizetype i = 0; i < data.size(); ++i)
    if (qFromLittleEndian<quint16>(stored.constData() + 2 * i) != data.at(i).unicode()) return false;
  return qFromLittleEndian<quint16>(stored.constData() + 2 * data.size()) == 0;
}

bool writeRows(const QList<RegistryRow>& rows,
               const std::function<bool(const RegistryRow& row)>& setIfDifferent) {
  bool changed = false;
  // The call stands to the left of ||, so an earlier change cannot short-circuit it away.
  for (const RegistryRow& row : rows) changed = setIfDifferent(row) || changed;
  return changed;
}

namespace {

// A desktop entry's Exec argument: quoted, with the characters that are
// special inside quotes escaped, then escaped again as a string value.
QString execArgument(const QString& path) {
  QString quoted;
  for (const QChar c : path) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    quoted += c;
  }
  // Doubles every backslash, the ones just added included, so it has to follow the loop. A path
  // a$b becomes a\$b there and a\\$b here; a single backslash in the path ends up as four.
  quoted.replace(u'\\', QStringLiteral("\\\\"));
  return u'"' + quoted + u'"';
}

bool writeIfDifferent(const QString& path, const QString& text) {
  QFile current(path);
  // A file that cannot be opened for reading counts as different, which is how a missing one gets
  // created.
  if (current.open(QIODevice::ReadOnly) && QString::fromUtf8(current.readAll()) == text) return false;
  current.close();
  // QSaveFile does not create folders, so the parent folder has to exist before it opens.
  QDir().mkpath(QFileInfo(path).absolutePath());
  // The text goes to a temporary file that replaces the target at commit, so a failed write leaves
  // the old file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(text.toUtf8());
  return file.commit();
}

}  // namespace

// %u hands the program one URL, where the PDF entry's %f hands it one file path. NoDisplay keeps
// this second entry out of the menus, so the program appears there once.
QString linkDesktopEntry(const QString& executablePath) {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=") +
         kAppName + QStringLiteral("\nExec=") + execArgument(executablePath) +
         QStringLiteral(" %u\nMimeType=") + kLinkType + QStringLiteral(";\nNoDisplay=true\nTerminal=false\n");
}

QString desktopEntry(const QString& executablePath) {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=") +
         kAppName + QStringLiteral("\nComment=") + kDescription + QStringLiteral("\nExec=") +
         execArgument(executablePath) + QStringLiteral(" %f\nMimeType=") + kPdfType +
         QStringLiteral(";\nTerminal=false\nCategories=Office;\n");
}

namespace {

// The text with desktopFile listed for type in group: added to the type's row
// when extend is set, else only when the group has no row for the type.
QString withListed(const QString& mimeApps, const QString& group, const QString& type,
                   const QString& desktopFile, bool extend) {
  // The equals sign belongs to the key, so a longer type that merely begins with this one does not
  // match.
  const QString key = type + u'=';
  QStringList lines = mimeApps.split(u'\n');
  // Splitting "a\n" gives "a" and an empty string. Dropping the latter keeps the newline added at
  // the end from growing a blank line on each edit, and turns an empty text into no lines at all.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  qsizetype groupAt = -1;
  for (qsizetype i = 0; i < lines.size(); ++i)
    if (lines[i].trimmed() == group) groupAt = i;
  // Without the group, it is appended with its one row, set off by a blank line unless the text
  // was empty.
  if (groupAt < 0) {
    if (!lines.isEmpty()) lines.append(QString());
    lines.append(group);
    lines.append(key + desktopFile + u';');
    return lines.join(u'\n') + u'\n';
  }
  // The group's rows run up to the next line that begins with a bracket, or to the end of the
  // text.
  qsizetype end = groupAt + 1;
  while (end < lines.size() && !lines[end].trimmed().startsWith(u'[')) ++end;
  for (qsizetype i = groupAt + 1; i < end; ++i) {
    if (!lines[i].trimmed().startsWith(key)) continue;
    const QStringList apps = lines[i].trimmed().mid(key.size()).split(u';', Qt::SkipEmptyParts);
    // Returns the original text rather than the joined lines, so the caller's comparison finds no
    // difference. Without extend, a row naming another program is left as it is.
    if (!extend || apps.contains(desktopFile)) return mimeApps;
    // Goes last, behind the programs already listed: "application/pdf=a.desktop;" keeps a.desktop
    // first and gains this entry after it.
    lines[i] = key + (apps + QStringList{desktopFile}).join(u';') + u';';
    return lines.join(u'\n') + u'\n';
  }
  // The group exists but has no row for the type, so one is put directly under its header.
  lines.insert(groupAt + 1, key + desktopFile + u';');
  return lines.join(u'\n') + u'\n';
}

}  // namespace

QString withPdfAssociation(const QString& mimeApps) {
  return withListed(mimeApps, QStringLiteral("[Added Associations]"), kPdfType, kDesktopFile, true);
}

// Passes extend as false, so a handler already chosen for the scheme is kept, while the PDF edit
// above adds itself to an existing row.
QString withLinkHandler(const QString& mimeApps) {
  return withListed(mimeApps, QStringLiteral("[Default Applications]"), kLinkType, kLinkDesktopFile, false);
}

bool registerXdg(const QString& executablePath, const QString& dataHome, const QString& configHome) {
  if (executablePath.isEmpty()) return false;
  const QDir applications(QDir(dataHome).filePath(QStringLiteral("applications")));
  bool changed = writeIfDifferent(applications.filePath(kDesktopFile), desktopEntry(executablePath));
  changed =
      writeIfDifferent(applications.filePath(kLinkDesktopFile), linkDesktopEntry(executablePath)) || changed;
  const QString listPath = QDir(configHome).filePath(QStringLiteral("mimeapps.list"));
  QFile list(listPath);
  // A missing list reads as empty text, from which the two edits build a new one with both groups.
  const QString current = list.open(QIODevice::ReadOnly) ? QString::fromUtf8(list.readAll()) : QString();
  list.close();
  // Both edits are applied to the text in memory first, so the list is replaced at most once.
  changed = writeIfDifferent(listPath, withLinkHandler(withPdfAssociation(current))) || changed;
  return changed;
}

}  // namespace file_association
