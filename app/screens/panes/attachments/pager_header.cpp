#include "screens/panes/attachments/pager_header.h"

#include <QPainter>
#include <QPointer>
#include <cmath>

#include "screens/panes/attachments/viewer_controls.h"
#include "screens/panes/pane_controls.h"
#include "ui/frame_scheduler.h"
#include "ui/theme.h"

PagerHeader::PagerHeader(PagerHeaderHooks hooks, QWidget* parent) : TapSink(parent) {
  using viewer_look::audioGlyph;
  using viewer_look::headerGlyph;
  close_ = new ViewerButton(headerGlyph(icons::close), QStringLiteral("Close"), 36, 19, this);
  close_->setAction(std::move(hooks.close));
  title_ = new PagerTitle(this);
  title_->onPressed = std::move(hooks.rename);
  download_ = new ViewerButton(audioGlyph(AudioIcon::download), QStringLiteral("Download"), 36, 19, this);
  if (hooks.remove) {
    remove_ = new ViewerButton(headerGlyph(icons::close), QStringLiteral("Remove attachment"), 36, 19, this);
    remove_->setAction(std::move(hooks.remove));
  }
}

PagerHeader::~PagerHeader() { floatedSub_.cancel(); }

void PagerHeader::set(const QString& title, const QString& subtitle, bool renameable, const QString& mime,
                      bool fileButtons) {
  measureSoon();
  title_->set(title, subtitle, renameable);
  mime_ = mime;
  download_->setVisible(fileButtons);
  if (remove_) remove_->setVisible(fileButtons);
  requestLayout();
  update();
}

void PagerHeader::setDownload(std::function<void()> action) { download_->setAction(std::move(action)); }

void PagerHeader::showEvent(QShowEvent* event) {
  TapSink::showEvent(event);
  if (PaneRouteObserver* observer = split_shell::floatedPaneControlsListenable(this))
    floatedSub_ = observer->listen([this] { measureSoon(); });
  measureSoon();
}

void PagerHeader::measureSoon() {
  if (measureQueued_) return;
  measureQueued_ = true;
  const QPointer<PagerHeader> self(this);
  ui::FrameScheduler::addPostFrameCallback([self](qint64) {
    if (!self) return;
    self->measureQueued_ = false;
    self->measureFloated();
  });
  ui::FrameScheduler::scheduleFrame();
}

void PagerHeader::measureFloated() {
  if (width() <= 0) return;
  std::vector<QRectF> rects;
  for (const QRect& global : split_shell::floatedPaneControlRects(this))
    rects.push_back(QRectF(mapFromGlobal(global.topLeft()), QSizeF(global.size())));
  if (rects == floated_) return;
  floated_ = std::move(rects);
  requestLayout();
  update();
}

void PagerHeader::layoutChildren() {
  close_->move(12, 4);
  // Clear of the pane's floated window controls.
  double inset = 12;
  if (!floated_.empty()) {
    double left = width();
    for (const QRectF& r : floated_) left = std::min(left, std::max(12.0, r.center().x() - 18));
    inset = width() - left + 8;
  }
  int right = width() - int(std::round(inset));
  for (ViewerButton* b : {remove_, download_}) {
    if (!b || !b->isVisible()) continue;
    right -= 36;
    b->move(right, 4);
    right -= 8;
  }
  // The type badge sits between Close and the title.
  title_->setGeometry(12 + 36 + 8 + 30 + 10, 3, std::max(0, right - (12 + 36 + 8 + 30 + 10)), 38);
}

void PagerHeader::paintEvent(QPaintEvent*) {
  using viewer_look::white;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The header's faint rule and the type badge.
  p.fillRect(QRectF(0, 43.5, width(), 0.5), white(0.08));
  // Discs under the pane's floated window controls.
  const bool dark = ui::Theme::of(this).brightness() == ui::Brightness::dark;
  for (const QRectF& r : floated_) {
    p.setPen(QPen(white(0.14), 1));
    p.setBrush(white(dark ? 0.10 : 0.88));
    p.drawEllipse(r.center(), 18, 18);
  }
  if (!mime_) return;
  viewer_look::typeBadge(p, QRectF(12 + 36 + 8, 7, 30, 30), *mime_);
}
