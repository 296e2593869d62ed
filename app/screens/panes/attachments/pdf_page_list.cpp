#include "screens/panes/attachments/pdf_page_list.h"

#include <QLineF>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>

#include "base/uncaught.h"
#include "pdf/pdf_js_io.h"
#include "screens/panes/attachments/viewer_controls.h"

namespace {

// The list scroll of one wheel notch.
constexpr double kPdfWheelNotch = 60;

}  // namespace

PdfPageList::PdfPageList(QWidget* page, PdfPageListHooks hooks) : page_(page), hooks_(std::move(hooks)) {
  wheelSettle_.setCallback([this] { zoomSettled(); });
}

int PdfPageList::pageCount() const { return doc_ ? doc_->pageCount() : 0; }

void PdfPageList::open(PdfJsDocPtr doc, QList<double> aspects) {
  doc_ = std::move(doc);
  aspects_ = std::move(aspects);
}

void PdfPageList::unzoom() {
  wheelSettle_.stop();
  setTransform(1, 0);
  pdfOffset_ = std::clamp(pdfOffset_, 0.0, maxOffset());
}

void PdfPageList::wheel(QWheelEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    // Ctrl+wheel, and the pinch of a touchpad that arrives as one, zoom about the pointer.
    const double steps = event->angleDelta().y() / 120.0;
    const QPointF at = event->position();
    placeAt(pointAt(at), at,
            std::clamp(pdfScale_ * std::pow(1.25, steps), 1.0, attachment_pager::kMaxPdfScale));
    wheelSettle_.start(attachment_pager::kWheelZoomSettleMs);
  } else {
    const QPointF d = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 120.0 * kPdfWheelNotch
                                                   : QPointF(event->pixelDelta());
    scrollBy(-d.y() / pdfScale_);
    if (hooks_.zoomed()) panBy(d.x());
  }
}

// A trackpad's pinch: a scale change per step, settled when the fingers lift.
void PdfPageList::nativeGesture(QNativeGestureEvent* g) {
  const QPointF at = g->position();
  switch (g->gestureType()) {
    case Qt::BeginNativeGesture:
      nativeZoom_ = true;
      break;
    case Qt::ZoomNativeGesture:
      placeAt(pointAt(at), at, std::clamp(pdfScale_ * (1 + g->value()), 1.0, attachment_pager::kMaxPdfScale));
      if (!nativeZoom_) wheelSettle_.start(attachment_pager::kWheelZoomSettleMs);
      break;
    case Qt::SmartZoomNativeGesture:
      toggleZoomAt(at);
      break;
    case Qt::EndNativeGesture:
      if (std::exchange(nativeZoom_, false)) zoomSettled();
      break;
    default:
      break;
  }
}

double PdfPageList::pageWidth() const { return std::clamp(page_->width() - 24.0, 100.0, 900.0); }

double PdfPageList::pageTop(int page) const { return tops_.value(page - 1); }

double PdfPageList::pageHeight(int page) const { return pageWidth() * aspects_.value(page - 1, 1.4); }

double PdfPageList::maxOffset() const { return std::max(0.0, listExtent_ + zoomRoom_ - page_->height()); }

void PdfPageList::layout() {
  const double w = pageWidth();
  tops_.clear();
  double y = attachment_pager::kPdfGap;
  for (double aspect : std::as_const(aspects_)) {
    tops_.append(y);
    y += w * aspect + attachment_pager::kPdfGap;
  }
  listExtent_ = y;
  setTransform(pdfScale_, pdfShift_);
  pdfOffset_ = std::clamp(pdfOffset_, 0.0, maxOffset());
  requestRenders();
}

QRectF PdfPageList::pageRect(int page) const {
  if (page < 1 || page > tops_.size()) return {};
  const double w = pageWidth();
  const QRectF c((page_->width() - w) / 2, pageTop(page), w, pageHeight(page));
  return QRectF(c.x() * pdfScale_ + pdfShift_, (c.y() - pdfOffset_) * pdfScale_, c.width() * pdfScale_,
                c.height() * pdfScale_);
}

QPointF PdfPageList::pointAt(QPointF view) const {
  return QPointF((view.x() - pdfShift_) / pdfScale_, pdfOffset_ + view.y() / pdfScale_);
}

