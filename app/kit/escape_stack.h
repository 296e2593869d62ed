// The escape and back stack of a screen. Transient things (selections, bars,
// menus, panels, in-place edits) register as layers while they are open; Esc
// and every back request first close the soft keyboard, then the topmost
// layer, and only when nothing is left leave the screen, after the
// document's close guard agrees.
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "base/observable.h"
#include "ui/view.h"

struct SoftKeyboard;
class EscapeRegistry;

// The layer priorities shared by every screen; higher closes first.
namespace escape_stack {
inline constexpr int kSelectionPriority = 50;     // tile, card, task and backup multi-selections
inline constexpr int kBarPriority = 100;          // search bars, players, the pages overview
inline constexpr int kPageSelectPriority = 101;   // the page multi-select above the overview
inline constexpr int kPanelPriority = 200;        // menus, drawers, panels, docks, the ink selection
inline constexpr int kInPlaceEditPriority = 300;  // edits inside a window
}  // namespace escape_stack

// One registration in a registry.
class EscapeEntry {
 public:
  EscapeEntry(EscapeRegistry* registry, int priority, std::function<bool()> onEscape, bool saveOnLeave,
              int sequence)
      : registry_(registry),
        priority_(priority),
        onEscape_(std::move(onEscape)),
        saveOnLeave_(saveOnLeave),
        sequence_(sequence) {}

  // Takes the entry out of its registry; once, later calls do nothing.
  void dispose();

  int priority() const { return priority_; }
  bool saveOnLeave() const { return saveOnLeave_; }
  int sequence() const { return sequence_; }
  bool removed() const { return removed_; }

 private:
  friend class EscapeRegistry;
  EscapeRegistry* registry_;  // none once the registry is gone
  int priority_;
  std::function<bool()> onEscape_;  // true: the press was consumed
  bool saveOnLeave_;
  int sequence_;
  bool removed_ = false;
};

// The open layers of one boundary, in registration order.
class EscapeRegistry {
 public:
  EscapeRegistry() = default;
  ~EscapeRegistry();
  EscapeRegistry(const EscapeRegistry&) = delete;
  EscapeRegistry& operator=(const EscapeRegistry&) = delete;

  std::shared_ptr<EscapeEntry> push(std::function<bool()> onEscape, int priority, bool saveOnLeave = false);
  bool hasOpenLayer() const { return !entries_.empty(); }
  // Asks the entries, highest priority and newest first, until one consumes
  // the press; each that does not is removed. False when none did.
  bool dismissTop();
  // Runs every entry that saves on leave, in the same order; removes nothing.
  void dismissForLeave();
  Subscription listen(std::function<void()> listener) { return changed_.listen(std::move(listener)); }

 private:
  friend class EscapeEntry;
  void remove(EscapeEntry* entry);
  std::vector<std::shared_ptr<EscapeEntry>> closingOrder() const;

  std::vector<std::shared_ptr<EscapeEntry>> entries_;
  int nextSequence_ = 0;
  Notifier changed_;
};

// Publishes a boundary's registry to the views below it.
class EscapeScope {
 public:
  static void provide(QWidget* owner, EscapeRegistry* registry);
  // The registry of the nearest boundary at or above `context`; none outside every boundary.
  static EscapeRegistry* maybeOf(const QWidget* context);
};

// Makes the view it belongs to an escape layer while active: Esc or Back then
// run `onEscape` (the layer always consumes the press) before anything below
// it. Outside every boundary it does nothing.
class EscapeLayer : public QObject {
 public:
  // Belongs to `child` and ends with it; starts inactive. The label names it
  // for debugging (its object name) and is never shown.
  EscapeLayer(QWidget* child, int priority, QString label, std::function<void()> onEscape,
              bool saveOnLeave = false);
  ~EscapeLayer() override;

  void setActive(bool active);
  bool active() const { return active_; }
  // Takes effect when the layer next opens: an open layer keeps the priority it opened with.
  void setPriority(int priority);
  void setOnEscape(std::function<void()> onEscape) { onEscape_ = std::move(onEscape); }
  bool registered() const { return entry_ != nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sync();

  QWidget* child_;
  bool active_ = false;
  int priority_;
  std::function<void()> onEscape_;
  bool saveOnLeave_;
  std::shared_ptr<EscapeEntry> entry_;
};

// Wraps a full screen: owns its layers' registry, takes Esc, and guards its
// route against popping by itself while there is something to close first
// or a close guard to ask.
class EscapeBoundary : public ui::View {
 public:
  EscapeBoundary(QWidget* child, SoftKeyboard& keyboard, QWidget* parent = nullptr);

  // Leaves the nearest boundary at or above `context` as Back would, saving
  // the layers that save on leave. False, doing nothing, when there is none.
  static bool leave(QWidget* context);

  EscapeRegistry& registry() { return registry_; }
  // The route must refuse to pop by itself: a close guard, an open layer or the soft keyboard.
  bool intercepts() const;
  // Closes the keyboard or the topmost layer; false when there was nothing to close.
  bool peel();
  // Leaves the screen once the close guard (if any) agrees.
  QCoro::Task<> leaveScreen(bool closeLayers = false);

 protected:
  void layoutChildren() override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void guardRoute();
  void focusAfterStart();
  void takeBackLostFocus(QWidget* old, QWidget* now);

  QPointer<QWidget> child_;
  SoftKeyboard& keyboard_;
  EscapeRegistry registry_;
  bool leaving_ = false;  // a guarded leave awaits its answer
};
