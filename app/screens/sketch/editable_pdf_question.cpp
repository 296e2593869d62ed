/*
 * Shows the restore-or-flat question as a dialog and maps the index of the chosen action to a
 * Choice, with no valid index or any other index ending as cancel.
 */
#include "screens/sketch/editable_pdf_question.h"

#include <QtCore/QStringList>

#include "ui/popups.h"

namespace editable_pdf {

QCoro::Task<Choice> askRestore(QWidget* anchor) {
  // The order is fixed by the comparisons below: position 1 is the flat import, 2 the restore.
  const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Import flat pages"),
                            QStringLiteral("Restore editable")};
  const ui::RouteFuture chosen = ui::showDialog(
      anchor, QStringLiteral("Editable PDF detected"),
      QStringLiteral(
          "This PDF was exported from Marrowleaf with its sketchpad data embedded. Restore it as a "
          "new, fully editable sketchpad, or import its pages as a flat PDF?"),
      actions);
  const QVariant index = co_await chosen;
  if (!index.isValid()) co_return Choice::cancel;
  if (index.toInt() == 1) co_return Choice::flat;
  if (index.toInt() == 2) co_return Choice::restore;
  co_return Choice::cancel;
}

}  // namespace editable_pdf
