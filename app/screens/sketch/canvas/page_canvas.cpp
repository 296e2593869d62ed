#include "screens/sketch/canvas/page_canvas.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <algorithm>

#include "audio/playback_center.h"
#include "base/uncaught.h"
#include "editor/text_editor.h"
#include "ink/ink_bounds.h"
#include "ink/ink_paint.h"
#include "ink/ink_words.h"
#include "screens/panes/attachments/locate_pulse.h"
#include "screens/panes/doc_menus.h"
#include "screens/sketch/canvas/page_images_overlay.h"
#include "screens/sketch/canvas/page_text_boxes_overlay.h"
#include "screens/sketch/canvas/pdf_background.h"
#include "screens/sketch/canvas/pdf_text_layer.h"
#include "sketch_model/page_image_cache.h"
#include "sketch_model/paper_painter.h"
#include "sketch_model/sketch_prefs.h"
#include "sketch_model/sketch_text.h"
#include "text/controllers/styled_text_controller.h"
#include "text/styled_text.h"
#include "ui/after_frame.h"
#include "ui/blur.h"
#include "ui/pointer_router.h"
#include "ui/theme.h"
#include "ui/ui_idle.h"

PageCanvas::PageCanvas(PageCanvasParams params, QWidget* parent)
    : EdgeTintSource(PaperPainter::paperColorOf(params.settings), 18, parent),
      params_(std::move(params)),
      selection_(*this, *this, ink_, params_, _selectionHooks()),
      input_(*this, ink_, selection_, params_, _inputHooks()),
      imagePulse_(std::make_unique<LocatePulse>(this)) {
  setColor(paperColor());
  setRadius(cornerRadius());
  ink_.setPage(params_.docId, params_.pageIndex);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  auto* detector = new ui::GestureDetector(this);
  detector->onPointer = [this](const ui::PointerEvent& e) { input_.onPointer(e); };
  viewBakeTimer_.setCallback([this] { _tryViewBake(); });
  resize(pageSize().toSize());
  _updatePaperSource();
  _syncPdf();
  _syncPdfText();
  _syncTextOverlay();
  _syncImagesOverlay();
  _syncChips();
  keep(SketchImageCache::revision().listen([this] {
    if (!params_.settings.images.isEmpty()) update();
  }));
  if (params_.tools)
    keep(params_.tools->locate.listen([this](const std::optional<LocateRequest>&) { _syncImagePulse(); }));
  keep(SketchPlayback::current.listen(
      [this](const std::optional<SketchPlayback::Position>&) { _repaintGlow(); }));
  _register(params_.pageIndex, true);
  uncaught::launch(_load());
}

PageCanvas::~PageCanvas() {
  // Before the canvas's own state goes: a selection being dragged hands the gestures back through it.
  delete std::exchange(pdfText_, nullptr);
  viewBakeTimer_.stop();
  if (bakeOwner_ == this) bakeOwner_ = nullptr;
  _dropFlat();
  _register(params_.pageIndex, false);
  if (SketchToolController* tools = params_.tools; tools && tools->selectionOwner == this)
    tools->selectionOwner = nullptr;
  entrance_.dispose();
}

void PageCanvas::_register(int page, bool on) {
  if (on == registered_ && !on) return;
  registered_ = on;
  if (params_.onRegister) params_.onRegister(page, this, on);
}

void PageCanvas::setParams(PageCanvasParams params) {
  const int oldPage = params_.pageIndex;
  const int oldGen = params_.generation;
  if (oldPage != params.pageIndex) {
    _register(oldPage, false);
    params_ = std::move(params);
    _register(params_.pageIndex, true);
  } else {
    params_ = std::move(params);
  }
  ink_.setPage(params_.docId, params_.pageIndex);
  // A reload makes the image views anew, so that media that arrived since are read.
  if (oldGen != params_.generation) {
    imagePixels_.clear();
    imageLoads_.clear();
  }
  _updatePaperSource();
  resize(pageSize().toSize());
  setColor(paperColor());
  setRadius(cornerRadius());
  _syncPdf();
  _syncPdfText();
  _syncTextOverlay();
  _syncImagesOverlay();
  _syncChips();
  if (oldPage != params_.pageIndex || oldGen != params_.generation) uncaught::launch(_load());
  update();
}

