// A stack of routes inside one pane.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "ui/route.h"

namespace ui {

class NavigatorObserver {
 public:
  virtual ~NavigatorObserver() = default;
  virtual void didPush(Route& /*route*/, Route* /*previous*/) {}
  virtual void didPop(Route& /*route*/, Route* /*previous*/) {}
  virtual void didRemove(Route& /*route*/, Route* /*previous*/) {}
  virtual void didReplace(Route& /*route*/, Route* /*old*/) {}
  // The route has left for good (after its closing transition, or at once when removed).
  virtual void didDiscard(Route& /*route*/) {}
};

class Navigator : public QWidget {
 public:
  explicit Navigator(QWidget* parent = nullptr);
  ~Navigator() override;

  // The nearest navigator at or above `widget`.
  static Navigator* maybeOf(const QWidget* widget);
  // The route whose page holds `widget`, or none.
  static Route* routeOf(const QWidget* widget);

  // Pushes the route; the future completes with the result it is popped with.
  RouteFuture push(std::unique_ptr<Route> route);
  // Pops the top route with `result`; false when it is the only one.
  bool pop(const QVariant& result = {});
  bool canPop() const;
  // A pop request (Back): refused while the top route will not pop by itself.
  // True when the request was handled (popped or refused).
  bool maybePop(const QVariant& result = {});
  // Replaces `old` by `route` without transitions; `old` completes empty.
  RouteFuture replace(Route& old, std::unique_ptr<Route> route);
  // Takes a route out at once, wherever it lies; it completes empty.
  void remove(Route& route);
  void popUntil(const std::function<bool(const Route&)>& keep);

  Route* top() const;
  // The route drawn directly above `route`, a leaving one included; none for the topmost.
  Route* covering(const Route& route) const;
  const std::vector<std::unique_ptr<Route>>& routes() const { return routes_; }
  void addObserver(NavigatorObserver* observer);
  void removeObserver(NavigatorObserver* observer);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void install(Route& route);
  void startTransition(Route& route, bool forward);
  void finishPop(Route* route);
  void discard(std::unique_ptr<Route> route);
  std::unique_ptr<Route> take(Route& route);
  void layoutRoutes();
  // Bottom to top: the stack, then the routes running their closing transition.
  std::vector<Route*> drawOrder() const;
  int indexOf(const Route& route) const;

  std::vector<std::unique_ptr<Route>> routes_;
  std::vector<std::unique_ptr<Route>> leaving_;  // popped, running their closing transition
  std::vector<NavigatorObserver*> observers_;
};

}  // namespace ui
