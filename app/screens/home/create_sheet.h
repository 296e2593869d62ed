#pragma once
// Choosing what to create: the create menu that grows out of the create
// button, the create sheet it falls back to, and the colour of each kind.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <optional>

class QWidget;

namespace create_sheet {

// The kinds in the sheet's order, and their titles and subtitles.
const QStringList& defaultKinds();
QString kindTitle(const QString& kind);
QString kindSubtitle(const QString& kind);
// A kind outside the table takes the note's tint.
QColor kindTint(const QString& kind);

// The kind chosen, "sketchpad-pdf" for a sketchpad from a PDF, or nothing.
QCoro::Task<std::optional<QString>> showCreateTileSheet(QWidget* context, QStringList kinds = defaultKinds(),
                                                        bool pdfImport = false);
QCoro::Task<std::optional<QString>> showCreateTileMenu(QWidget* screen, QWidget* button);
// A picked file's title: its name without the last extension (unless the name starts with the dot).
QString titleOfPdf(const QString& name);
// Lets the user pick a PDF and makes a sketchpad of it, in the folder when one is given; its id, or none
// when the pick was cancelled or the file is not a PDF (then a toast tells so).
QCoro::Task<std::optional<QString>> createSketchpadFromPickedPdf(
    QWidget* context, std::optional<QString> folderId = std::nullopt);

}  // namespace create_sheet
