#pragma once
// The per-user PDF association and the handler of the program's share links
// ("marrowleaf:"), written only where a value differs. The program is offered
// for PDF files but never made their default handler; links of its own
// scheme open in it. On Windows it is registry values, refreshed at every
// start of the first instance so that the default-apps settings list the
// program; elsewhere desktop entries and rows of the user's mimeapps.list,
// written only when the user asks for it ("Set default"), since they name
// this executable's path.
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <optional>

namespace file_association {

inline const QString kAppName = QStringLiteral("Marrowleaf");
inline const QString kDescription =
    QStringLiteral("Notes, tasks, flashcards and sketchpads. Opens PDFs as sketchpads you can write on.");

// ---- Windows: the registry values under HKEY_CURRENT_USER ----

struct RegistryRow {
  QString key;
  std::optional<QString> name;  // none: the key's default value
  QString data;
  bool operator==(const RegistryRow&) const = default;
};

// The 14 rows for the executable at path, in the order they are written.
QList<RegistryRow> registryRows(const QString& executablePath);

// The rows that make the executable at path the handler of the link scheme,
// listed among its capabilities; written after the 14 PDF rows.
QList<RegistryRow> linkRegistryRows(const QString& executablePath);

// Whether a stored value equals data: a REG_SZ (type 1) whose size in
// bytes is (length + 1) × 2 and whose text without its terminator has the
// same UTF-16 units.
bool registryValueEquals(quint32 type, const QByteArray& stored, const QString& data);
inline constexpr quint32 kRegSz = 1;

// Writes the rows through setIfDifferent, every row whatever the others
// returned; true when any changed (the shell is then told once).
bool writeRows(const QList<RegistryRow>& rows,
               const std::function<bool(const RegistryRow& row)>& setIfDifferent);

// ---- elsewhere: the desktop entry and mimeapps.list ----

inline const QString kDesktopFile = QStringLiteral("com.thornquay.Marrowleaf.desktop");
inline const QString kPdfType = QStringLiteral("application/pdf");
inline const QString kLinkDesktopFile = QStringLiteral("com.thornquay.Marrowleaf.link.desktop");
inline const QString kLinkType = QStringLiteral("x-scheme-handler/marrowleaf");

// The desktop entry that opens PDF files with the executable at path.
QString desktopEntry(const QString& executablePath);
// The hidden desktop entry that opens the scheme's links with the executable at path.
QString linkDesktopEntry(const QString& executablePath);
// The text of a mimeapps.list with the program added to the PDF type's
// added associations; the default applications are left alone, and the
// text is returned unchanged when the row is there already.
QString withPdfAssociation(const QString& mimeApps);
// The text with the link entry as the scheme's default application, unless
// the user chose one already; unchanged otherwise.
QString withLinkHandler(const QString& mimeApps);

// Writes both desktop entries under dataHome/applications and their rows into
// configHome/mimeapps.list, each only when its text differs; true when
// anything was written. An empty path writes nothing.
bool registerXdg(const QString& executablePath, const QString& dataHome, const QString& configHome);

// The association a start of the first instance writes for the running
// executable: the registry values on Windows, nothing elsewhere.
void registerAtStart(const QString& executablePath);
// The association the user asked for, for the running executable; true when
// anything was written.
bool registerWhenAsked(const QString& executablePath);

}  // namespace file_association
