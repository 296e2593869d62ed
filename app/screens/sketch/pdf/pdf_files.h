#pragma once
// PDF files on the device for the sketchpad: one picked in the open dialog,
// and bytes saved where the user chooses in the save dialog.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>
#include <optional>

class QWidget;

namespace pdf_files {

// The bytes of the PDF file picked; none when the dialog is cancelled. A file that cannot be read throws.
QCoro::Task<std::optional<QByteArray>> pickFileFromDevice();

// What became of bytes handed to the save dialog.
struct SaveResult {
  bool cancelled = false;
  std::optional<QString> error;  // why the file could not be written
};
// Asks for a place with the suggested name and writes the bytes there whole: a
// failed write leaves any file already at that place as it was.
SaveResult downloadBytes(QWidget* context, const QString& suggestedName, const QByteArray& bytes);

// The save dialog: the path chosen, or none. Replaceable in tests.
using SavePathChooser = std::function<std::optional<QString>(QWidget* context, const QString& suggested)>;
void setSavePathChooser(SavePathChooser chooser);
void resetForTests();

}  // namespace pdf_files
