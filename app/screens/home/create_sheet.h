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
// Whether making a sketchpad from a PDF is part of this build.
bool pdfImportAvailable();

}  // namespace create_sheet
