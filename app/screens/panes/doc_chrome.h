#pragma once
// Small pieces that document screens share besides their header: the room
// header and footer take, the body text style, putting the soft keyboard
// away, and moving the open document to the trash from its own screen.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <functional>

#include "ui/theme.h"

class QWidget;

namespace doc_header {

inline const QString kRemovedForYou = QStringLiteral("Removed for you only — others keep their copy.");

// The top safe-area inset plus 44; the bottom one plus 44.
double docHeaderExtent(const QWidget* context);
double docFooterExtent(const QWidget* context);
// The theme's large body style at 15 px with a line height of 1.4.
ui::TextStyle docBodyStyle(const QWidget* context);

// Closes the soft keyboard and waits until it is down, at most 600 ms.
QCoro::Task<> putKeyboardAway();

// The question before trashing the open document, with the paragraph its sharing calls for.
QString trashQuestion(const QString& kindLabel, bool inSharedFolder, bool shareRoot);
// Asks, trashes and leaves the screen; false when the user declined.
QCoro::Task<bool> deleteOpenDoc(QWidget* context, QString docId, QString kindLabel);

// The trashed toast of the tile screens, shown after deleteOpenDoc trashed a
// document that is not a share root; the home sets it.
inline std::function<void(QWidget* context, const QString& id, const QString& title)> showTrashedToast;

}  // namespace doc_header
