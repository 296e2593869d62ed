/*
 * Builds a sketchpad's bottom bar and page island once, and creates or deletes two floating docks
 * as the modes change. Presses on the bar go to the menus or to the screen's hooks; sync then
 * reads modes, menus, view and hooks afresh and pushes the result into the widgets. layout places
 * the bar and the island, layoutDocks gives the docks new areas. dock_ and floating_ are set and
 * cleared together, as are textDock_ and textFloating_, so a test of one answers for both.
 */
#include "screens/sketch/chrome/sketchpad_docks.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

#include "kit/escape_stack.h"
#include "kit/floating_chrome.h"
#include "repo/repo.h"
#include "screens/panes/doc_header.h"
#include "screens/sketch/canvas/sketch_page_view.h"
#include "screens/sketch/canvas/sketch_palm_claim.h"
#include "screens/sketch/chrome/floating_dock.h"
#include "screens/sketch/chrome/sketch_bottom_bar.h"
#include "screens/sketch/chrome/sketch_dock.h"
#include "screens/sketch/chrome/sketch_icons.h"
#include "screens/sketch/chrome/sketchpad_menus.h"
#include "screens/sketch/chrome/text_dock.h"
#include "screens/sketch/model/sketch_tools.h"
#include "sketch_model/sketch_model_tools.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/view.h"

SketchpadDocks::SketchpadDocks(ui::View* host, const QString& docId, SketchToolController& tools,
                               const SketchTools& modes, SketchpadMenus& menus, LinedTextController& text,
                               const SketchPageView& view, SketchpadDocksHooks hooks)
    : host_(host),
      tools_(tools),
      modes_(modes),
      menus_(menus),
      text_(text),
      view_(view),
      hooks_(std::move(hooks)) {
  // The view-only state is read once here, so the bar and the island's bookmark keep it for the
  // life of this object.
  build(docId, Repo::isViewOnly(docId));
  dockLayer_ = new EscapeLayer(host, escape_stack::kPanelPriority, QStringLiteral("sketch dock panel"),
                               [this] { closeDockPanel(); });
}

// The docks listen to the tools and the text controller, which go before the screen's children.
SketchpadDocks::~SketchpadDocks() {
  // Cancelled before the deletes, so that a box change while a dock goes cannot call the
  // docksMoved hook.
  dockBoxSub_.cancel();
  textDockBoxSub_.cancel();
  delete floating_;
  delete textFloating_;
}

void SketchpadDocks::build(const QString& docId, bool readOnly) {
  SketchBottomBar::Actions actions;
  actions.onTools = [this] {
    // Cleared before the hook runs, because dockInputs reads the flag when the dock is created.
    dockByPen_ = false;
    hooks_.setToolsOn(!modes_.toolsOn());
  };
  actions.onZoom = [this] { menus_.setZoomOpen(!menus_.zoomOpen()); };
  actions.onSettings = [this] { menus_.setSettingsOpen(!menus_.settingsOpen()); };
  actions.onPdf = [this] { menus_.setAttachOpen(!menus_.attachOpen()); };
  actions.onText = [this] { hooks_.setTextMode(!modes_.textMode()); };
  actions.onAttachments = [this] { hooks_.toggleAttachments(); };
  actions.onPages = [this] { hooks_.togglePages(); };
  bar_ = new SketchBottomBar(std::move(actions), readOnly, host_);
  bar_->followRecordingOf(docId);
  barFade_ = new FloatingChromeFade(bar_, false, host_);
  doc_header::docFooterBar(bar_, barFade_);
  palmGuard(bar_);
  std::function<void(int)> onBookmark;
  if (!readOnly) onBookmark = [this](int page) { hooks_.toggleBookmark(page); };
  island_ = new SketchPageIsland(
      std::move(onBookmark), [this](int page) { hooks_.goToPage(page); }, host_);
}

void SketchpadDocks::sync() {
  bar_->setZoom(view_.zoom(), hooks_.zoomLocked());
  // Tools and text mode can both be on; text then wins and the tools chip goes dark, by the same
  // test that syncToolDock uses.
  bar_->setToolsOpen(modes_.toolsOn() && !modes_.textMode());
  bar_->setTextOpen(modes_.textMode());
  bar_->setSettingsOpen(menus_.settingsOpen());
  bar_->setPdfOpen(menus_.attachOpen());
  syncIsland();
  bar_->setZoomOpen(menus_.zoomOpen());
  syncToolDock();
  syncTextDock();
  // The docks stay alive but off stage while a panel covers the pages.
  if (floating_) floating_->setOffStage(menus_.anyOpen());
  if (textFloating_) textFloating_->setOffStage(menus_.anyOpen());
  // syncToolDock may just have deleted the dock; without one the escape layer turns off.
  dockLayer_->setActive(dock_ && dock_->panelShown());
}

