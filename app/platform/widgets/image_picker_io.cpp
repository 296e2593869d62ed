/*
 * Asks for one image file and returns what _dataUrlOfFile makes of it, or nothing on cancelling.
 */
#include "platform/widgets/image_picker_io.h"

#include <QCoro/QCoroSignal>
#include <QtWidgets/QFileDialog>

#include "platform/prefs_io.h"

namespace prefs_io {

QCoro::Task<std::optional<QString>> pickImageFromDevice() {
  QFileDialog dialog;
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"));
  // open returns at once; the coroutine keeps the dialog alive until it reports finished.
  dialog.open();
  const int result = co_await qCoro(&dialog, &QDialog::finished);
  if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) co_return std::nullopt;
  co_return _dataUrlOfFile(dialog.selectedFiles().first());
}

}  // namespace prefs_io
