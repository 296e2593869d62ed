// The per-user PDF association: the registry rows of Windows and the
// desktop entry and mimeapps.list row elsewhere, each written only when
// its value differs.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QTemporaryDir>

#include "file_association.h"

namespace {

using file_association::RegistryRow;

// Writes each UTF-16 unit low byte first and ends with two zero bytes, the layout of a stored
// REG_SZ. "PDF Document" has 12 units and so becomes 26 bytes. The tests use this as the expected
// form, independent of whatever encoder the code under test has.
QByteArray regSz(const QString& text) {
  QByteArray out;
  for (QChar c : text) {
    out.append(char(c.unicode() & 0xFF));
    out.append(char(c.unicode() >> 8));
  }
  return out + QByteArray(2, '\0');
}

// The rows are checked by index, so their order is part of what registryRows promises: inserting a
// row in the middle shifts the later indexes and fails here. The size is an ASSERT because the
// checks below index up to rows[13], which must exist.
TEST(RegistryRows, AreTheFourteenValuesInOrderWithTheQuotedPath) {
  const QString exe = QStringLiteral("C:\\Program Files\\Marrowleaf\\qen_app.exe");
  const QList<RegistryRow> rows = file_association::registryRows(exe);
  ASSERT_EQ(rows.size(), 14);
  // The path holds a space, so the command quotes it; without the quotes it would split at
  // "Program". "%1" has its own quotes for the same reason, as the opened document may also have
  // spaces in its path. In the icon value only the path is quoted, and the icon index follows
  // outside the quotes.
  const QString command = QStringLiteral("\"C:\\Program Files\\Marrowleaf\\qen_app.exe\" \"%1\"");
  const QString icon = QStringLiteral("\"C:\\Program Files\\Marrowleaf\\qen_app.exe\",0");
  // A name of std::nullopt stands for the key's default value, which is not the same as a value
  // whose name is given.
  EXPECT_EQ(rows[0], (RegistryRow{"Software\\Classes\\Marrowleaf.PDF", std::nullopt, "PDF Document"}));
  EXPECT_EQ(rows[2], (RegistryRow{"Software\\Classes\\Marrowleaf.PDF\\DefaultIcon", std::nullopt, icon}));
  EXPECT_EQ(rows[4],
            (RegistryRow{"Software\\Classes\\Marrowleaf.PDF\\shell\\open\\command", std::nullopt, command}));
  // Under OpenWithProgids Windows reads the names of the values, so the ProgID goes into the name
  // and the data stays empty.
  EXPECT_EQ(rows[5], (RegistryRow{"Software\\Classes\\.pdf\\OpenWithProgids", "Marrowleaf.PDF", ""}));
  EXPECT_EQ(rows[9], (RegistryRow{"Software\\Classes\\Applications\\qen_app.exe\\shell\\open\\command",
                                  std::nullopt, command}));
  EXPECT_EQ(rows[13], (RegistryRow{"Software\\RegisteredApplications", "Marrowleaf",
                                   "Software\\com.thornquay\\Marrowleaf\\Capabilities"}));
  // The extension's own default value is never written.
  for (const RegistryRow& row : rows)
    EXPECT_FALSE(row.key == "Software\\Classes\\.pdf" && !row.name) << row.key.toStdString();
}

// Equality needs both the type and the exact bytes, terminator included. Anything else counts as
// different, and that is what makes a row be written again.
TEST(RegistryRows, AStoredValueIsEqualOnlyAsTheSameRegSz) {
  struct Case {
    const char* name;
    quint32 type;
    QByteArray stored;
    bool equal;
  };
  // Each unequal case rules out a weaker comparison. The same-length text defeats a check of size
  // alone, the longer text a check of the prefix, and REG_EXPAND_SZ a check of the bytes alone.
  // Chopping 2 bytes leaves 24 of 26, so a value without its terminator is rewritten too.
  const Case cases[] = {
      {"the same text", 1, regSz("PDF Document"), true},
      {"another text of the same length", 1, regSz("PDF Documenx"), false},
      {"a number", 4, QByteArray(4, '\1'), false},
      {"REG_EXPAND_SZ of the same text", 2, regSz("PDF Document"), false},
      {"without the terminator", 1, regSz("PDF Document").chopped(2), false},
      {"a longer text", 1, regSz("PDF Document!"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(file_association::registryValueEquals(c.type, c.stored, "PDF Document"), c.equal) << c.name;
}

// A registry of the test: values by key and name, and the writes made.
struct MemoryRegistry {
  // The map key is the registry key, a '|' and the value's name, with "(default)" in place of a
  // missing name. The tests below use the same form to edit values and to read the writes.
  QMap<QString, std::pair<quint32, QByteArray>> values;
  QStringList writes;
  // Returns true only if it wrote. writeRows takes this function as its setter and passes the
  // answer on as whether anything changed.
  bool setIfDifferent(const RegistryRow& row) {
    const QString at = row.key + u'|' + row.name.value_or("(default)");
    const auto found = values.constFind(at);
    // The end check must come first, since found may not be dereferenced when the value is
    // missing.
    if (found != values.cend() &&
        file_association::registryValueEquals(found->first, found->second, row.data))
      return false;
    // Stored with the type and bytes that registryValueEquals accepts, so a second call with the
    // same row finds it equal and returns false.
    values.insert(at, {file_association::kRegSz, regSz(row.data)});
    writes.append(at);
    return true;
  }
};

// Runs the same rows three times over one registry: empty, it takes 14 writes; unchanged, it takes
// none; with two values edited, it takes exactly those two.
TEST(RegistryRows, ASecondStartWritesNothingAndAnEditedValueIsRestored) {
  MemoryRegistry registry;
  const auto write = [&] {
    return file_association::writeRows(file_association::registryRows("C:\\M\\qen_app.exe"),
                                       [&](const RegistryRow& row) { return registry.setIfDifferent(row); });
  };
  EXPECT_TRUE(write());
  EXPECT_EQ(registry.writes.size(), 14);
  // Emptied so that the next check sees the writes of the second run alone.
  registry.writes.clear();
  EXPECT_FALSE(write());
  EXPECT_TRUE(registry.writes.isEmpty());

  // The two edits differ in kind: the first keeps the string type but holds another text, the
  // second has another type altogether. Both must be noticed.
  registry.values["Software\\Classes\\Marrowleaf.PDF|FriendlyTypeName"] = {1, regSz("Something else")};
  registry.values["Software\\Classes\\Applications\\qen_app.exe|FriendlyAppName"] = {4, QByteArray(4, '\0')};
  EXPECT_TRUE(write());
  // The list also fixes the order of the writes, which follows the order of the rows and not the
  // order of the edits.
  EXPECT_EQ(registry.writes, (QStringList{"Software\\Classes\\Marrowleaf.PDF|FriendlyTypeName",
                                          "Software\\Classes\\Applications\\qen_app.exe|FriendlyAppName"}));
}

// The whole list is compared, so a missing, extra or reordered row fails. The empty "URL Protocol"
// value is what tells Windows that the key names a URL scheme, so it has to be written although it
// has no data.
TEST(RegistryRows, TheLinkSchemeOpensWithTheQuotedPathAndIsListedAmongTheCapabilities) {
  const QString exe = QStringLiteral("C:\\Program Files\\Marrowleaf\\qen_app.exe");
  const QList<RegistryRow> rows = file_association::linkRegistryRows(exe);
  const QList<RegistryRow> expected{
      {"Software\\Classes\\marrowleaf", std::nullopt, "URL:Marrowleaf share link"},
      {"Software\\Classes\\marrowleaf", "URL Protocol", ""},
      {"Software\\Classes\\marrowleaf\\DefaultIcon", std::nullopt,
       "\"C:\\Program Files\\Marrowleaf\\qen_app.exe\",0"},
      {"Software\\Classes\\marrowleaf\\shell\\open\\command", std::nullopt,
       "\"C:\\Program Files\\Marrowleaf\\qen_app.exe\" \"%1\""},
      {"Software\\com.thornquay\\Marrowleaf\\Capabilities\\URLAssociations", "marrowleaf", "marrowleaf"},
  };
  EXPECT_EQ(rows, expected);
}

// The field code is %u, which passes an address, where the PDF entry uses %f for a file. Each
// search text starts and ends with a newline, so it matches only a complete line of the entry.
TEST(XdgAssociation, TheLinkEntryTakesTheLinkAsAnAddressAndStaysOutOfMenus) {
  const QString entry = file_association::linkDesktopEntry("/opt/Marrow leaf/qen_app");
  EXPECT_TRUE(entry.contains("\nExec=\"/opt/Marrow leaf/qen_app\" %u\n")) << entry.toStdString();
  EXPECT_TRUE(entry.contains("\nMimeType=x-scheme-handler/marrowleaf;\n"));
  EXPECT_TRUE(entry.contains("\nNoDisplay=true\n"));
}

// A mimeapps.list before and after a row is added.
struct ListCase {
  const char* name;
  QString before;
  // The complete expected text, so changes elsewhere in the list fail as well. It equals before
  // where nothing may change.
  QString after;
};

// The scheme is the program's own: it becomes the default, unless the user chose another handler.
TEST(XdgAssociation, TheLinkHandlerIsTheDefaultUnlessOneIsChosen) {
  const QString link = file_association::kLinkDesktopFile;
  // The cases cover three outcomes. Without a [Default Applications] group, one is appended, after
  // a blank line if the list already holds text. With the group but no row for the scheme, the row
  // goes directly under the header. With a row present, even for other.desktop, the text comes
  // back unchanged.
  const ListCase cases[] = {
      {"an empty list", "", "[Default Applications]\nx-scheme-handler/marrowleaf=" + link + ";\n"},
      {"the default applications gain the row first",
       "[Default Applications]\napplication/pdf=okular.desktop;\n",
       "[Default Applications]\nx-scheme-handler/marrowleaf=" + link +
           ";\napplication/pdf=okular.desktop;\n"},
      {"a handler the user chose stays",
       "[Default Applications]\nx-scheme-handler/marrowleaf=other.desktop;\n",
       "[Default Applications]\nx-scheme-handler/marrowleaf=other.desktop;\n"},
      {"the added associations are left alone",
       "[Added Associations]\napplication/pdf=" + file_association::kDesktopFile + ";\n",
       "[Added Associations]\napplication/pdf=" + file_association::kDesktopFile +
           ";\n\n[Default Applications]\nx-scheme-handler/marrowleaf=" + link + ";\n"},
  };
  for (const ListCase& c : cases) EXPECT_EQ(file_association::withLinkHandler(c.before), c.after) << c.name;
}

TEST(XdgAssociation, TheDesktopEntryQuotesThePathForExec) {
  const QString entry = file_association::desktopEntry("/opt/Marrow leaf/qen_app");
  EXPECT_TRUE(entry.contains("\nExec=\"/opt/Marrow leaf/qen_app\" %f\n")) << entry.toStdString();
  EXPECT_TRUE(entry.contains("\nMimeType=application/pdf;\n"));
  // A path with '$' and '"' needs two layers of escaping. Exec quoting puts a backslash before
  // each, and the string rules of desktop files double that backslash. The file therefore holds
  // \\$x\\"y, which the C++ literal below doubles once more.
  const QString odd = file_association::desktopEntry("/opt/$x\"y/qen_app");
  EXPECT_TRUE(odd.contains("Exec=\"/opt/\\\\$x\\\\\"y/qen_app\" %f")) << odd.toStdString();
}

// The PDF type belongs to other programs as well, so this row only adds the program to the
// choices. An existing default such as okular.desktop must survive untouched.
TEST(XdgAssociation, TheRowIsAddedToTheAddedAssociationsOnly) {
  const QString desktop = file_association::kDesktopFile;
  // An existing row is extended at its end: evince.desktop; becomes evince.desktop; followed by
  // ours, so the other program keeps its place in front. A group that lacks the type gets the row
  // directly under its header, ahead of text/plain.
  const ListCase cases[] = {
      {"an empty list", "", "[Added Associations]\napplication/pdf=" + desktop + ";\n"},
      {"the default applications stay as they are",
       "[Default Applications]\napplication/pdf=okular.desktop;\n",
       "[Default Applications]\napplication/pdf=okular.desktop;\n\n[Added Associations]\napplication/pdf=" +
           desktop + ";\n"},
      {"another program's row gains ours",
       "[Added Associations]\napplication/pdf=evince.desktop;\ntext/plain=gedit.desktop;\n",
       "[Added Associations]\napplication/pdf=evince.desktop;" + desktop + ";\ntext/plain=gedit.desktop;\n"},
      {"a group without the type gets the row first",
       "[Added Associations]\ntext/plain=gedit.desktop;\n[Removed Associations]\n",
       "[Added Associations]\napplication/pdf=" + desktop +
           ";\ntext/plain=gedit.desktop;\n[Removed Associations]\n"},
  };
  for (const ListCase& c : cases)
    EXPECT_EQ(file_association::withPdfAssociation(c.before), c.after) << c.name;
  // A row that already lists the entry comes back unchanged even though another program precedes
  // it. Without this, repeated registrations would keep adding the same name.
  const QString done = "[Added Associations]\napplication/pdf=x.desktop;" + desktop + ";\n";
  EXPECT_EQ(file_association::withPdfAssociation(done), done);
}

// registerXdg returns whether anything was written. The test calls it on an empty directory, again
// with the same path, with a new path and with an empty one.
TEST(XdgAssociation, FilesAreWrittenOnlyWhenTheyDiffer) {
  QTemporaryDir dir;
  const QString data = dir.filePath("data");
  const QString config = dir.filePath("config");
  // Neither directory exists yet, as filePath only builds a name; the call has to create them
  // along with the files.
  EXPECT_TRUE(file_association::registerXdg("/opt/m/qen_app", data, config));
  const QString entryPath = data + "/applications/" + file_association::kDesktopFile;
  const QString linkEntryPath = data + "/applications/" + file_association::kLinkDesktopFile;
  const QString listPath = config + "/mimeapps.list";
  ASSERT_TRUE(QFileInfo::exists(entryPath));
  ASSERT_TRUE(QFileInfo::exists(linkEntryPath));
  ASSERT_TRUE(QFileInfo::exists(listPath));
  // Builds a new QFileInfo for each reading, because an existing one may answer from its cache and
  // hide a rewrite.
  const auto stamp = [](const QString& path) { return QFileInfo(path).lastModified(); };
  // Marks the files so that a rewrite would show.
  const QDateTime old = QDateTime::fromSecsSinceEpoch(1'000'000'000, Qt::UTC);
  for (const QString& path : {entryPath, linkEntryPath, listPath}) {
    QFile file(path);
    // The file has to be open for its time to be set, and ReadWrite opens it without truncating.
    // The contents thus stay as registerXdg left them, and the next call has nothing to change.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
  }
  EXPECT_FALSE(file_association::registerXdg("/opt/m/qen_app", data, config));
  EXPECT_EQ(stamp(entryPath), old);
  EXPECT_EQ(stamp(linkEntryPath), old);
  EXPECT_EQ(stamp(listPath), old);
  // Moving the program rewrites the entries alone.
  EXPECT_TRUE(file_association::registerXdg("/opt/n/qen_app", data, config));
  // Both entries hold the program's path in Exec, so a move changes them. The list names only the
  // desktop files, whose names stay the same, and it keeps its old time.
  EXPECT_NE(stamp(entryPath), old);
  EXPECT_NE(stamp(linkEntryPath), old);
  EXPECT_EQ(stamp(listPath), old);
  // An empty program path reports no change, although it differs from the path registered before.
  EXPECT_FALSE(file_association::registerXdg("", data, config));
}

}  // namespace
