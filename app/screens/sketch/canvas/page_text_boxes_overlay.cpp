/*
 * Lays a child widget over each text box of a sketch page and turns pointer gestures into changes
 * of the page settings' box list. Everything on screen is derived by rebuild(), which runs after
 * each edit, drag step or width change and reuses the widgets of boxes that are still there. A
 * drag runs beginDrag, dragBy, dragEnd, whether it comes from an area, a handle or the bar, and
 * ends in save(), which writes the difference between two JSON snapshots. Presses raise the tool
 * controller's claim flag, and the release or the end of the drag lowers it.
 */
#include "screens/sketch/canvas/page_text_boxes_overlay.h"

#include <QtCore/QMetaObject>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTextEdit>
#include <map>

#include "editor/text_editor.h"
#include "kit/selection_bar.h"
#include "kit/selection_toolbar.h"
#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "screens/sketch/canvas/ink_clipboard.h"
#include "screens/sketch/canvas/sketch_bar_host.h"
#include "screens/sketch/canvas/sketch_handles.h"
#include "screens/sketch/canvas/sketch_text_boxes.h"
#include "screens/sketch/model/page_settings_writes.h"
#include "ui/drag_gestures.h"
#include "ui/icons.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace {

const QString kMoveIcon = icons::text(icons::move);  // four-way arrows; any such icon serves
const QString kCopyIcon = QString(QChar(icons::copy));
const QString kCutIcon = QString(QChar(icons::cut));
const QString kRemoveIcon = QString(QChar(icons::remove));
const QString kBoxesDoneIcon = QString(QChar(icons::check));
const QChar kPasteIcon = QChar(icons::paste);

// Paints the outlines of every box over the whole page.
class TextBoxChrome : public ui::View {
 public:
  explicit TextBoxChrome(PageTextBoxesOverlay* overlay, QWidget* parent)
      : ui::View(parent), overlay_(overlay) {
    // This view covers the whole page above the background, so without this attribute it would
    // take the presses meant for the background's tap and hold.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    sketch_text_boxes::paintTextBoxChrome(p, overlay_->chromeBoxes(), overlay_->chromeEdited());
  }

 private:
  PageTextBoxesOverlay* overlay_;
};

// Hears every pointer that lands on its view or its children without taking part in their gestures.
void listenRaw(QWidget* widget, std::function<void(const ui::PointerEvent&)> onPointer) {
  auto* detector = new ui::GestureDetector(widget);
  detector->onPointer = std::move(onPointer);
}

}  // namespace

// The area over one box that is not edited: a tap asks for it to be edited,
// a pan moves it from where it was pressed.
class TextBoxArea : public ui::View {
 public:
  TextBoxArea(PageTextBoxesOverlay* overlay, QString id, QWidget* parent)
      : ui::View(parent), overlay_(overlay), id_(std::move(id)) {
    ui::PointerRouter::install();
    auto* detector = new ui::GestureDetector(this);
    // A release during a drag leaves the claim up, because dragEnd() lowers it itself once the
    // drag is over.
    detector->onPointer = [this](const ui::PointerEvent& e) {
      if (e.phase == ui::PointerPhase::Down)
        overlay_->raiseClaim();
      else if (e.isEnd() && !overlay_->dragging())
        overlay_->lowerClaim();
    };
    auto* tap = detector->add(std::make_unique<ui::TapGestureRecognizer>());
    tap->onTapUp = [this](const ui::PointerEvent&) {
      if (overlay_->in_.onEditBox) overlay_->in_.onEditBox(id_);
    };
    auto* pan = detector->add(std::make_unique<ui::PanGestureRecognizer>());
    pan->startBehavior = ui::DragStartBehavior::Down;
    pan->onStart = [this](const ui::DragStartDetails&) {
      overlay_->beginDrag(id_, PageTextBoxesOverlay::Drag::move);
    };
    pan->onUpdate = [this](const ui::DragUpdateDetails& d) { overlay_->dragBy(d.delta); };
    pan->onEnd = [this](const ui::DragEndDetails&) { overlay_->dragEnd(); };
    // A cancelled pan ends like a finished one: the box stays where it was dragged and is saved,
    // not put back.
    pan->onCancel = [this] { overlay_->dragEnd(); };
  }
  const QString& id() const { return id_; }

