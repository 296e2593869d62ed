#pragma once
// Turns the jumpy stream of soft-keyboard insets into two calm values: the
// settled keyboard height that layouts use, and the lift, the part of the
// current rise not settled yet. It remembers the height at which the
// keyboard came to rest per window size, so that the next rise can jump to
// it at once. On a desktop the insets stay 0 and both values stay 0.
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/observable.h"

class QWidget;
namespace ui {
class ScrollView;
}

class KeyboardSettle {
 public:
  static Observable<double>& settled();
  static Observable<double>& lift();

  // Reads the remembered heights' stored text (none when absent).
  static void setLoadHook(std::function<std::optional<QString>()> hook);
  static void setSaveHook(std::function<void(const QString& text)> hook);
  // Feeds update() from the keyboard-inset tracker.
  static void install();

  // The main entry: the view's size, its keyboard inset and bottom padding.
  static void update(QSizeF window, double inset, double padding);
  // Jumps to an expected height.
  static void anticipate(double height);
  // The remembered rest height of the current window, 0 when none.
  static double lastRestHeight();
  // The cache extent for lists above the keyboard.
  static double listCacheExtent() { return settled().value() + 250; }
  // Hands `view`'s owner the extent to build rows ahead, settled + 250 + `extra`, on every change of the
  // settled height (nothing once the view is gone). The returned listener is what untrackViewport removes.
  static Subscription trackViewport(ui::ScrollView* view, std::function<double()> extra,
                                    std::function<void(double extent)> setExtent);
  static void untrackViewport(Subscription& listener) { listener = {}; }

  // The stored form: key=height entries joined by ";", oldest first.
  static QString encodeRests(const std::vector<std::pair<QString, double>>& rests);
  static std::vector<std::pair<QString, double>> decodeRests(const QString& text);

  static const std::vector<std::pair<QString, double>>& rests() { return _rests; }
  static void resetForTests();

  static constexpr int kMaxRests = 6;
  static constexpr qint64 kClimbMs = 450;
  static constexpr qint64 kTallerMs = 300;
  static constexpr qint64 kSettleMs = 90;

 private:
  static void loadRests();
  static void remember(double height);
  static void updateLift();
  static void settle();
  static void revealFocusedField(bool grew);
  static bool trackerInstalled();

  static double _inset;
  static double _floor;
  static double _rest;
  static std::optional<QString> _windowKey;
  static std::vector<std::pair<QString, double>> _rests;
  static bool _restsLoaded;
  static std::optional<double> _anticipated;
  static std::unique_ptr<Timer> _timer;
  static std::function<std::optional<QString>()> _load;
  static std::function<void(const QString&)> _save;
};

// Moves a view that sits on the keyboard's top edge up by the pending lift
// while the keyboard still moves, so that it rides on the keyboard until the
// layout takes the settled height. It shifts the view from where its owner
// places it; nested lifts never move.
class KeyboardLift : public QObject {
 public:
  explicit KeyboardLift(QWidget* view);
  double offset() const { return offset_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow(double lift);
  bool nested() const;
  void apply();

  QPointer<QWidget> view_;
  double offset_ = 0;
  std::optional<double> anchor_;
  double previousSettled_;
  double currentSettled_;
  QPoint placed_;
  bool moving_ = false;
  Subscription liftSub_;
  Subscription settledSub_;
};