// In text mode the text boxes' overlay takes the page's pointers; it edits the
// canvas's copy of the settings and hands every stored change to the screen.
void PageCanvas::_syncTextOverlay() {
  if (!params_.textMode) {
    delete textOverlay_;
    textOverlay_ = nullptr;
    return;
  }
  const double w = params_.pageWidth;
  const double gap = params_.settings.lineGap * w / params_.settings.baseUnits();
  if (textOverlay_) {
    textOverlay_->setPageWidth(w, gap);
    textOverlay_->setEditing(params_.editingBoxId, params_.textController);
    textOverlay_->setGeometry(rect());
    return;
  }
  QPointer<PageCanvas> self(this);
  PageTextBoxesOverlay::Inputs in;
  in.docId = params_.docId;
  in.pageIndex = params_.pageIndex;
  in.settings = &params_.settings;
  in.pageWidth = w;
  in.lineGap = gap;
  in.textColor = textColor();
  in.tools = params_.tools;
  in.editingId = params_.editingBoxId;
  in.controller = params_.textController;
  in.onEditBox = [self](const QString& id) {
    if (self && self->params_.onStartBoxEdit) self->params_.onStartBoxEdit(self->params_.pageIndex, id);
  };
  in.onEmptyTap = [self](QPointF point) {
    if (self && self->params_.onEmptyTextTap) self->params_.onEmptyTextTap(self->params_.pageIndex, point);
  };
  in.onRemove = [self](const QString& id) {
    if (self && self->params_.onDeleteBox) self->params_.onDeleteBox(self->params_.pageIndex, id);
  };
  in.onDone = [self] {
    if (self && self->params_.onStopTextEdit) self->params_.onStopTextEdit();
  };
  in.onChanged = [self] {
    if (!self) return;
    self->_updatePaperSource();
    self->update();
    if (self->params_.onSettingsStored)
      self->params_.onSettingsStored(self->params_.pageIndex, self->params_.settings);
  };
  in.onEdit = [self](const QString& before, const QString& after) {
    if (self && self->params_.onSettingsEdit) self->params_.onSettingsEdit(before, after);
  };
  in.barObstacles = params_.barObstacles;
  in.onToast = [](QWidget* context, const QString& text) { doc_header::showDocToast(context, text); };
  textOverlay_ = new PageTextBoxesOverlay(std::move(in), this);
  textOverlay_->setGeometry(rect());
  textOverlay_->show();
}

// The PDF's text lies under every other layer of the page's children, so that the text boxes and the
// selection bar keep their pointers; it takes the rest over its lines while drawing is off.
void PageCanvas::_syncPdfText() {
  const PageSettings& s = params_.settings;
  if (!s.pdfId) {
    delete std::exchange(pdfText_, nullptr);
    return;
  }
  QPointer<PageCanvas> self(this);
  PdfTextLayer::Params in;
  in.pdfId = *s.pdfId;
  in.pdfPage = s.pdfPage;
  in.find = params_.find;
  in.matchBase = findMatchesBeforePdf();
  in.selectable = [self] {
    return self && !self->params_.textMode && self->params_.tools && !self->params_.tools->drawingEnabled;
  };
  in.onLift = [self](bool lifted) {
    if (self && self->params_.tools) self->params_.tools->claimed = lifted;
  };
  if (!pdfText_) {
    pdfText_ = new PdfTextLayer(std::move(in), this);
    pdfText_->lower();
    pdfText_->show();
  } else {
    pdfText_->setParams(std::move(in));
  }
  pdfText_->setGeometry(rect());
}