 private:
  PageTextBoxesOverlay* overlay_;
  QString id_;
};

// drags_ is built from in_, since inputs has already been moved from; this relies on in_ being
// declared before drags_. The settings pointer is dereferenced here, so it must not be null.
PageTextBoxesOverlay::PageTextBoxesOverlay(Inputs inputs, QWidget* parent)
    : ui::View(parent), in_(std::move(inputs)), drags_(*in_.settings, !(in_.tools && in_.tools->viewOnly)) {
  ui::PointerRouter::install();
  stack_ = new ui::View;
  portal_ = new SelectionBarPortal(stack_, this);
  background_ = new ui::View(stack_);
  auto* detector = new ui::GestureDetector(background_);
  auto* tap = detector->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTapUp = [this](const ui::PointerEvent& e) {
    // Pixels become page-width units on both axes: on a page 800 px wide, a tap at (400, 200) is
    // reported as (0.5, 0.25). The width check avoids dividing by zero before the page has a size.
    if (in_.onEmptyTap && in_.pageWidth > 0) in_.onEmptyTap(e.localPosition(background_) / in_.pageWidth);
  };
  auto* hold = detector->add(std::make_unique<ui::LongPressGestureRecognizer>());
  hold->onLongPressStart = [this](const ui::PointerEvent& e) { showPasteMenu(e.localPosition(background_)); };
  auto* rightClick = detector->add(std::make_unique<ui::TapGestureRecognizer>());
  rightClick->acceptedButtons = Qt::RightButton;
  rightClick->onTapUp = [this](const ui::PointerEvent& e) { showPasteMenu(e.localPosition(background_)); };
  chrome_ = new TextBoxChrome(this, stack_);
  // Comes last because it uses the portal, the stack and the chrome made above.
  rebuild();
}

PageTextBoxesOverlay::~PageTextBoxesOverlay() {
  // Going away while a box, the bar or the editor holds the claim releases it.
  if (claimHeld_ && in_.tools) in_.tools->claimed = false;
}

void PageTextBoxesOverlay::setEditing(std::optional<QString> editingId, LinedTextController* controller) {
  in_.editingId = std::move(editingId);
  in_.controller = controller;
  rebuild();
}

void PageTextBoxesOverlay::setPageWidth(double pageWidth, double lineGap) {
  in_.pageWidth = pageWidth;
  in_.lineGap = lineGap;
  rebuild();
}

// Vertical values are scaled by the width too, as all box geometry is in page widths. At w = 800,
// a box with x 0.1, y 0.2, w 0.5, h 0.25 spans (80, 160) to (480, 360).
QRectF PageTextBoxesOverlay::boxPx(const PageTextBox& box, double w) {
  return QRectF(QPointF(box.x * w, box.y * w), QPointF((box.x + box.w) * w, (box.y + box.h) * w));
}

// Returns a pointer into the page's own list, so writes through it change the page and it is good
// only until the list changes. That is why drags and callbacks hold the id and look the box up
// again. With duplicate ids the first one wins.
PageTextBox* PageTextBoxesOverlay::boxById(const QString& id) {
  for (PageTextBox& box : in_.settings->texts)
    if (box.id == id) return &box;
  return nullptr;
}

PageTextBox* PageTextBoxesOverlay::edited() { return in_.editingId ? boxById(*in_.editingId) : nullptr; }

bool PageTextBoxesOverlay::viewOnly() const { return in_.tools && in_.tools->viewOnly; }