// The content point lands under the view point at the scale, as far as the bounds allow.
void PdfPageList::placeAt(QPointF content, QPointF view, double scale) {
  const double tx = std::clamp(view.x() - content.x() * scale, page_->width() * (1 - scale), 0.0);
  setTransform(scale, tx);
  pdfOffset_ =
      std::clamp(content.y() - view.y() / scale, 0.0, std::max(listExtent_ - page_->height() / scale, 0.0));
  page_->update();
  requestRenders();
}

void PdfPageList::setTransform(double scale, double shift) {
  pdfScale_ = scale;
  pdfShift_ = shift;
  // Room after the last page, so that the scaled list still scrolls to its end.
  const double room = scale > 1 ? page_->height() * (1 - 1 / scale) : 0;
  if (std::abs(room - zoomRoom_) > 0.5) zoomRoom_ = room;
}

void PdfPageList::scrollBy(double dy) {
  const double o = std::clamp(pdfOffset_ + dy, 0.0, maxOffset());
  if (o == pdfOffset_) return;
  pdfOffset_ = o;
  page_->update();
  requestRenders();
}

void PdfPageList::panBy(double dx) {
  const double tx = std::clamp(pdfShift_ + dx, page_->width() * (1 - pdfScale_), 0.0);
  if (tx == pdfShift_) return;
  pdfShift_ = tx;
  page_->update();
}

void PdfPageList::zoomSettled() {
  wheelSettle_.stop();
  double s = pdfScale_;
  if (s <= 1.01 && s != 1) {
    // Nearly 1 is 1, with the content at the top left corner kept.
    placeAt(pointAt(QPointF(0, 0)), QPointF(0, 0), 1);
    s = 1;
  }
  hooks_.setZoom(s > 1.01);
  const int quality = s <= 1.01 ? 1 : std::clamp(int(std::ceil(s)), 2, 3);
  if (quality != renderScale_) {
    renderScale_ = quality;
    page_->update();
    requestRenders();
  }
}

void PdfPageList::toggleZoomAt(QPointF at) {
  const QPointF content = pointAt(at);
  placeAt(content, at, pdfScale_ > 1.01 ? 1 : 2.5);
  zoomSettled();
}

// Touch pointers only: two pinch about their midpoint, one drags the list
// (sideways only while zoomed; an unzoomed sideways drag turns the pager's page).
void PdfPageList::onPointer(const ui::PointerEvent& e) {
  if (e.device != ui::PointerDevice::Touch || !doc_) return;
  const QPointF at = e.localPosition(page_);
  const auto found = std::find_if(touchPoints_.begin(), touchPoints_.end(),
                                  [&](const auto& p) { return p.first == e.pointer; });
  const auto midpoint = [this] { return (touchPoints_[0].second + touchPoints_[1].second) / 2; };
  const auto distance = [this] { return QLineF(touchPoints_[0].second, touchPoints_[1].second).length(); };
  switch (e.phase) {
    case ui::PointerPhase::Down:
      touchPoints_.emplace_back(e.pointer, at);
      if (touchPoints_.size() == 1) {
        touchFrom_ = at;
        touchScrolls_ = false;
      }
      if (touchPoints_.size() == 2) {
        pinchDistance_ = std::max(distance(), 1.0);
        pinchScale_ = pdfScale_;
        pinchFocus_ = pointAt(midpoint());
        pinching_ = true;
        touchFrom_.reset();
      }
      return;
    case ui::PointerPhase::Move: {
      if (found == touchPoints_.end()) return;
      const QPointF before = found->second;
      found->second = at;
      if (pinching_ && touchPoints_.size() >= 2) {
        const double scale =
            std::clamp(pinchScale_ * distance() / pinchDistance_, 1.0, attachment_pager::kMaxPdfScale);
        placeAt(pinchFocus_, midpoint(), scale);
        return;
      }
      if (pinching_ || !touchFrom_ || touchPoints_.size() != 1) return;
      if (!touchScrolls_) {
        const QPointF moved = at - *touchFrom_;
        if (moved.manhattanLength() < ui::gesture_settings::kTouchSlop) return;
        touchScrolls_ = hooks_.zoomed() || std::abs(moved.y()) > std::abs(moved.x());
        if (!touchScrolls_) {
          touchFrom_.reset();
          return;
        }
      }
      const QPointF d = at - before;
      if (hooks_.zoomed()) panBy(d.x());
      scrollBy(-d.y() / pdfScale_);
      return;
    }
    case ui::PointerPhase::Up:
    case ui::PointerPhase::Cancel: {
      if (found == touchPoints_.end()) return;
      touchPoints_.erase(found);
      if (touchPoints_.empty()) touchFrom_.reset();
      if (pinching_ && touchPoints_.size() < 2) {
        pinching_ = false;
        zoomSettled();
      }
      return;
    }
    default:
      return;
  }
}