void PageCanvas::focusTextEditor() {
  if (textOverlay_ && textOverlay_->editor()) textOverlay_->editor()->focusField();
}

bool PageCanvas::textEditorHasFocus() const {
  const QWidget* editor = textOverlay_ ? textOverlay_->editor() : nullptr;
  const QWidget* focus = QApplication::focusWidget();
  return editor && focus && (focus == editor || editor->isAncestorOf(focus));
}

void PageCanvas::keepBarsClear() {
  selection_.keepBarClear();
  if (imagesOverlay_) imagesOverlay_->keepBarClear();
  if (textOverlay_) textOverlay_->keepBarClear();
}

void PageCanvas::_updatePaperSource() {
  paperSource_ = params_.settings.toJson() + u'|' + ink_.pageText() + u'|' +
                 params_.editingBoxId.value_or(QString()) + u'|' + params_.find.query + u'|' +
                 QString::number(params_.find.activeIndex);
}

void PageCanvas::_syncPdf() {
  const PageSettings& s = params_.settings;
  if (!s.pdfId) {
    pdf_.reset();
    return;
  }
  PdfBackground::Params pdf{*s.pdfId, s.pdfPage, params_.pageWidth, s.aspect()};
  if (pdf_) {
    pdf_->setParams(std::move(pdf));
    return;
  }
  QPointer<PageCanvas> self(this);
  pdf_ = std::make_unique<PdfBackground>(this, std::move(pdf), [self] {
    if (self) self->update();
  });
}

QSizeF page_canvas::pageSizeOf(const PageCanvasParams& params) {
  const double w = params.pageWidth;
  return {w, w * params.settings.aspect()};
}

QSizeF PageCanvas::pageSize() const { return page_canvas::pageSizeOf(params_); }

LassoSelectionHooks PageCanvas::_selectionHooks() {
  LassoSelectionHooks hooks;
  hooks.store = [this](PageInkChange change) { return _storeInk(std::move(change)); };
  hooks.reload = [this] { return _load(); };
  hooks.inkChanged = [this] { inkDirty_ = true; };
  hooks.convertToText = [this] { convertToText(); };
  return hooks;
}

PageInputHooks PageCanvas::_inputHooks() {
  PageInputHooks hooks;
  hooks.takenAbove = [this](const ui::PointerEvent& e) { return _takenAbove(e); };
  hooks.erases = [this](const ui::PointerEvent& e) { return _eraseFor(e); };
  hooks.beginErase = [this](QPointF local) {
    _beginErase();
    _eraseAt(local);
  };
  hooks.eraseAt = [this](QPointF local) { _eraseAt(local); };
  hooks.endErase = [this] {
    _moveRing(std::nullopt);
    uncaught::launch(_commitErase());
  };
  hooks.cancelErase = [this] { _cancelErase(); };
  hooks.liveChanged = [this](qsizetype from) { _repaintLive(from); };
  hooks.committed = [this](const InkStrokePtr& stroke) { _bakeOn(stroke); };
  hooks.inkReplaced = [this] {
    inkDirty_ = true;
    update();
  };
  hooks.pasteMenu = [this](QPointF local) { _showPasteMenu(local); };
  return hooks;
}

bool PageCanvas::_takenAbove(const ui::PointerEvent& e) {
  const QPointF local = e.localPosition(this);
  // Presses on the PDF's text select it while drawing is off.
  if (pdfText_ && pdfText_->takes(e)) return true;
  // Presses on the selection bar are its buttons'.
  if (QWidget* bar = selection_.bar(); bar && bar->geometry().contains(local.toPoint())) return true;
  // And presses on a pinned chip are the chip's, and on a pinned image, while drawing is off, the image's.
  return _onChip(local) || _onImageLayer(local);
}

std::optional<NeatRules> page_canvas::neatRules(const PageSettings& s) {
  if (!s.lines && !s.graph) return std::nullopt;
  return NeatRules{s.lineGap / s.baseUnits(), s.marginWidth() / s.baseUnits()};
}