void SketchpadDocks::syncIsland() {
  const bool overview = hooks_.overviewOpen();
  const int page = view_.currentPage();
  const int count = hooks_.pageCount();
  bar_->setPages(page, count, overview);
  island_->setVisible(!overview);
  if (overview) island_->conceal();
  // The range test comes first, so the bookmark hook is not asked about a page that does not
  // exist, such as page 0 of 0.
  island_->setPage(page, count, page >= 0 && page < count && hooks_.bookmarked(page));
}

// The light path while the pages move: page numbers and zoom are refreshed, but no dock is created
// or deleted.
void SketchpadDocks::viewMoved(bool revealIsland) {
  if (revealIsland) island_->reveal();
  syncIsland();
  bar_->setZoom(view_.zoom(), hooks_.zoomLocked());
}

void SketchpadDocks::closeDockPanel() {
  if (dock_) dock_->closePanel();
}

// The current tool, fully raised and a little larger, standing on the puck's floor.
static void paintToolPuck(QPainter& p, const QRectF& box, const SketchToolController& tools) {
  const QString id = tools.mode() == u"eraser" ? QStringLiteral("eraser") : tools.penId;
  p.save();
  // The origin moves to the foot of the puck, 2 above its bottom edge, and the scaling happens
  // around it. The last translation puts the instrument's bottom centre there, so the extra 15%
  // grows upwards and sideways while the foot stays put.
  const QPointF base(box.center().x(), box.bottom() - 2);
  p.translate(base);
  p.scale(1.15, 1.15);
  p.translate(-sketch_icons::kWidth / 2, -sketch_icons::kHeight);
  sketch_icons::paintInstrument(p, sketch_icons::kindOf(id),
                                id == u"eraser" ? QColor(Qt::transparent) : tools.color(), 1, false, false);
  p.restore();
}

void SketchpadDocks::syncToolDock() {
  const bool shown = hooks_.loaded() && modes_.toolsOn() && !modes_.textMode() && !hooks_.overviewOpen();
  if (shown && !floating_) {
    dock_ = new SketchDock(tools_, [this] { hooks_.toolPrefsChanged(); });
    dock_->toast = [this](const QString& text) { hooks_.toast(text); };
    dock_->onPanelChanged = [this] { dockLayer_->setActive(dock_ && dock_->panelShown()); };
    // The callbacks hold the dock and the tools directly, so they do not depend on dock_, which is
    // cleared when the dock closes.
    SketchDock* dock = dock_;
    const SketchToolController* tools = &tools_;
    const FloatingDockInputs in = dockInputs();
    floating_ = new FloatingDock(
        in, dock_, [dock](bool vertical, bool leftEdge) { dock->setOrientation(vertical, leftEdge); },
        [tools](QPainter& p, const QRectF& box) { paintToolPuck(p, box, *tools); }, host_);
    dock_->setArea(in.area.value_or(QRectF(host_->rect())));
    palmGuard(floating_);
    dockBoxSub_ = floating_->boxChanged().listen([this] { docksMoved(); });
    floating_->show();
    hooks_.relayout();
  } else if (!shown && floating_) {
    // Closing the dock forgets its open panel and its place. The dock never closes from inside itself.
    dockBoxSub_.cancel();
    delete floating_;
    floating_ = nullptr;
    dock_ = nullptr;
  }
}

void SketchpadDocks::docksMoved() const {
  // This is the one hook tested before its call; the others are called straight, and an empty
  // std::function would throw.
  if (hooks_.docksMoved) hooks_.docksMoved();
}

