// Toasts (snack bars): a short message at the bottom of a messenger's area with
// an optional action and close button, one at a time, the rest queued. The look
// comes from the theme's toast style.
#pragma once

#include <QMarginsF>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "ui/animation.h"
#include "ui/rich_text.h"
#include "ui/view.h"

namespace ui {

// What a toast shows: a plain text (`text`, or the plain text of `rich`), or a
// view of its own made by `view` (a row, a custom body).
struct ToastContent {
  std::optional<QString> text;
  std::optional<RichSpan> rich;
  std::function<QWidget*()> view;

  static ToastContent plain(QString text) { return {std::move(text), std::nullopt, {}}; }
  static ToastContent richText(RichSpan span) { return {std::nullopt, std::move(span), {}}; }
  static ToastContent custom(std::function<QWidget*()> view) {
    return {std::nullopt, std::nullopt, std::move(view)};
  }
  bool isPlainText() const { return !view; }
};

struct ToastAction {
  QString label;
  std::function<void()> onPressed;
};

enum class ToastBehavior { Floating, Fixed };

struct Toast {
  QString key;
  ToastContent content;
  std::optional<ToastAction> action;
  std::optional<bool> showCloseIcon;
  // Unset: a toast with an action stays until dismissed, one without closes after its duration.
  std::optional<bool> persist;
  qint64 durationMs = 4000;
  std::optional<QMarginsF> margin;        // unset: the theme's toast inset
  std::optional<ToastBehavior> behavior;  // unset: the theme's
  qint64 animationMs = 250;

  bool persists() const { return persist.value_or(action.has_value()); }
};

enum class ToastClosedReason { action, dismiss, swipe, timeout, remove };

class ToastView;

// Shows toasts over its content, one at a time.
class ToastMessenger : public View {
 public:
  explicit ToastMessenger(QWidget* parent = nullptr);
  ~ToastMessenger() override;
  // The messenger nearest above `widget`, or none.
  static ToastMessenger* maybeOf(const QWidget* widget);

  // The content the toasts float over; it fills the messenger.
  void setChild(QWidget* child);
  // Queues `toast`; `from` (the widget showing it, this messenger when none)
  // gives the theme whose toast inset applies when the toast has no margin.
  void showToast(Toast toast, const QWidget* from = nullptr);
  // Closes the toast on screen (animated), or removes it at once.
  void hideCurrent(ToastClosedReason reason = ToastClosedReason::dismiss);
  void removeCurrent();
  void clear();

  // The toast on screen (also while it animates), or none.
  const Toast* current() const;
  ToastView* currentView() const { return view_; }
  size_t queued() const { return queue_.size(); }
  std::function<void(const Toast&, ToastClosedReason)> onClosed;

 protected:
  // The toast that showing `toast` shows; the toolkit's messenger shows it as given.
  virtual Toast prepare(Toast toast) { return toast; }
  void layoutChildren() override;

 private:
  friend class ToastView;
  struct Entry {
    Toast toast;
    QMarginsF margin;
  };
  void showNext();
  void finish(ToastClosedReason reason);
  QWidget* child_ = nullptr;
  std::deque<Entry> queue_;
  ToastView* view_ = nullptr;
};

// One toast on screen: it slides in, waits out its duration unless it
// persists, and leaves by its action, its close button, a swipe or the timer.
class ToastView : public View {
 public:
  ToastView(Toast toast, QMarginsF margin, ToastMessenger* messenger);
  const Toast& toast() const { return toast_; }
  QMarginsF margin() const { return margin_; }
  bool isFloating() const;
  // Where the toast stands in a messenger of `area`.
  QRect placeIn(const QRect& area) const;
  void close(ToastClosedReason reason);
  bool isClosing() const { return closing_.has_value(); }
  QRectF actionRect() const;
  QRectF closeRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void layoutChildren() override;

 private:
  QString shownText() const;
  double contentHeight(double width) const;
  Toast toast_;
  QMarginsF margin_;
  ToastMessenger* messenger_;
  QWidget* custom_ = nullptr;
  AnimationController entrance_;
  Timer timeout_;
  double swipe_ = 0;
  std::optional<ToastClosedReason> closing_;
};

}  // namespace ui
