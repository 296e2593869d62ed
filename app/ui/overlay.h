// One layer per window above everything else in it (navigators included) for
// toasts, menus, pop-ups, dialogs, sheets and drag proxies.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

// Shades what lies below and takes every pointer that lands on it; a tap on it
// runs onDismiss when set. As a layer of the overlay it also holds the keys: Esc
// runs onDismiss, and no key reaches the screen below.
class ModalBarrier : public QWidget {
  Q_OBJECT
 public:
  ModalBarrier(QWidget* parent, QColor color);
  std::function<void()> onDismiss;
  // Scales the colour's own opacity, for fading in and out.
  void setOpacity(double opacity);
  QColor color() const { return color_; }
  // The layer's answer to a key, also for keys its navigator's popup page left unhandled.
  void takeKey(QKeyEvent* event);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class Overlay;
  QColor color_;
  double opacity_ = 1;
  bool downOnBarrier_ = false;
  // Where the keyboard focus was when the layer opened, given back when it closes.
  QPointer<QWidget> focusBefore_;
};

class Overlay;

class OverlayEntry {
 public:
  QWidget* widget() const { return widget_; }
  // A filling entry is kept the size of the window.
  bool fills() const { return fills_; }
  bool isMounted() const { return overlay_ != nullptr; }
  // Takes the entry out and deletes its widget.
  void remove();

 private:
  friend class Overlay;
  OverlayEntry(Overlay* overlay, QWidget* widget, bool fills)
      : overlay_(overlay), widget_(widget), fills_(fills) {}
  Overlay* overlay_;
  QPointer<QWidget> widget_;
  bool fills_;
};

class Overlay : public QObject {
 public:
  // The overlay of the window `widget` lies in, made on first use.
  static Overlay& of(QWidget* widget);

  // Inserts `widget` (now owned by the window) at the top, or just above `above`.
  // The caller may keep the entry past its removal; it then reports not mounted.
  std::shared_ptr<OverlayEntry> insert(QWidget* widget, bool fills = false,
                                       const OverlayEntry* above = nullptr);
  std::shared_ptr<OverlayEntry> insertBelow(QWidget* widget, const OverlayEntry* below, bool fills = false);
  void remove(OverlayEntry* entry);
  // Bottom first.
  std::vector<OverlayEntry*> entries() const;

  // A modal layer: a barrier filling the window with `content` on it. Tapping
  // the barrier or pressing Esc runs `onDismiss` when given (which usually
  // removes the entry). The layer holds the keyboard focus while it is open.
  std::shared_ptr<OverlayEntry> insertModal(QWidget* content, QColor barrier,
                                            std::function<void()> onDismiss = {});

  // A back request for the top modal layer: Esc pressed in it, its focused content first, as the user
  // would press it. False when no modal layer is open.
  bool escapeTopModal();

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit Overlay(QWidget* window);
  std::shared_ptr<OverlayEntry> place(QWidget* widget, bool fills, size_t index);
  ModalBarrier* topModal() const;
  // Whether the widget lies in the top modal layer or an entry above it; true when no modal is open.
  bool aboveTopModal(const QWidget* widget) const;
  void returnFocus(QWidget* before);
  void restack();
  QWidget* window_;
  std::vector<std::shared_ptr<OverlayEntry>> entries_;
};

}  // namespace ui
