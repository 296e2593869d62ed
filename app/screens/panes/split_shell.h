#pragma once
// The root of what the signed-in user sees: one pane, or two side by side or
// one above the other with a draggable divider. Each pane is its own stack of
// screens (navigator, toast host, home screen at the bottom). A document can
// be opened in the other pane, a pane expanded over the whole shell, the
// divider swapped or dragged to an edge to close a pane. The split is kept in
// the resume record and shown again at the next start.
#include <QCoro/QCoroTask>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <array>
#include <functional>
#include <map>
#include <optional>

#include "platform/widgets/keyboard_inset_io.h"
#include "repo/doc_preview.h"
#include "screens/panes/divider_settle.h"
#include "screens/panes/split_grip.h"
#include "screens/panes/split_layout.h"
#include "screens/panes/split_pane.h"
#include "theme/app_theme.h"
#include "ui/animation.h"
#include "ui/view.h"

class SplitShell;
namespace ui {
class Navigator;
}

// The split state and its commands for the views below the shell. Views
// that watch it hear changes of the axis and of the expanded flags only.
struct SplitScope {
  SplitShell* shell = nullptr;
  std::optional<split_layout::Axis> axis;  // none when single or while a pane is expanded
  bool expanded = false;
  std::optional<split_layout::Axis> expandedAxis;

  bool operator==(const SplitScope& other) const {
    return shell == other.shell && axis == other.axis && expanded == other.expanded &&
           expandedAxis == other.expandedAxis;
  }

  // The nearest scope above the context; none outside the shell.
  static std::optional<SplitScope> maybeOf(const QWidget* context);
  // The axis the split button would produce for a window of that size.
  split_layout::Axis targetAxis(QSizeF size) const;
  void toggleSplit(QSizeF windowSize) const;
  void expand(int pane) const;
  QCoro::Task<> openBeside(QWidget* context, DocSummary doc, AppThemeKey key) const;
  // Where the lower pane begins while the keyboard is up in a top/bottom split.
  double keyboardPaneTop() const;
};

class SplitShell : public ui::View {
 public:
  using HomeFactory = std::function<QWidget*(AppThemeKey key)>;
  // The home screen at the bottom of every pane; set once by the home.
  static void setHomeFactory(HomeFactory factory);

  static constexpr qint64 kDeployMs = 340;

  explicit SplitShell(AppThemeKey key, QWidget* parent = nullptr);
  ~SplitShell() override;

  AppThemeKey themeKey() const { return key_; }
  std::optional<split_layout::Axis> axis() const { return _axis; }
  double ratio() const { return _ratio; }
  bool swapped() const { return _swapped; }
  std::optional<int> expandedPane() const { return _expandedPane; }
  int focusedPane() const { return _focusedPane; }
  // The strip the pane without the caret keeps while the keyboard is up.
  double peek() const { return _peek; }
  bool keyboardLayout() const { return _keyboard; }
  bool dragging() const { return _dragging; }
  double travel() const { return _travel; }
  const std::vector<QString>& beside(int pane) const;

  // A pane with its navigator and toast host; none for pane 1 while single.
  SplitPane* pane(int index) const;
  // The navigator that Back goes to: the focused pane's (the only one while
  // single) when it can pop or its top screen has something to close; else none.
  ui::Navigator* backNavigator() const;
  // The grip band over the divider, with its handle and swap button.
  SplitGrip* grip() const { return grip_; }

  // ---- the commands of the split scope ----
  void _toggleSplit(QSizeF windowSize);
  void _expand(int pane);
  QCoro::Task<> _openBeside(QWidget* context, DocSummary doc, AppThemeKey key);

  // ---- the divider ----
  void _dragStart();
  void _dragUpdate(double delta);
  void _dragEnd();
  void _swap();

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void publishScope();
  SplitPane* ensurePane(int index);
  void _release();
  void _dragClose(bool firstSqueezed);
  void _closeSqueezedSlot(bool firstSlot);
  int paneInSlot(bool firstSlot) const;
  void _persistSplit();
  void _runDeploy(int frames);
  void focusPane(int index);
  void guardEnclosingRoute();
  void followSurroundings();
  MediaInsets surroundings() const;
  int caretPane() const;

  AppThemeKey key_;
  std::optional<split_layout::Axis> _axis;
  double _ratio = 0.5;
  bool _swapped = false;
  std::optional<int> _expandedPane;
  std::shared_ptr<int> _splitToken;
  std::map<int, std::vector<QString>> _beside;
  std::array<SplitPane*, 2> panes_{};  // by pane index; a closing of pane 0 exchanges them
  int _focusedPane = 0;
  DividerSettle settle_;
  ui::AnimationController _deployCtl{kDeployMs};
  double _travel = 0;
  double _minFirst = split_layout::kMinFirst;
  double _dragStartRatio = 0.5;
  bool _dragging = false;
  double _peek = split_layout::kPeek;
  SplitGrip* grip_ = nullptr;
  QRectF lineRect_;
  Subscription pointerRoute_;
  const void* guardedRoute_ = nullptr;
  bool insetsListened_ = false;
  bool _keyboard = false;    // the keyboard layout: a top/bottom split with the keyboard up
  bool _caretFirst = false;  // under it, the caret pane sits in the first slot
  bool _peekDrag = false;    // the divider drag moves the strip
  double _shownPeek = split_layout::kPeek;
  int _lastCaretPane = 0;
  QMetaObject::Connection focusConnection_;
};
