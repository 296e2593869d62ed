// The PDF half of an attachment's page: the pages' list, its zoom and
// scroll, the touch pinch, and the renders kept within a memory budget.
#include "screens/panes/attachment_page.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

#include "base/uncaught.h"
#include "screens/panes/viewer_controls.h"

namespace {

using viewer_look::spinner;
using viewer_look::white;

}  // namespace

double AttachmentPage::pdfPageWidth() const { return std::clamp(width() - 24.0, 100.0, 900.0); }

double AttachmentPage::pdfPageTop(int page) const { return tops_.value(page - 1); }

double AttachmentPage::pdfPageHeight(int page) const {
  return pdfPageWidth() * aspects_.value(page - 1, 1.4);
}

double AttachmentPage::maxPdfOffset() const { return std::max(0.0, listExtent_ + zoomRoom_ - height()); }

void AttachmentPage::layoutPdf() {
  const double w = pdfPageWidth();
  tops_.clear();
  double y = attachment_pager::kPdfGap;
  for (double aspect : std::as_const(aspects_)) {
    tops_.append(y);
    y += w * aspect + attachment_pager::kPdfGap;
  }
  listExtent_ = y;
  setPdfTransform(pdfScale_, pdfShift_);
  pdfOffset_ = std::clamp(pdfOffset_, 0.0, maxPdfOffset());
  requestRenders();
}

QRectF AttachmentPage::pdfPageRect(int page) const {
  if (page < 1 || page > tops_.size()) return {};
  const double w = pdfPageWidth();
  const QRectF c((width() - w) / 2, pdfPageTop(page), w, pdfPageHeight(page));
  return QRectF(c.x() * pdfScale_ + pdfShift_, (c.y() - pdfOffset_) * pdfScale_, c.width() * pdfScale_,
                c.height() * pdfScale_);
}

QPointF AttachmentPage::pdfPointAt(QPointF view) const {
  return QPointF((view.x() - pdfShift_) / pdfScale_, pdfOffset_ + view.y() / pdfScale_);
}

// The content point lands under the view point at the scale, as far as the bounds allow.
void AttachmentPage::pdfView(QPointF content, QPointF view, double scale) {
  const double tx = std::clamp(view.x() - content.x() * scale, width() * (1 - scale), 0.0);
  setPdfTransform(scale, tx);
  pdfOffset_ = std::clamp(content.y() - view.y() / scale, 0.0, std::max(listExtent_ - height() / scale, 0.0));
  update();
  requestRenders();
}

void AttachmentPage::setPdfTransform(double scale, double shift) {
  pdfScale_ = scale;
  pdfShift_ = shift;
  // Room after the last page, so that the scaled list still scrolls to its end.
  const double room = scale > 1 ? height() * (1 - 1 / scale) : 0;
  if (std::abs(room - zoomRoom_) > 0.5) zoomRoom_ = room;
}

void AttachmentPage::scrollPdfBy(double dy) {
  const double o = std::clamp(pdfOffset_ + dy, 0.0, maxPdfOffset());
  if (o == pdfOffset_) return;
  pdfOffset_ = o;
  update();
  requestRenders();
}

void AttachmentPage::panPdfBy(double dx) {
  const double tx = std::clamp(pdfShift_ + dx, width() * (1 - pdfScale_), 0.0);
  if (tx == pdfShift_) return;
  pdfShift_ = tx;
  update();
}

void AttachmentPage::pdfZoomSettled() {
  wheelSettle_.stop();
  double s = pdfScale_;
  if (s <= 1.01 && s != 1) {
    // Nearly 1 is 1, with the content at the top left corner kept.
    pdfView(pdfPointAt(QPointF(0, 0)), QPointF(0, 0), 1);
    s = 1;
  }
  setZoom(s > 1.01);
  const int quality = s <= 1.01 ? 1 : std::clamp(int(std::ceil(s)), 2, 3);
  if (quality != renderScale_) {
    renderScale_ = quality;
    update();
    requestRenders();
  }
}

