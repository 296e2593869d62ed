#pragma once
// The small shared pieces of the tile screens: the one-field prompt, the
// confirmation, the tile colour palette, the folder pickers built on the tile
// tree and the toasts after tiles went to the trash or the archive.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

#include "kit/tile_action_bar.h"
#include "kit/tile_buttons.h"
#include "repo/doc_preview.h"
#include "ui/popups.h"
#include "ui/view.h"

class QWidget;

// The answer of the move/copy picker: copy or move, and the target folder ("" Home).
struct MoveCopyPick {
  bool copy = false;
  QString target;
  bool operator==(const MoveCopyPick&) const = default;
};

namespace doc_tile {

QCoro::Task<std::optional<QString>> promptText(QWidget* context, QString initial, QString hint, QString title,
                                               QString confirm = QStringLiteral("Save"));
// A card of choices under a heading, one row each, the destructive one in the error colour; the index
// chosen, or nothing when dismissed.
QCoro::Task<std::optional<int>> chooseAction(QWidget* context, QString title, QStringList actions,
                                             std::optional<int> destructive = std::nullopt);
QCoro::Task<bool> confirmDialog(QWidget* context, QString confirm, QString message, QString title);
// The picked colour text as in the palette, "" for none; nothing when dismissed.
QCoro::Task<std::optional<QString>> pickColor(QWidget* context, std::optional<QString> current);
QCoro::Task<std::optional<MoveCopyPick>> pickMoveCopy(QWidget* context, QString fromFolder, QStringList ids,
                                                      bool allowMove = true, QString newFolderIn = {},
                                                      std::optional<QString> withinShareOf = std::nullopt);
QCoro::Task<std::optional<QString>> pickFolder(QWidget* context);
// Another document to send items to: one of the candidates, or one made on the spot by onCreate.
struct MoveCopyDocPick {
  bool copy = false;
  DocSummary target;
};
QCoro::Task<std::optional<MoveCopyDocPick>> pickMoveCopyDoc(
    QWidget* context, QList<DocSummary> candidates, QString createLabel = QStringLiteral("New"),
    std::function<QCoro::Task<std::optional<DocSummary>>()> onCreate = {});
// A document to link to, never the asking one.
QCoro::Task<std::optional<DocSummary>> pickDocLink(QWidget* context, QString askingId);

void showTrashedSnackBar(QWidget* context, QStringList ids, QStringList titles,
                         std::function<void()> afterUndo = {});
void showArchivedSnackBar(QWidget* context, std::function<void()> reload, QStringList ids,
                          QStringList titles);

// A plain toast in the screen's pane; one that reads like a failure stays until dismissed.
void showTileToast(QWidget* context, const QString& text);

QWidget* tileActionBar(std::vector<TileAction> actions, int count, std::function<void()> onCancel);

}  // namespace doc_tile
