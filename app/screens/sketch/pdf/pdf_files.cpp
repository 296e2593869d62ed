/*
 * Picks a PDF through the shared device file picker and writes exported bytes to a path supplied
 * by a replaceable chooser. The chooser is one process-wide value: saving asks it on every call,
 * the setter swaps it, and the reset puts the save dialog back. Saving tells a cancelled choice
 * apart from a failed write, which carries the reason.
 */
#include "screens/sketch/pdf/pdf_files.h"

#include <QtCore/QDir>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QFileDialog>

#include "audio/audio_tools_io.h"
#include "base/service_resets.h"

namespace pdf_files {

namespace {

// Offered in the user's documents folder.
std::optional<QString> chooseWithDialog(QWidget* context, const QString& suggested) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString path =
      QFileDialog::getSaveFileName(context, QStringLiteral("Export as PDF"), QDir(folder).filePath(suggested),
                                   QStringLiteral("PDF files (*.pdf)"));
  // The dialog returns an empty path when it is cancelled.
  if (path.isEmpty()) return std::nullopt;
  return path;
}

// A function-local static is built on first use, so it is ready even for code running during
// static initialisation.
SavePathChooser& chooser() {
  static SavePathChooser current = chooseWithDialog;
  return current;
}

[[maybe_unused]] const bool joinedPdfFilesResets = ServiceResets::join("pdf_files", &resetForTests);

}  // namespace

QCoro::Task<std::optional<QByteArray>> pickFileFromDevice() {
  auto picking =
      audio_tools_io::pickDeviceFile(QStringLiteral("application/pdf"), QStringLiteral("application/pdf"));
  const std::optional<audio_tools_io::DeviceFile> file = co_await std::move(picking);
  if (!file) co_return std::nullopt;
  co_return file->bytes;
}

SaveResult downloadBytes(QWidget* context, const QString& suggestedName, const QByteArray& bytes) {
  // An empty chooser counts as a cancelled dialog.
  const std::optional<QString> path = chooser() ? chooser()(context, suggestedName) : std::nullopt;
  if (!path) return SaveResult{.cancelled = true, .error = std::nullopt};
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a short write
  // or failed commit leaves the old file in place.
  QSaveFile out(*path);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    const QString why = out.errorString();
    out.cancelWriting();
    return SaveResult{.cancelled = false, .error = why};
  }
  return SaveResult{.cancelled = false, .error = std::nullopt};
}

void setSavePathChooser(SavePathChooser replacement) { chooser() = std::move(replacement); }
void resetForTests() { chooser() = chooseWithDialog; }

}  // namespace pdf_files