void AttachmentPage::toggleZoomAt(QPointF at) {
  const QPointF content = pdfPointAt(at);
  pdfView(content, at, pdfScale_ > 1.01 ? 1 : 2.5);
  pdfZoomSettled();
}

// Touch pointers only: two pinch about their midpoint, one drags the list
// (sideways only while zoomed; an unzoomed sideways drag turns the pager's page).
void AttachmentPage::onPdfPointer(const ui::PointerEvent& e) {
  if (e.device != ui::PointerDevice::Touch || !pdf_) return;
  const QPointF at = e.localPosition(this);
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
        pinchFocus_ = pdfPointAt(midpoint());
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
        pdfView(pinchFocus_, midpoint(), scale);
        return;
      }
      if (pinching_ || !touchFrom_ || touchPoints_.size() != 1) return;
      if (!touchScrolls_) {
        const QPointF moved = at - *touchFrom_;
        if (moved.manhattanLength() < ui::gesture_settings::kTouchSlop) return;
        touchScrolls_ = zoomed_ || std::abs(moved.y()) > std::abs(moved.x());
        if (!touchScrolls_) {
          touchFrom_.reset();
          return;
        }
      }
      const QPointF d = at - before;
      if (zoomed_) panPdfBy(d.x());
      scrollPdfBy(-d.y() / pdfScale_);
      return;
    }
    case ui::PointerPhase::Up:
    case ui::PointerPhase::Cancel: {
      if (found == touchPoints_.end()) return;
      touchPoints_.erase(found);
      if (touchPoints_.empty()) touchFrom_.reset();
      if (pinching_ && touchPoints_.size() < 2) {
        pinching_ = false;
        pdfZoomSettled();
      }
      return;
    }
    default:
      return;
  }
}

// Pages are rendered as they come into view, at the width of the layout, the
// screen's pixel ratio (at most 2) and the render scale.
void AttachmentPage::requestRenders() {
  if (!pdf_ || tops_.isEmpty() || height() <= 0) return;
  const int scale = renderScale_;
  for (int n = 1; n <= tops_.size(); ++n) {
    const QRectF r = pdfPageRect(n);
    if (r.bottom() < 0) continue;
    if (r.top() > height()) break;
    const QPair<int, int> key(n, scale);
    if (renders_.contains(key) || rendering_.contains(key)) continue;
    rendering_.insert(key);
    uncaught::launch(renderPage(n, scale));
  }
}

QCoro::Task<> AttachmentPage::renderPage(int page, int scale) {
  const QPointer<AttachmentPage> self(this);
  const double ratio = std::clamp(devicePixelRatioF(), 1.0, 2.0);
  const int px = int(std::clamp(pdfPageWidth() * ratio * scale, 100.0, 3200.0));
  const PdfJsDocPtr doc = pdf_;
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
  update();
}

// Renders stay while the page lives, within a memory budget: past it the
// renders of the pages farthest from the view go first.
void AttachmentPage::dropFarRenders() {
  qsizetype bytes = 0;
  for (const QImage& image : std::as_const(renders_)) bytes += image.sizeInBytes();
  if (bytes <= attachment_pager::kPdfRenderBudget) return;
  int first = 0, last = 0;
  for (int n = 1; n <= tops_.size(); ++n) {
    const QRectF r = pdfPageRect(n);
    if (r.bottom() < 0) continue;
    if (r.top() > height()) break;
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

void AttachmentPage::paintPdf(QPainter& p, const QRect& dirty) {
  for (int n = 1; n <= tops_.size(); ++n) {
    const QRectF r = pdfPageRect(n);
    if (r.bottom() < dirty.top()) continue;
    if (r.top() > dirty.bottom()) break;
    const QImage picture = pdfPicture(n);
    if (picture.isNull()) {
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
    p.drawImage(r, picture);
    p.restore();
  }
}

QImage AttachmentPage::pdfPicture(int page) const {
  // The render at the current quality, else the one shown before it.
  for (int scale : {renderScale_, 3, 2, 1})
    if (const auto it = renders_.constFind({page, scale}); it != renders_.cend()) return *it;
  return {};
}