// Sizes only the full-page layers; areas, editor, handles and bar are placed by rebuild() from the
// page width.
void PageTextBoxesOverlay::layoutChildren() {
  portal_->setGeometry(rect());
  background_->setGeometry(rect());  // the portal's child fills the overlay too
  chrome_->setGeometry(rect());
}

void PageTextBoxesOverlay::raiseClaim() {
  // Remembered apart from the shared flag so that the destructor clears the flag only when this
  // overlay is holding it.
  claimHeld_ = true;
  if (in_.tools) in_.tools->claimed = true;
}

void PageTextBoxesOverlay::lowerClaim() {
  claimHeld_ = false;
  if (in_.tools) in_.tools->claimed = false;
}

// Works in three stages: the outlines, then one area per unedited box matched to existing areas by
// id, then the editor with its handles and bar. It runs on each drag step, so widgets under a live
// gesture must be kept and moved, not recreated.
void PageTextBoxesOverlay::rebuild() {
  const double w = in_.pageWidth;
  PageTextBox* editedBox = edited();
  chromeBoxes_.clear();
  for (const PageTextBox& box : in_.settings->texts) chromeBoxes_.append(boxPx(box, w));
  chromeEdited_ = editedBox ? std::optional<QRectF>(boxPx(*editedBox, w)) : std::nullopt;
  chrome_->update();

  // Areas are kept by box so that a drag in progress keeps its recognizer.
  std::map<QString, TextBoxArea*> kept;
  for (const QPointer<QWidget>& area : areas_)
    if (auto* a = static_cast<TextBoxArea*>(area.data())) kept[a->id()] = a;
  areas_.clear();
  for (const PageTextBox& box : in_.settings->texts) {
    // The edited box gets no area, since one would lie over it and take the presses meant for its
    // editor.
    if (editedBox && box.id == editedBox->id) continue;
    if (std::any_of(areas_.begin(), areas_.end(), [&](const QPointer<QWidget>& a) {
          return a && static_cast<TextBoxArea*>(a.data())->id() == box.id;
        }))
      continue;  // one area per id: the first box of that id is the one edited
    TextBoxArea* area;
    if (auto it = kept.find(box.id); it != kept.end()) {
      area = it->second;
      // Reused areas leave the map, so what remains after the loop belongs to boxes that are gone
      // or are now being edited.
      kept.erase(it);
    } else {
      area = new TextBoxArea(this, box.id, stack_);
    }
    area->setGeometry(boxPx(box, w).toRect());
    area->show();
    // Raising in list order puts later boxes on top where boxes overlap, and reused areas keep the
    // same order as new ones.
    area->raise();
    areas_.emplace_back(area);
  }
  for (auto& [id, area] : kept) {
    // A box that went away mid-drag still ends its drag.
    area->hide();
    // Deletion waits for the event loop because this can run inside the area's own tap handler,
    // when onEditBox leads to setEditing().
    area->deleteLater();
  }

  // The frame's object name carries the id of the box it was made for. While it matches, the
  // frame, editor and handles survive the rebuild, so typing and a resize in progress are not
  // interrupted.
  const bool sameBox = editorFrame_ && editedBox && editorFrame_->objectName() == editedBox->id;
  if (!sameBox) {
    if (editorFrame_) editorFrame_->deleteLater();
    for (const QPointer<QWidget>& handle : handles_)
      if (handle) handle->deleteLater();
    handles_.clear();
    // Cleared by hand: after deleteLater() the widget still exists for a while, so the QPointer
    // would not yet be null and the code below would use the old one.
    editorFrame_ = nullptr;
    editor_ = nullptr;
    if (bar_) bar_ = nullptr;
    portal_->setBar({});
  }
  if (!editedBox) return;

  const QRectF r = boxPx(*editedBox, w);
  const QString id = editedBox->id;
  if (in_.controller) in_.controller->configure(in_.textColor, in_.lineGap);
  const LinedStrut strut = sketch_text::strutFor(in_.lineGap);
  if (!sameBox) {
    editorFrame_ = new ui::View(stack_);
    editorFrame_->setObjectName(id);
    listenRaw(editorFrame_, [this](const ui::PointerEvent& e) {
      if (e.phase == ui::PointerPhase::Down) {
        raiseClaim();
      } else if (e.isEnd()) {
        // After the event: later handlers of this same pointer-up still see the claim.
        QMetaObject::invokeMethod(
            this, [this] { lowerClaim(); }, Qt::QueuedConnection);
      }
    });
    TextEditorConfig config;
    config.controller = in_.controller;
    config.placeholder = QStringLiteral("Type here…");
    config.textColor = in_.textColor;
    config.fontFamily = QStringLiteral("Inter");
    config.sidePadding = 2;
    config.topPadding = 2;
    config.bottomPadding = 2;
    config.sentenceCase = true;
    // Without a controller the frame, handles and bar still appear but there is no editor, so
    // later uses of editor_ check for null.
    if (in_.controller) {
      editor_ = new TextEditor(config, editorFrame_);
      // Lets eventFilter() see copy and cut keys before the text field does.
      editor_->field()->installEventFilter(this);
      selection_toolbar::setContextMenuBuilder(editor_->field(), [this](QWidget* field) {
        return selection_toolbar::systemTextMenu(this, field);
      });
    }
    editorFrame_->show();
    for (int corner = 0; corner < 4; ++corner) {
      // The id and corner are captured by value, as these callbacks run long after the loop and
      // the box record may have moved in the list by then.
      SketchRawDrag::Callbacks drag{[this, id, corner] { beginDrag(id, Drag::resize, corner); },
                                    [this](QPointF delta) { dragBy(delta); }, [this] { dragEnd(); }};
      handles_.emplace_back(sketch_handles::sketchHandleAt(stack_, r, corner, false, std::move(drag)));
    }
  }
  if (editor_) {
    // Starts from the editor's current configuration so that only what follows the line gap and
    // colour changes, and the rest stays as set at creation.
    TextEditorConfig config = editor_->config();
    config.fontSize = strut.fontSize;
    config.lineHeight = strut.height;
    config.textColor = in_.textColor;
    editor_->setConfig(config);
  }
  editorFrame_->setGeometry(r.toRect());
  if (editor_) editor_->setGeometry(editorFrame_->rect());
  editorFrame_->raise();
  // Indexing is valid here because the four handles are always created together with the frame and
  // cleared together with it.
  for (int corner = 0; corner < 4; ++corner)
    if (QWidget* handle = handles_[corner]) {
      handle->setGeometry(sketch_handles::sketchHandleGrab(r, corner).toRect());
      handle->raise();
    }

  const QRectF bar = barRect(r);
  const QPointer<PageTextBoxesOverlay> self(this);
  portal_->setBar(
      [self, id] {
        auto* host = new SketchBarHost(kBarWidth);
        // The overlay may be gone when the portal runs this builder; it then still gets a host,
        // only an empty one.
        if (!self) return static_cast<QWidget*>(host);
        listenRaw(host, [self](const ui::PointerEvent& e) {
          if (!self) return;
          if (e.phase == ui::PointerPhase::Down)
            self->raiseClaim();
          else if (e.isEnd() && !self->dragging())
            self->lowerClaim();
        });
        host->set(self->barItems(id));
        self->bar_ = host;
        return static_cast<QWidget*>(host);
      },
      bar.topLeft());
}

