// Floating chrome: the header and bottom bars float over the page, each over an
// edge fade, and fade out and back in when a screen hides its chrome. While a
// bar fades, its glass is lifted out of the bar's opacity layer and painted by
// the fade at the fade's strength, so that it keeps blurring the real backdrop.
#pragma once

#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>

#include "base/observable.h"
#include "kit/glass.h"
#include "kit/glass_edges.h"
#include "ui/animation.h"
#include "ui/backdrop.h"
#include "ui/view.h"

// What a screen tells the floating chrome inside it.
struct FloatingChromeScope {
  Observable<bool>* hidden = nullptr;  // none: the chrome is never hidden
  double topFadeReach = 36;
  bool blur = true;
  EdgeTints* tints = nullptr;

  static constexpr double kDefaultTopFadeReach = 36;
  static void provide(QWidget* owner, const FloatingChromeScope& scope);
  static Observable<bool>* hiddenOf(const QWidget* context);
  static double topFadeReachOf(const QWidget* context);
  static EdgeTints* tintsOf(const QWidget* context);
  static bool blurOf(const QWidget*) { return true; }
  // Dependants rebuild when the hidden flag, the reach or the tints differ; blur is not compared.
  bool operator==(const FloatingChromeScope& other) const {
    return hidden == other.hidden && topFadeReach == other.topFadeReach && tints == other.tints;
  }
};

// Paints its one child at the strength `fade` (0 hidden, 1 shown). Strictly
// between the two the fade is lifted: it paints the glass of the clients inside
// the child itself, blurred at that strength, and the child through an opacity layer.
class ChromeFade : public ui::View {
 public:
  explicit ChromeFade(QWidget* child, QWidget* parent = nullptr);
  double fade() const { return fade_; }
  void setFade(double fade);
  bool isLifted() const { return fade_ > 0 && fade_ < 1; }
  QWidget* child() const { return child_; }
  // How many times the backdrops of the lifted glass were blurred.
  int liftedFilterRuns() const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintLiftedGlass(QPainter& painter);
  QWidget* child_;
  double fade_ = 1;
  // Each lifted area's blurred backdrop and finish, kept from frame to frame.
  struct LiftedArea {
    ui::backdrop::FilteredBackdrop backdrop;
    GlassPaneFinish finish;
    bool used = false;
  };
  std::map<std::pair<const QWidget*, int>, LiftedArea> lifted_;
};

// A floating bar: along the top edge (`top`) or the bottom edge, over an edge
// fade that dims the content beneath it. With a hidden flag in the scope, the
// bar and its fade follow it: out over 160 ms, in over 180 ms, and no pointer
// reaches the bar from the moment it is hidden.
class FloatingChromeFade : public ui::View {
 public:
  static constexpr qint64 kHideMs = 160;
  static constexpr qint64 kShowMs = 180;
  static constexpr double kBottomFadeReach = 36;

  FloatingChromeFade(QWidget* bar, bool top, QWidget* parent = nullptr);
  ~FloatingChromeFade() override;
  QSize sizeHint() const override;
  double fadeValue() const { return fade_.value(); }
  // The fade box around the bar; none while the scope has no hidden flag.
  ChromeFade* fadeBox() const { return box_; }
  EdgeFade* edgeFade() const { return edge_.data(); }
  // A top bar's strip along its top edge, as tall as the top safe-area padding but at
  // least 1 px, sampling the content's tone at its top centre for the status bar's
  // style; none for a bottom bar.
  ContentTone* toneStrip() const { return tone_; }
  void setTopPadding(double padding);
  // Where the edge fade stands, in the parent's coordinates.
  QRect edgeFadeGeometry() const;

 protected:
  void layoutChildren() override;
  bool event(QEvent* event) override;

 private:
  void follow();
  void hiddenChanged(bool hidden);
  void apply();
  QWidget* bar_;
  bool top_;
  ChromeFade* box_ = nullptr;
  ContentTone* tone_ = nullptr;
  double topPadding_ = 0;
  QPointer<EdgeFade> edge_;  // a sibling: the parent may delete it first
  Observable<bool>* hidden_ = nullptr;
  bool followed_ = false;
  Subscription hiddenSubscription_;
  const void* scope_ = nullptr;
  Subscription scopeSubscription_;
  ui::AnimationController fade_{FloatingChromeFade::kShowMs};
};