void PageCanvas::cancelStroke() { input_.cancel(); }

void PageCanvas::clearSelection() { selection_.clear(); }

void PageCanvas::restyleColor(const QColor& color) { selection_.restyleColor(color); }

void PageCanvas::restylePen(const PenTool& pen, double size, double opacity) {
  selection_.restylePen(pen, size, opacity);
}

QColor PageCanvas::paperColor() const {
  const PageSettings& s = params_.settings;
  if (!s.bg && s.pdfId) return Qt::white;
  return PaperPainter::paperColorOf(s);
}

double PageCanvas::cornerRadius() const {
  return 18 * std::clamp(params_.pageWidth / params_.settings.baseUnits(), 0.8, 1.4);
}

bool PageCanvas::darkPage() const {
  const auto& bg = params_.settings.bg;
  return bg && sketch_model::luminance(ink::colorOf(*bg)) < 0.3;
}

QCoro::Task<bool> PageCanvas::_storeInk(PageInkChange change) {
  std::function<void(SketchEdit)> onEdit = params_.onEdit;
  QPointer<PageCanvas> self(this);
  auto write = change.write();
  co_await write;
  if (onEdit) onEdit(change.undoStep());
  if (!self) co_return false;
  auto reload = _load();
  co_await reload;
  co_return bool(self);
}

QCoro::Task<> PageCanvas::_load() {
  const int gen = ++loadGen_;
  QPointer<PageCanvas> self(this);
  const auto current = [self, gen] { return self && self->loadGen_ == gen; };
  co_await UiIdle::yieldSlice();
  // A page that scrolls by during a fast fling is read once the fling slows.
  while (current() && std::abs(viewFlingSpeed) > kFlingHoldSpeed) co_await ui::afterNextFrame();
  if (!current()) co_return;
  const InkStroke::YieldSlice yieldSlice = [] { return UiIdle::yieldSlice(); };
  auto read = PageInk::read(params_.docId, params_.pageIndex, yieldSlice, current);
  std::optional<PageInkRead> got = co_await std::move(read);
  if (!got || !current()) co_return;
  ink_.adopt(*std::move(got));
  _updatePaperSource();
  _syncPdfText();  // the PDF text's matches are numbered after the page text's
  erased_.clear();
  // A pixel erase cuts the strokes it began with; a new read ends the gesture unwritten.
  const bool eraseEnded = eraseMap_.has_value();
  if (eraseMap_) {
    eraseMap_.reset();
    eraseTouched_.clear();
    eraseBefore_.clear();
    _moveRing(std::nullopt);
  }
  input_.pageRead(eraseEnded);
  clearSelection();
  inkDirty_ = true;
  ++loadsDone_;
  loadedOnce_ = true;
  update();
  entrance_.entranceReady();
}

void PageCanvas::resizeEvent(QResizeEvent* event) {
  EdgeTintSource::resizeEvent(event);
  if (pdfText_) pdfText_->setGeometry(rect());
  if (textOverlay_) textOverlay_->setGeometry(rect());
  if (imagesOverlay_) imagesOverlay_->setGeometry(rect());
}

void PageCanvas::showEvent(QShowEvent* event) {
  EdgeTintSource::showEvent(event);
  if (!shownOnce_) {
    shownOnce_ = true;
    entrance_.didChangeDependencies(this);
  }
  update();
}

void PageCanvas::moveEvent(QMoveEvent* event) {
  EdgeTintSource::moveEvent(event);
  if (pdf_) pdf_->surroundingsChanged();
}

// ---- painting ----