void PageTextBoxesOverlay::keepBarClear() {
  // A bar pinned to a box being dragged follows the box.
  if (!barPin_ && sketch_handles::barUnderObstacle(bar_, in_.barObstacles)) rebuild();
}

QRectF PageTextBoxesOverlay::barRect(const QRectF& r) {
  const double w = in_.pageWidth;
  const QSizeF page(w, in_.settings->aspect() * w);
  // During a move the bar keeps its distance from the box instead of looking for a free place at
  // each step. With the box at (100, 200) and the bar at (100, 150) the pin is (0, -50), so a box
  // dragged to (130, 220) has its bar at (130, 170).
  const QPointF origin = barPin_
                             ? r.topLeft() + *barPin_
                             : sketch_handles::sketchBarOriginClear(
                                   r, page, kBarWidth, sketch_handles::obstaclesIn(this, in_.barObstacles));
  // Kept for beginDrag(), which turns the latest offset into the pin.
  barOffset_ = origin - r.topLeft();
  return QRectF(origin, QSizeF(kBarWidth, sketch_handles::kBarHeight));
}

std::vector<QWidget*> PageTextBoxesOverlay::barItems(const QString& id) {
  const QColor onSurface = ui::Theme::of(this).colors.onSurface;
  auto* move = new SketchBarDragButton(kMoveIcon, QStringLiteral("Move text box"), onSurface,
                                       {[this, id] { beginDrag(id, Drag::move); },
                                        [this](QPointF delta) { dragBy(delta); }, [this] { dragEnd(); }});
  auto* copy = new SelectionBarButton(kCopyIcon, QStringLiteral("Copy text box"));
  copy->onPressed = [this, id] { copyBox(id); };
  auto* cut = new SelectionBarButton(kCutIcon, QStringLiteral("Cut text box"));
  cut->onPressed = [this, id] { copyBox(id, true); };
  auto* remove = new SelectionBarButton(kRemoveIcon, QStringLiteral("Remove text box"), false, true);
  // View-only is checked at the press, not when the bar is built, and the box itself is removed by
  // the callback's owner, not here.
  remove->onPressed = [this, id] {
    if (!viewOnly() && in_.onRemove) in_.onRemove(id);
  };
  auto* done = new SelectionBarButton(kBoxesDoneIcon, QStringLiteral("Done"));
  done->onPressed = [this] {
    if (in_.onDone) in_.onDone();
  };
  return {move, copy, cut, remove, new SelectionBarDivider, done};
}

