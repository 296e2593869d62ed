#pragma once
// Where documents started from a widget, shortcut or Quick Settings go, and
// what a home-screen widget shows: the quick-add folder with its picker, the
// quick-add kinds dialog, the widget tiles picker and the widgets' stored
// configurations. The tree picker's view belongs to the tile tree; it
// installs itself here.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

#include "base/stored_json.h"
#include "platform/method_codec.h"
#include "repo/doc_preview.h"
#include "screens/home/quick_launch_ui.h"
#include "screens/home/tile_tree.h"
#include "ui/view.h"

class QWidget;
namespace ui {
class Toggle;
}

namespace quick_launch_ui {

// What a picker shows besides the tree.
struct TreePickerRequest {
  TileTreeMode mode = TileTreeMode::single;
  QString title;
  QString message;
  QString emptyText;
  QString searchHint;
  QString confirmLabel;
  QStringList initial;
  std::optional<int> maxPicks;
  TileTreePickerState::Filter filter;
  // The create button ("New folder"): given the trimmed search text and the selected folder ("" Home),
  // gives the id of the folder it made, or none.
  std::optional<QString> createLabel;
  std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString search, QString parent)> create;
};
using TreePicker = std::function<QCoro::Task<std::optional<TileTreePick>>(QWidget* context, TileNodePtr tree,
                                                                          TreePickerRequest)>;
// The picker's view; none leaves every picker cancelled.
void setTreePicker(TreePicker picker);
// The folder made by the pickers' create button: name and parent ("" Home).
using FolderMaker =
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString name, QString parent)>;
void setFolderMaker(FolderMaker maker);

// A folder new documents may go into: it exists, is a folder, neither trashed nor archived, and not
// view-only.
QCoro::Task<bool> _usableFolder(QString id);
// The pickers' rules: folders (and Home) that are neither view-only nor demo documents.
bool folderPickable(const TileNode& node);
// Everything but the Home root and demo documents.
bool widgetTilePickable(const TileNode& node);
// The message of the quick-add folder picker.
QString quickAddFolderMessage(bool lost);
// The name the create button proposes.
QString proposedFolderName(const QString& search);

QCoro::Task<std::optional<QString>> ensureQuickAddFolder(QWidget* context);
QCoro::Task<std::optional<QString>> pickQuickAddFolder(QWidget* context, bool lost = false);
QCoro::Task<std::optional<QString>> _pickFolder(QWidget* context, std::optional<QString> current,
                                                QString message, QString title);
QCoro::Task<std::optional<QStringList>> pickQuickKinds(QWidget* context, QStringList initial = {});
QCoro::Task<std::optional<QList<DocSummary>>> pickWidgetTiles(QWidget* context, QStringList initial = {});
QCoro::Task<> configureTilesWidget(QWidget* context, qint64 widgetId);
QCoro::Task<> configureQuickWidget(QWidget* context, qint64 widgetId);

// The configuration of the widget among the host's list: none without an entry, empty when
// its "config" is not a text holding a JSON object.
std::optional<stored_json::Object> _widgetConfig(const QList<MethodMap>& widgets, qint64 widgetId);
QString _tilesConfig(const QList<DocSummary>& tiles);
QString _quickConfig(const QStringList& kinds);

}  // namespace quick_launch_ui

// The "Quick-add buttons" dialog's body: four tick rows in the fixed order.
class QuickKindsDialog : public ui::View {
 public:
  explicit QuickKindsDialog(const QStringList& initial, QWidget* parent = nullptr);
  std::function<void(std::optional<QStringList>)> onDone;
  const quick_launch_ui::QuickKindChoice& choice() const { return choice_; }
  QList<ui::Toggle*> ticks() const { return ticks_; }
  QWidget* cancelButton() const { return cancel_; }
  QWidget* doneButton() const { return done_; }
  QSize sizeHint() const override { return {320, 56 + 4 * 44 + 56}; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  quick_launch_ui::QuickKindChoice choice_;
  QList<ui::Toggle*> ticks_;
  QWidget* cancel_;
  QWidget* done_;
};
