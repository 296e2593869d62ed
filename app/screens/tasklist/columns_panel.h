#pragma once
// The columns panel of a task list: the shown columns in display order, to
// drag into another order by their handles, hide, rename in place, format
// (accounting columns) or delete (the list's own columns); tiles that show
// hidden columns or create new ones; and the switch of the completed
// section's dates. It holds no column data: every change goes through a
// callback and the panel reads the columns anew after it.
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "screens/tasklist/model/column_def.h"
#include "ui/animation.h"
#include "ui/popups.h"

class DialogText;
class EscapeLayer;
class PlateButton;
class QLineEdit;
namespace ui {
class Button;
class ScrollView;
class Toggle;
}  // namespace ui

struct ColumnsPanelConfig {
  std::function<QList<ColDef>()> allColumns;
  std::function<QList<ColDef>()> shownColumns;
  std::function<QString(const ColDef&)> displayName;
  std::function<QString(const QString&)> symbolOf;
  std::function<int(const QString&)> decimalsOf;
  std::function<void(const ColDef&, bool)> setShown;
  std::function<void(const ColDef&, const QString&)> onRename;
  std::function<QCoro::Task<>(ColDef)> onDelete;
  std::function<void(int from, int to)> onReorder;
  std::function<QCoro::Task<std::optional<QString>>(QString kind)> onCreate;
  std::function<QCoro::Task<>(ColDef)> onFormat;
  std::function<bool()> completedDate;
  std::function<void()> onToggleCompletedDate;
  // Shows the short popup notice of a tile that cannot act yet.
  std::function<void()> onPopupToast;
};

class ColumnsPanel : public ui::PopupCard {
 public:
  static constexpr int kWidth = 380;
  static constexpr qint64 kFlashMs = 1400;
  static constexpr qint64 kFlashTintMs = 450;
  static constexpr int kRowH = 52;
  explicit ColumnsPanel(ColumnsPanelConfig config, QWidget* parent = nullptr);
  ~ColumnsPanel() override;
  QSize sizeHint() const override;

  // What a test reaches: the row of a shown column and its parts, the add tiles by label, the switch.
  QWidget* row(const QString& key) const { return rows_.value(key); }
  ui::Button* hideButton(const QString& key) const { return hideButtons_.value(key); }
  ui::Button* menuButton(const QString& key) const { return menuButtons_.value(key); }
  QWidget* handle(const QString& key) const { return handles_.value(key); }
  PlateButton* tile(const QString& label) const;
  QLineEdit* renameField() const { return renameField_; }
  ui::Toggle* completedSwitch() const { return switch_; }
  ui::Button* closeButton() const { return close_; }
  QString hint() const;
  const std::optional<QString>& renaming() const { return _renaming; }
  const std::optional<QString>& flashKey() const { return _flashKey; }
  // How strongly the flashed row is tinted, 0 to 1.
  double flashTint() const { return flashTint_.value(); }
  QStringList rowNames() const;

  void _commitRename(const ColDef& col, const QString& text);
  void _show(const ColDef& col);
  QCoro::Task<> _create(QString kind);
  void _flashRow(const std::optional<QString>& key);
  void _menuAction(const ColDef& col, const QString& action);
  // A drag of a row's handle that ended `rows` rows away from where it began.
  void _dragEnded(const QString& key, int rows);
  void rebuild();

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<ColDef> columnOf(const QString& key) const;
  QWidget* makeRow(const ColDef& col, int index, QWidget* parent);

  ColumnsPanelConfig config_;
  std::optional<QString> _renaming;
  std::optional<QString> _flashKey;
  Timer _flashTimer;
  // The tint of the flashed row, kept on that row while it fades out.
  ui::AnimationController flashTint_{kFlashTintMs};
  std::optional<QString> tintKey_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  EscapeLayer* renameLayer_ = nullptr;
  ui::Button* close_ = nullptr;
  ui::ScrollView* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QList<QWidget*> built_;
  QHash<QString, QWidget*> rows_;
  QHash<QString, ui::Button*> hideButtons_;
  QHash<QString, ui::Button*> menuButtons_;
  QHash<QString, QWidget*> handles_;
  QList<PlateButton*> tiles_;
  QLineEdit* renameField_ = nullptr;
  ui::Toggle* switch_ = nullptr;
  DialogText* hint_ = nullptr;
};

namespace columns_panel {
// Opens the panel at the bottom centre of the window, 56 px above its bottom edge; completes when it closes.
ui::RouteFuture showColumnsPanel(QWidget* context, ColumnsPanelConfig config);
}  // namespace columns_panel
