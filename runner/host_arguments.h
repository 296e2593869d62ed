#pragma once
// The host program's command line: the PDF files it opens and the share
// links it is asked to open. The application code runs in the same process
// and reads every argument from Qt itself.
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace host_arguments {

// At least one code unit before a ".pdf" in any case.
bool isPdfPath(const QString& path);
// The path made absolute against dir and normalised, as the system's
// full-path lookup does without touching the disk; unchanged when empty.
QString fullPathOf(const QString& path, const QString& dir);
// Whether an argument is a link of the program's own scheme ("marrowleaf:" in
// any case). The application checks the rest of it before it uses any.
bool isShareLink(const QString& argument);
// The arguments the running program opens, in order (arguments are those
// after the program name): PDF arguments as full
// paths and share links as they stand. Empty ones and those beginning with
// "-" are skipped.
QStringList collectLaunchArguments(const QStringList& arguments, const QString& dir);
// At most the first 32767 code units up to the first NUL, as UTF-8; empty
// for a null text or one with an unpaired surrogate.
QByteArray utf8FromUtf16(const char16_t* text);

inline constexpr int kMaxConvertedUnits = 32767;
inline const QString kLinkScheme = QStringLiteral("marrowleaf");

}  // namespace host_arguments