void PageCanvas::_buildPaper() {
  const PageSettings& s = params_.settings;
  const double w = params_.pageWidth;
  const double u = w / s.baseUnits();
  const QSizeF size = pageSize();
  const qreal ratio = layerScale(size, devicePixelRatioF());
  // Rebuilt only when what it shows changed, not for every live-stroke repaint.
  const QString key = paperSource_ + u'|' + QString::number(w) + u'|' + QString::number(ratio) + u'|' +
                      QString::number(SketchPrefs::currentLeftHanded);
  if (key != paperKey_ || paperImage_.isNull()) {
    paperKey_ = key;
    paperImage_ = QImage((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    paperImage_.setDevicePixelRatio(ratio);
    paperImage_.fill(Qt::transparent);
    {
      QPainter paper(&paperImage_);
      paper.setRenderHint(QPainter::Antialiasing);
      // A PDF page lies over the paper and is painted before this layer.
      if (!pdf_) PaperPainter(s, u).paint(paper, size);
    }
    // The text lies over the images behind the ink: a layer of its own, only on a page with text.
    bool hasText = !ink_.pageText().trimmed().isEmpty();
    for (const PageTextBox& box : s.texts) hasText = hasText || !box.md.trimmed().isEmpty();
    textImage_ = QImage();
    if (hasText) {
      textImage_ = QImage((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
      textImage_.setDevicePixelRatio(ratio);
      textImage_.fill(Qt::transparent);
    }
    QPainter c;
    if (hasText) {
      c.begin(&textImage_);
      c.setRenderHint(QPainter::Antialiasing);
    }
    const double g = s.lineGap * u;
    const double m = s.marginWidth() * u;
    const QColor text = textColor();
    // The page's own text layer, under the text boxes. Find matches are
    // numbered through the page text first, then every box in list order.
    int first = _findCount(ink_.pageText());
    if (hasText && !ink_.pageText().trimmed().isEmpty()) {
      const double left = s.vline ? sketch_model::pageVlineX(s, w) + 10 * u : m;
      const LinedSpan span = _markFinds(*sketch_text::linedTextSpan(ink_.pageText(), text, g), 0);
      c.save();
      c.setClipRect(QRectF(QPointF(0, 0), size));
      sketch_text::paintLinedText(c, span, QPointF(left, m), std::max(w - left - m, 1.0), g);
      c.restore();
    }
    for (const PageTextBox& box : s.texts) {
      const int boxFirst = first;
      first += _findCount(box.md);
      if (params_.editingBoxId && box.id == *params_.editingBoxId) continue;
      if (!hasText || box.md.trimmed().isEmpty()) continue;
      const QRectF r(box.x * w, box.y * w, box.w * w, box.h * w);
      const LinedSpan span = _markFinds(*sketch_text::linedTextSpan(box.md, text, g), boxFirst);
      c.save();
      c.setClipRect(r);
      sketch_text::paintLinedText(c, span, r.topLeft() + QPointF(2, 2), std::max(r.width() - 7, 1.0), g);
      c.restore();
    }
  }
}

void PageCanvas::_paintPaper(QPainter& p) {
  p.drawImage(QPointF(0, 0), paperImage_);
  _paintImages(p, false);
  if (!textImage_.isNull()) p.drawImage(QPointF(0, 0), textImage_);
}

int PageCanvas::_findCount(const QString& markup) const {
  if (params_.find.query.isEmpty()) return 0;
  return int(styled_text::findMatchRanges(sketch_text::linedPlainText(markup), params_.find.query).size());
}

int PageCanvas::findMatchesBeforePdf() const {
  int n = _findCount(ink_.pageText());
  for (const PageTextBox& box : params_.settings.texts) n += _findCount(box.md);
  return n;
}

LinedSpan PageCanvas::_markFinds(const LinedSpan& span, int first) const {
  const PageFind& find = params_.find;
  if (find.query.isEmpty()) return span;
  LinedSpan marked = span;
  int k = first;
  for (const styled_text::FindRange& match : styled_text::findMatchRanges(span.text, find.query)) {
    QTextLayout::FormatRange range;
    range.start = match.start;
    range.length = match.end - match.start;
    const bool active = k++ == find.activeIndex;
    range.format.setBackground(active ? styled_text::kFindCurrentBackground
                                      : styled_text::kFindMatchBackground);
    if (active) range.format.setForeground(styled_text::kFindCurrentText);
    marked.formats.append(range);
  }
  return marked;
}

void PageCanvas::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double radius = cornerRadius();
  QPainterPath clip;
  clip.addRoundedRect(QRectF(QPointF(0, 0), pageSize()), radius, radius);
  p.setClipPath(clip);
  if (pdf_) pdf_->paint(p);
  _buildPaper();
  const bool inkShown = _settleBake();
  if (inkShown && _flatUsable()) {
    _paintFlat(p);
  } else {
    _dropFlat();
    _paintPaper(p);
    _paintGlow(p);
    if (inkShown) _paintInk(p);
  }
  _paintLive(p, event->rect());
  _paintImages(p, true);
  _paintImagePulse(p);
  selection_.paint(p);
  if (eraserAt_) {
    const double size = params_.tools ? params_.tools->eraserSize : 6;
    const double r = eraseMap_ ? size * params_.pageWidth / kRefWidth : size;
    const QColor ink = ui::Theme::of(this).colors.onSurface;
    p.setBrush(ui::atOpacity(ink, 0.12));
    p.setPen(QPen(ui::atOpacity(ink, 0.6), 1));
    p.drawEllipse(*eraserAt_, r, r);
  }
  _paintOutline(p);
}

// The page being set up: a 3 px border of the theme's primary colour just inside its rounded edge.
void PageCanvas::_paintOutline(QPainter& p) {
  if (!params_.outlined) return;
  p.setClipping(false);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(ui::atOpacity(ui::Theme::of(this).colors.primary, 0.85), 3));
  const double r = cornerRadius();
  p.drawRoundedRect(QRectF(QPointF(0, 0), pageSize()).adjusted(1.5, 1.5, -1.5, -1.5), r, r);
}

// The stroke being drawn is filled on a layer of its own over the part of it this paint shows, by the
// ink painter's own filler (a widget's painter has none), and the layer laid on the page: a frame of the
// whole page fills no more of the stroke than is in view. A see-through stroke lies under the ink already
// there, as it will once it is committed: the ink it crosses is cut out of its layer.
namespace {
// Pixel cells the ink filler takes of one outline, less a margin.
constexpr double kLiveBandCells = 24000;
}  // namespace

void PageCanvas::_paintLive(QPainter& p, const QRect& repainted) {
  if (!input_.live()) return;
  const InkStroke& live = *input_.live();
  const double w = params_.pageWidth;
  QRectF area = rect();  // a shape's outline reaches beyond its points
  if (!live.shape && !live.pts.isEmpty()) {
    QRectF points(live.pts.first(), QSizeF(0, 0));
    for (const QPointF& pt : live.pts) points = ink::unite(points, QRectF(pt, QSizeF(0, 0)));
    double widest = 1;
    if (live.pressures)
      for (double pressure : *live.pressures) widest = std::max(widest, pressure);
    area = QRectF(points.topLeft() * w, points.size() * w);
    const double pad = live.width * w * widest + 4;
    area.adjust(-pad, -pad, pad, pad);
  }
  const qreal ratio = devicePixelRatioF();
  const QRectF stroke(area.topLeft() * ratio, area.size() * ratio);
  // Only what this paint shows: a long stroke repaints just its new end.
  area &= QRectF(repainted);
  const QRect pixels = QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect() &
                       QRect(QPoint(0, 0), (QSizeF(size()) * ratio).toSize());
  if (pixels.isEmpty()) return;
  if (liveLayer_.size() != pixels.size())
    liveLayer_ = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
  if (liveLayer_.isNull()) return;
  liveLayer_.fill(Qt::transparent);
  const QRectF shown(QPointF(pixels.topLeft()) / ratio, QSizeF(pixels.size()) / ratio);
  InkStrokeList over;
  if (live.translucent()) {
    // The strokes over the layer, looked up by place rather than among all of the page's.
    for (int i : ink_.meeting(QRectF(shown.topLeft() / w, shown.size() / w))) {
      const InkStrokePtr& s = ink_.strokes()[i];
      if (s->translucent() || erased_.contains(i) || selection_.lifted().contains(i)) continue;
      over.append(s);
    }
  }
  // The filler takes an outline over a bounded count of pixel cells, those of the rows it fills by the
  // whole width of the outline: a stroke large on screen is filled in bands of rows, one clip each,
  // which the filler takes on a layer whose pixels are the page's (a pixel's coverage does not depend
  // on the band it is filled in). Elsewhere the painter fills it at once.
  int band = pixels.height();
  if (ratio == 1 && !live.shape) {
    const double across = stroke.width() + 2;
    band = std::clamp(int(kLiveBandCells / across), 8, std::max(pixels.height(), 8));
  }
  for (int top = 0; top < pixels.height(); top += band) {
    QPainter c(&liveLayer_);
    c.setRenderHint(QPainter::Antialiasing);
    if (band < pixels.height()) c.setClipRect(QRect(0, top, pixels.width(), band));
    c.translate(-pixels.topLeft());
    c.scale(ratio, ratio);
    ink::paintInk(c, {}, w, &live);
    if (!over.isEmpty()) ink::paintInkMask(c, over, w);
  }
  p.drawImage(shown, liveLayer_);
}

// The smoothed line and its pressures reach this many points back from a point that changes.
constexpr qsizetype kLiveReach = 3;

void PageCanvas::_repaintLive(qsizetype from) {
  if (!input_.live()) {
    if (!liveDirty_.isEmpty()) update(liveDirty_.toAlignedRect());
    liveDirty_ = QRectF();
    liveLayer_ = QImage();
    return;
  }
  const InkStroke& s = *input_.live();
  // A shape's outline reaches beyond its two points, and a brush's texture runs along the whole stroke.
  if (s.shape) from = 0;
  if (s.brush) from = 0;
  const qsizetype first =
      std::clamp<qsizetype>(from - kLiveReach, 0, std::max<qsizetype>(s.pts.size() - 1, 0));
  if (s.pts.isEmpty()) return;
  const double w = params_.pageWidth;
  double widest = 1;
  if (s.pressures)
    for (qsizetype i = first; i < s.pressures->size(); ++i) widest = std::max(widest, (*s.pressures)[i]);
  QRectF points(s.pts[first] * w, QSizeF(0, 0));
  for (qsizetype i = first + 1; i < s.pts.size(); ++i)
    points = ink::unite(points, QRectF(s.pts[i] * w, QSizeF(0, 0)));
  const double pad = s.width * w * widest + 4;
  QRectF area = points.adjusted(-pad, -pad, pad, pad);
  if (s.shape) area = rect();
  // Growing at its end, the stroke keeps the pixels it painted before its last few points.
  const QRectF dirty = from == 0 ? area | liveDirty_ : area;
  liveDirty_ = from == 0 ? area : liveDirty_ | area;
  if (!dirty.isEmpty()) update(dirty.toAlignedRect());
}

// ---- replay glow ----

namespace {

constexpr QRgb kGlowColor = 0xFFF59E0B;
constexpr qint64 kGlowFadeInMs = 140;
constexpr qint64 kGlowFadeOutMs = 300;
constexpr qint64 kGlowAfterMs = 1800;

// The timed words of the page painted last, for one recording. The cache holds the stroke list it was
// made from, so that a list with the same data is the same list.
struct GlowWords {
  InkStrokeList strokes;
  QString recId;
  QList<InkWord> words;
  bool filled = false;
};

const QList<InkWord>& glowWords(const InkStrokeList& strokes, const QString& recId) {
  static GlowWords cache;
  const bool same = cache.filled && cache.strokes.constData() == strokes.constData() &&
                    cache.strokes.size() == strokes.size() && cache.recId == recId;
  if (!same) cache = {strokes, recId, ink_words::groupInkWords(strokes, recId), true};
  return cache.words;
}

// The copies of the word's strokes in the glow's colour, each as wide as width gives for it.
InkStrokeList glowCopies(const InkStrokeList& strokes, const InkWord& word, double opacity,
                         const std::function<double(double)>& width) {
  InkStrokeList copies;
  for (const qsizetype i : word.indexes) {
    if (i >= strokes.size()) continue;
    auto copy = std::make_shared<InkStroke>(*strokes[i]);
    copy->color = QColor::fromRgba(kGlowColor);
    copy->opacity = opacity;
    copy->width = width(copy->width);
    copies.append(std::move(copy));
  }
  return copies;
}

}  // namespace

std::optional<PageCanvas::Glow> PageCanvas::glow() const {
  const std::optional<SketchPlayback::Position>& at = SketchPlayback::current.value();
  if (!at || !params_.tools || !params_.tools->replayInk) return std::nullopt;
  const std::optional<InkWord> word =
      ink_words::activeInkWord(glowWords(ink_.strokes().list(), at->recId), at->ms);
  if (!word) return std::nullopt;
  const double in = std::clamp(double(at->ms - word->start) / kGlowFadeInMs, 0.0, 1.0);
  const double out = std::clamp(double(word->end + kGlowAfterMs - at->ms) / kGlowFadeOutMs, 0.0, 1.0);
  const double strength = std::min(in, out);
  if (strength <= 0.01) return std::nullopt;
  const double w = params_.pageWidth;
  const QRectF area = word->bounds.adjusted(-0.03, -0.03, 0.03, 0.03);
  return Glow{*word, strength, QRectF(area.topLeft() * w, area.size() * w)};
}

void PageCanvas::_repaintGlow() {
  const std::optional<Glow> now = glow();
  const QRectF area = now ? now->area : QRectF();
  const QRectF dirty = area | glowDirty_;
  glowDirty_ = area;
  if (!dirty.isEmpty()) update(dirty.toAlignedRect().adjusted(-1, -1, 1, 1));
}

// Under the committed ink, the word written at the playing moment shines through a blurred halo and
// an outline of its own strokes.
void PageCanvas::_paintGlow(QPainter& p) {
  const std::optional<Glow> lit = glow();
  glowDirty_ = lit ? lit->area : QRectF();
  if (!lit) return;
  const InkStrokeList& strokes = ink_.strokes().list();
  const InkStrokeList halo =
      glowCopies(strokes, lit->word, 1, [](double sw) { return std::max(4 * sw, 0.012); });
  if (halo.isEmpty()) return;
  const double w = params_.pageWidth;
  const qreal ratio = devicePixelRatioF();
  const QRect pixels = QRectF(lit->area.topLeft() * ratio, lit->area.size() * ratio).toAlignedRect();
  QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
  if (!layer.isNull()) {
    layer.fill(Qt::transparent);
    {
      QPainter c(&layer);
      c.setRenderHint(QPainter::Antialiasing);
      c.translate(-pixels.topLeft());
      c.scale(ratio, ratio);
      ink::paintInk(c, halo, w);
    }
    blur::gaussianBlur(layer, 0.006 * w * ratio, blur::EdgeMode::Decal);
    p.save();
    p.setOpacity(0.55 * lit->strength);
    p.drawImage(QRectF(QPointF(pixels.topLeft()) / ratio, QSizeF(pixels.size()) / ratio), layer);
    p.restore();
  }
  const InkStrokeList outline = glowCopies(strokes, lit->word, 0.85 * lit->strength,
                                           [](double sw) { return std::max(1.9 * sw, sw + 0.003); });
  ink::paintInk(p, outline, w);
}