// Pages are rendered as they come into view, at the width of the layout, the
// screen's pixel ratio (at most 2) and the render scale.
void PdfPageList::requestRenders() {
  if (!doc_ || tops_.isEmpty() || page_->height() <= 0) return;
  const int scale = renderScale_;
  for (int n = 1; n <= tops_.size(); ++n) {
    const QRectF r = pageRect(n);
    if (r.bottom() < 0) continue;
    if (r.top() > page_->height()) break;
    const QPair<int, int> key(n, scale);
    if (renders_.contains(key) || rendering_.contains(key)) continue;
    rendering_.insert(key);
    uncaught::launch(renderPage(n, scale));
  }
}

QCoro::Task<> PdfPageList::renderPage(int page, int scale) {
  const QPointer<QWidget> self(page_);
  const double ratio = std::clamp(page_->devicePixelRatioF(), 1.0, 2.0);
  const int px = int(std::clamp(pageWidth() * ratio * scale, 100.0, 3200.0));
  const PdfJsDocPtr doc = doc_;
  QByteArray bmp;
  try {
    auto rendering = pdf_js_io::_renderPdfPageBmp(doc, page, aspects_.value(page - 1), px);
    bmp = co_await std::move(rendering);
  } catch (const std::exception&) {
    bmp.clear();
  }
  if (!self) co_return;
  rendering_.remove({page, scale});
  // A failed render keeps the placeholder; the next layout or scroll asks again.
  QImage picture = bmp.isEmpty() ? QImage() : QImage::fromData(bmp, "BMP");
  if (picture.isNull()) co_return;
  renders_.insert({page, scale}, std::move(picture));
  dropFarRenders();
  page_->update();
}

// Renders stay while the page lives, within a memory budget: past it the
// renders of the pages farthest from the view go first.
void PdfPageList::dropFarRenders() {
  qsizetype bytes = 0;
  for (const QImage& image : std::as_const(renders_)) bytes += image.sizeInBytes();
  if (bytes <= attachment_pager::kPdfRenderBudget) return;
  int first = 0, last = 0;
  for (int n = 1; n <= tops_.size(); ++n) {
    const QRectF r = pageRect(n);
    if (r.bottom() < 0) continue;
    if (r.top() > page_->height()) break;
    if (!first) first = n;
    last = n;
  }
  const auto distance = [&](int page) { return page < first ? first - page : page > last ? page - last : 0; };
  QList<QPair<int, int>> keys = renders_.keys();
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    if (distance(a.first) != distance(b.first)) return distance(a.first) > distance(b.first);
    return (a.second == renderScale_) < (b.second == renderScale_);
  });
  for (const QPair<int, int>& key : keys) {
    if (bytes <= attachment_pager::kPdfRenderBudget) break;
    // What shows now stays.
    if (distance(key.first) == 0 && key.second == renderScale_) continue;
    bytes -= renders_.value(key).sizeInBytes();
    renders_.remove(key);
  }
}

void PdfPageList::paint(QPainter& p, const QRect& dirty) {
  using viewer_look::spinner;
  using viewer_look::white;
  for (int n = 1; n <= tops_.size(); ++n) {
    const QRectF r = pageRect(n);
    if (r.bottom() < dirty.top()) continue;
    if (r.top() > dirty.bottom()) break;
    const QImage shown = picture(n);
    if (shown.isNull()) {
      // The page's shape until its render is ready.
      p.setPen(Qt::NoPen);
      p.setBrush(white(0.08));
      p.drawRoundedRect(r, 12 * pdfScale_, 12 * pdfScale_);
      spinner(p, r.center(), 20);
      continue;
    }
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(r, 12 * pdfScale_, 12 * pdfScale_);
    p.setClipPath(clip);
    p.drawImage(r, shown);
    p.restore();
  }
}

QImage PdfPageList::picture(int page) const {
  // The render at the current quality, else the one shown before it.
  for (int scale : {renderScale_, 3, 2, 1})
    if (const auto it = renders_.constFind({page, scale}); it != renders_.cend()) return *it;
  return {};
}