// The text dock starts from its defaults each time it shows.
void SketchpadDocks::syncTextDock() {
  const bool shown = hooks_.loaded() && modes_.textMode() && !hooks_.overviewOpen();
  if (shown && !textFloating_) {
    textDock_ = new TextDock(text_, [this](const QString& action) { hooks_.textAction(action); });
    TextDock* dock = textDock_;
    const FloatingDockInputs in = textDockInputs();
    ui::View* host = host_;
    textFloating_ = new FloatingDock(
        in, textDock_, [dock](bool vertical, bool leftEdge) { dock->setOrientation(vertical, leftEdge); },
        [host](QPainter& p, const QRectF& box) {
          QFont font(icons::family());
          font.setPixelSize(20);
          p.setFont(font);
          p.setPen(ui::Theme::of(host).colors.onSurface);
          p.drawText(box, Qt::AlignCenter, QString(QChar(icons::textBox)));
        },
        host_);
    textDock_->setArea(in.area.value_or(QRectF(host_->rect())));
    palmGuard(textFloating_);
    textDockBoxSub_ = textFloating_->boxChanged().listen([this] { docksMoved(); });
    textFloating_->show();
    hooks_.relayout();
  } else if (!shown && textFloating_) {
    textDockBoxSub_.cancel();
    delete textFloating_;
    textFloating_ = nullptr;
    textDock_ = nullptr;
  }
  // Runs on each sync, so a dock created just above and one already open both follow the editing
  // state.
  if (textDock_) textDock_->setEditing(hooks_.editingText());
}

FloatingDockInputs SketchpadDocks::dockInputs() const {
  const double top = doc_header::kBarHeight, bottom = doc_header::kBarHeight;
  const double width = host_->width(), height = host_->height();
  FloatingDockInputs in;
  in.size = QSizeF(host_->size());
  in.chromeHidden = hooks_.chromeHidden();
  // With the bars hidden the docks may reach into their bands.
  const double up = in.chromeHidden ? 42 : 0, down = in.chromeHidden ? 44 : 0;
  // With the bars hidden the area starts 42 higher and is 86 taller. The lower limit of 0 keeps a
  // very short host from giving a negative height.
  in.area = QRectF(0, top - up, width, std::max(0.0, height - top - bottom + up + down));
  // On a host 1000 wide the dock is anchored at x 946 when the pen brought it, at 340 otherwise.
  in.anchor = dockByPen_ ? QPointF(width - 54, top + 4) : QPointF(width / 2.0 - 160, top + 4);
  // The function may be called after this method returns, so it watches the island through a
  // QPointer and answers none once it is deleted or hidden.
  QPointer<SketchPageIsland> island(island_);
  in.islandRect = [island]() -> std::optional<QRectF> {
    if (!island || !island->isVisible()) return std::nullopt;
    return QRectF(island->geometry());
  };
  in.startCollapsed = dockByPen_;
  return in;
}

// The text dock always starts open at the top middle.
FloatingDockInputs SketchpadDocks::textDockInputs() const {
  FloatingDockInputs in = dockInputs();
  // This and the next assignment override what dockByPen_ may have put into the shared inputs.
  in.anchor = QPointF(host_->width() / 2.0 - 160, doc_header::kBarHeight + 4);
  in.startCollapsed = false;
  return in;
}

void SketchpadDocks::layout(int bottom, int drop) {
  const int height = host_->height();
  barFade_->setGeometry(0, height - bottom, host_->width(), bottom);
  barFade_->raise();
  const QSize island = island_->sizeHint();
  // With height 800, bottom 60 and an island 40 high, y is 694 and the island ends 6 above the
  // bar's band at 740; a drop of 10 makes y 704.
  island_->setGeometry(8, height - bottom - 26 - island.height() + 20 + drop, island.width(),
                       island.height());
  island_->raise();
}

void SketchpadDocks::layoutDocks() {
  if (floating_) {
    // Worked out anew from the host's present size; the inner dock gets its area before the
    // floating dock gets its inputs, the order used at creation too.
    const FloatingDockInputs in = dockInputs();
    dock_->setArea(in.area.value_or(QRectF(host_->rect())));
    floating_->setInputs(in);
  }
  if (textFloating_) {
    const FloatingDockInputs in = textDockInputs();
    textDock_->setArea(in.area.value_or(QRectF(host_->rect())));
    textFloating_->setInputs(in);
  }
}

void SketchpadDocks::raiseBar() { barFade_->raise(); }

// With drawing disabled no touch counts as a palm. Otherwise a pen on the page decides at once,
// and after that the last pen time: were the window 500 ms, a touch at 10000 would be a palm if
// the pen was seen after 9500, but not at 9500 exactly.
bool SketchpadDocks::isPalm(qint64 downMs) const {
  if (!tools_.drawingEnabled) return false;
  if (view_.pensDown() > 0) return true;
  return view_.lastPenMs() > downMs - sketch_palm::kChromePalmMs;
}

void SketchpadDocks::palmGuard(QWidget* chrome) {
  // The pen state is read when the guard asks, not when it is set up, so one call per widget is
  // enough.
  sketch_palm::guard(chrome, [this](qint64 downMs) { return isPalm(downMs); });
}
