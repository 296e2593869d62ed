#pragma once
// Sketchpads made from an attached PDF, for the screens that cannot reach the
// sketchpad's own code: the start-up installs the sketchpad's functions here.
// Without them, making one fails.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>
#include <optional>

struct PdfSketchpadMaker {
  // The new sketchpad's id, its upload held back until it is kept; throws when the bytes are not a PDF.
  std::function<QCoro::Task<QString>(QByteArray bytes, QString name, std::optional<QString> folderId)> create;
  std::function<QCoro::Task<>(QString id)> keep;
  // Deletes it for good together with its PDF.
  std::function<QCoro::Task<>(QString id)> discard;
  // Changes with any change of its title, pages, strokes, page text or page settings.
  std::function<QCoro::Task<QString>(QString id)> fingerprint;
};

namespace pdf_sketchpads {
void install(PdfSketchpadMaker maker);
const PdfSketchpadMaker& maker();
}  // namespace pdf_sketchpads