// ---- drags ----

void PageTextBoxesOverlay::beginDrag(const QString& id, Drag mode, int corner) {
  // One drag at a time: a start during another changes nothing, so the first keeps its id and
  // mode.
  if (drag_ != Drag::none) return;
  // The tool controller's view-only state can change after construction, so it is read anew for
  // each drag.
  drags_.setEditable(!viewOnly());
  if (!drags_.begin(id, mode == Drag::move ? PageTextBoxEditor::Mode::move : PageTextBoxEditor::Mode::resize,
                    corner))
    return;
  drag_ = mode;
  dragId_ = id;
  // Set for a move only; in a resize the bar is placed afresh at each step. When an unedited box
  // is dragged, the edited one stands still and the pin holds its bar in place.
  barPin_ = mode == Drag::move ? std::optional<QPointF>(barOffset_) : std::nullopt;
  raiseClaim();
}

void PageTextBoxesOverlay::dragBy(QPointF delta) {
  // A box removed meanwhile is not moved.
  if (drag_ == Drag::none || !dragId_ || !boxById(*dragId_) || in_.pageWidth <= 0) return;
  // A 40 px step on a page 800 px wide moves the box by 0.05.
  drags_.dragBy(delta / in_.pageWidth);
  rebuild();
  if (in_.onChanged) in_.onChanged();
}

void PageTextBoxesOverlay::dragEnd() {
  // Makes a repeated end harmless, so the claim and the save are handled once per drag.
  if (drag_ == Drag::none) return;
  drag_ = Drag::none;
  dragId_.reset();
  barPin_.reset();
  lowerClaim();
  // Saved even when it ended where it began; equal texts record no undo step.
  if (std::optional<PageTextBoxEditor::Saved> saved = drags_.end()) save(saved->before);
}

