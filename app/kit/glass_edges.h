// Edges of glass chrome: content scrolling under a floating bar is dimmed by an
// edge fade in the colour of whatever lies under each part of it. Pages that
// are not the page colour register as tint sources; the content tone tells
// chrome which colour lies under a point.
#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "base/observable.h"
#include "ui/view.h"

class EdgeTintSource;

// The registry of tint sources of one screen.
class EdgeTints {
 public:
  // `extra` (optional) also repaints the tinted views: sources do not report their own movement.
  explicit EdgeTints(Notifier* extra = nullptr);
  ~EdgeTints();

  const std::vector<EdgeTintSource*>& sources() const { return sources_; }
  std::optional<QColor> base() const { return base_; }
  void setBase(std::optional<QColor> base);
  // Notifies while alive, on every registration, removal and change of a source or the base.
  Notifier& notifier() { return changed_; }
  // The tints' own notices and those of the extra notifier.
  Notifier& changes() { return changes_; }
  void _changed();
  void dispose();
  bool isAlive() const { return alive_; }

 private:
  friend class EdgeTintSource;
  void add(EdgeTintSource* source);
  void remove(EdgeTintSource* source);
  std::vector<EdgeTintSource*> sources_;
  std::optional<QColor> base_;
  Notifier changed_, changes_;
  Subscription extra_;
  bool alive_ = true;
};

// A page of its own colour and corner radius under the chrome; it registers
// with the tints of its scope while shown.
class EdgeTintSource : public ui::View {
 public:
  EdgeTintSource(QColor color, double radius, QWidget* parent = nullptr);
  ~EdgeTintSource() override;
  QColor color() const { return color_; }
  double radius() const { return radius_; }
  void setColor(QColor color);
  void setRadius(double radius);
  void setTints(EdgeTints* tints);
  EdgeTints* tints() const { return tints_; }
  bool isAttached() const { return attached_; }

 protected:
  bool event(QEvent* event) override;

 private:
  friend class EdgeTints;
  void attach();
  void detach();
  QColor color_;
  double radius_;
  EdgeTints* tints_ = nullptr;
  bool attached_ = false;
};

// The gradient of a fade under an edge: from the edge (opacity 0.85) to clear, along a half cosine.
class EdgeFade : public QWidget {
 public:
  static constexpr int kStops = 11;
  EdgeFade(bool top, QWidget* parent = nullptr);
  static QLinearGradient _gradient(const QColor& color, bool top, const QRectF& rect);
  void setOpacity(double opacity);
  double opacity() const { return opacity_; }
  bool isTop() const { return top_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void listen();
  bool top_;
  double opacity_ = 1;
  EdgeTints* listening_ = nullptr;
  Subscription changes_;
};

// Samples the colour under a point of its area: for the status bar's style, a
// painter or a listener that wants readable ink over the content.
class ContentTone : public QWidget {
 public:
  // `alignment` -1..1 on each axis: the sample point within the area.
  explicit ContentTone(QPointF alignment, QWidget* parent = nullptr);
  std::function<void(QPainter&, const QRectF&, const QColor&)> painter;
  std::function<void(const QColor&)> onTone;
  bool annotate = false;
  // The tone the last paint found.
  std::optional<QColor> tone() const { return tone_; }
  // With annotate: true for dark status-bar icons (a light tone), false for light ones.
  std::optional<bool> darkStatusIcons() const { return darkIcons_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void listen();
  QPointF alignment_;
  std::optional<QColor> tone_, reported_;
  std::optional<bool> darkIcons_;
  EdgeTints* listening_ = nullptr;
  Subscription changes_;
};

// The glow behind a title on a glass capsule that fills the capsule: a content tone sampled at its centre,
// painted as a stadium 4 px inside it in the tone at 60 %, its edge softened over the 14 px of its blur.
// Owners set onTone to choose the title's ink (glass::inkOn).
class TitleHaze : public ContentTone {
 public:
  explicit TitleHaze(QWidget* parent = nullptr);
  static void paint(QPainter& painter, const QRectF& capsule, const QColor& tone);
};

namespace glass {

// The colour under `point` (in `box`'s coordinates): the first registered source whose
// rounded bounds hold it, else `fallback`.
QColor contentToneAt(const QWidget* box, QPointF point, EdgeTints* tints, const QColor& fallback);

// Fades laid over a scrolling view: a top fade of top padding + 36 when `top`, a
// bottom fade of bottom padding + 116, and a strip of `blocker` px along the
// bottom that absorbs pointers. They follow the view's geometry.
struct EdgeFades {
  EdgeFade* top = nullptr;
  EdgeFade* bottom = nullptr;
  QWidget* blocker = nullptr;
};
EdgeFades withEdgeFades(QWidget* view, std::optional<double> blocker = std::nullopt, bool top = false,
                        double topPadding = 0, double bottomPadding = 0);
// The height kept for the floating bottom search row.
double bottomSearchReach(double bottomPadding = 0, bool action = true);

}  // namespace glass
