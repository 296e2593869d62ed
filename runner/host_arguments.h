#pragma once
// The host program's command line: the PDF files it opens. The application
// code runs in the same process and reads every argument from Qt itself.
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
// The full paths of the PDF arguments, in order; arguments are those after
// the program name. Empty ones and those beginning with "-" are skipped.
QStringList collectPdfArguments(const QStringList& arguments, const QString& dir);
// At most the first 32767 code units up to the first NUL, as UTF-8; empty
// for a null text or one with an unpaired surrogate.
QByteArray utf8FromUtf16(const char16_t* text);

inline constexpr int kMaxConvertedUnits = 32767;

}  // namespace host_arguments