void PageTextBoxesOverlay::save(const QString& before) {
  if (viewOnly()) return;  // a view-only document is never written
  const QString after = in_.settings->toJson();
  // Only what this overlay changed is written over what the page holds now.
  QCoro::Task<> write = page_settings_writes::writeViewChange(in_.docId, in_.pageIndex, before, after);
  Q_UNUSED(write);
  // onEdit may destroy the overlay, so in_ must not be touched afterwards without this check.
  const QPointer<PageTextBoxesOverlay> alive(this);
  if (before != after && in_.onEdit) in_.onEdit(before, after);
  if (alive && in_.onChanged) in_.onChanged();
}

// ---- clipboard ----

bool PageTextBoxesOverlay::eventFilter(QObject* watched, QEvent* event) {
  // With text selected the keys are left to the field, which copies or cuts that text; with a bare
  // caret they act on the whole box.
  if (event->type() == QEvent::KeyPress && editor_ && watched == editor_->field() && in_.editingId &&
      in_.controller && in_.controller->value().selection.isCollapsed()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool copy = key->matches(QKeySequence::Copy);
    if (copy || key->matches(QKeySequence::Cut)) {
      copyBox(*in_.editingId, !copy);
      // Reports the key as handled, so the field does not act on it as well.
      return true;
    }
  }
  return ui::View::eventFilter(watched, event);
}

void PageTextBoxesOverlay::copyBox(const QString& id, bool cut) {
  PageTextBox* box = boxById(id);
  if (!box) return;
  // A copy, so putting the typed text into it leaves the page's record as it was.
  PageTextBox copied = *box;
  // Text typed but not saved yet is copied too.
  if (in_.editingId == id && in_.controller) copied.md = in_.controller->toMarkdown();
  InkClipboard::copyBox(copied);
  if (in_.onToast)
    in_.onToast(this, cut ? QStringLiteral("Cut · right-click any page to paste")
                          : QStringLiteral("Copied · right-click any page to paste"));
  if (cut && !viewOnly() && in_.onRemove) in_.onRemove(id);
}

void PageTextBoxesOverlay::showPasteMenu(QPointF at) {
  if (!InkClipboard::holdsBox() || viewOnly()) return;
  if (pasteMenu_) pasteMenu_->close();
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  selection_toolbar::paintThemedMenu(menu, this);
  QPixmap glyph(18, 18);
  glyph.fill(Qt::transparent);
  {
    // The painter lives in its own block so that it has finished before the pixmap is made into an
    // icon.
    QPainter p(&glyph);
    QFont font(icons::family());
    font.setPixelSize(18);
    p.setFont(font);
    p.setPen(ui::Theme::of(this).colors.onSurface);
    p.drawText(glyph.rect(), Qt::AlignCenter, QString(kPasteIcon));
  }
  QAction* action = menu->addAction(QIcon(glyph), QStringLiteral("Paste"));
  action->setData(QStringLiteral("paste"));
  const QPointer<PageTextBoxesOverlay> self(this);
  connect(action, &QAction::triggered, this, [self, at] {
    // The menu waited for the choice: paste only while the overlay and a copied box remain.
    if (self && self->isVisible() && InkClipboard::holdsBox()) self->paste(at);
  });
  pasteMenu_ = menu;
  // popup() returns at once, which is why the choice is handled in the connected lambda. The point
  // can be mapped from the overlay because the background, where it was measured, fills it
  // exactly.
  menu->popup(mapToGlobal(at.toPoint()));
}

void PageTextBoxesOverlay::paste(QPointF at) {
  if (viewOnly() || in_.pageWidth <= 0) return;
  // Taken before the append, so that save() finds the new box as the difference and reports it
  // through onEdit.
  const QString before = in_.settings->toJson();
  in_.settings->texts.append(InkClipboard::boxAt(at / in_.pageWidth, in_.settings->aspect()));
  rebuild();
  save(before);
}
