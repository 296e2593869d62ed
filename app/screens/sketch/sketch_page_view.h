#pragma once
// The scrolling, zoomable view of a sketchpad's pages. Only the rows that are
// visible or within the cache extent of the visible part have page canvases;
// a canvas that leaves that extent is dropped with its images (unless a
// gesture is still drawing on it). The wheel scrolls, Shift + wheel and a
// sideways wheel pan, and Ctrl + wheel zooms about the pointer, resting once
// on the zoom that fits the pages.
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <functional>

#include "base/observable.h"
#include "screens/sketch/page_canvas.h"
#include "screens/sketch/sketch_page_layout.h"
#include "ui/view.h"

class SketchPageView : public ui::View {
 public:
  static constexpr double kFitDetent = 0.07;  // in the natural logarithm of zoom / fit zoom

  // paramsFor: the canvas parameters of a page at a width.
  explicit SketchPageView(std::function<PageCanvasParams(int page, double width)> paramsFor,
                          QWidget* parent = nullptr);

  // The pages' aspects; the canvases that exist get their parameters again.
  void setPages(QList<double> aspects);
  void refresh();
  void setInsets(double top, double bottom);
  void setSpread(bool spread);
  void setZoomLocked(bool locked) { zoomLocked_ = locked; }

  sketch_layout::Layout pageLayout() const;
  double zoom() const { return zoom_; }
  double minZoom() const { return sketch_layout::kMinZoom; }
  // Zooms about a point of the view; the content under it stays there.
  void applyZoom(QPointF focal, double zoom);
  // One Ctrl + wheel step.
  void zoomStep(QPointF focal, double factor);
  double vScroll() const { return v_; }
  double hScroll() const { return u_; }
  void jumpTo(double v);
  void jumpToPage(int page);
  int currentPage() const { return pageLayout().currentPage(v_); }
  int mostVisiblePage() const { return pageLayout().mostVisiblePage(v_); }

  // The canvas of a page; none when the page is not built.
  PageCanvas* canvas(int page) const { return canvases_.value(page); }
  QList<int> builtPages() const;
  // Told after every scroll or zoom.
  Notifier& moved() { return moved_; }

  // Whether a finger that lands now pans the view; the number of fingers panning, after each change.
  std::function<bool()> touchPans;
  std::function<void(int panning)> onTouchPan;
  // The round "Add page" button in the footer after the last row.
  std::function<void()> onAddPage;
  void setAddPageShown(bool shown);
  QWidget* addPageButton() const { return addPage_; }

 protected:
  void layoutChildren() override;

 private:
  void onPointer(const ui::PointerEvent& e);
  bool onScroll(const ui::PointerEvent& e);
  void fitOnLayout();
  void place();
  void clampScroll();
  void setScroll(double u, double v);

  std::function<PageCanvasParams(int page, double width)> paramsFor_;
  QList<double> aspects_;
  double zoom_ = 1;
  double top_ = 0, bottom_ = 0;
  bool spread_ = false;
  bool zoomLocked_ = false;
  bool autoFit_ = true;
  QString fitKey_;
  double detent_ = 0;  // accumulated steps while resting on the fit zoom
  double u_ = 0, v_ = 0;
  QHash<int, PageCanvas*> canvases_;
  QSet<int> panning_;
  QWidget* addPage_ = nullptr;
  Notifier moved_;
};
