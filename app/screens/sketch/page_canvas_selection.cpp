// The bar above a page's lasso selection and its actions: copy, cut and
// delete, neatening, and the turns and flips. Every change goes through the
// selection's commit, so it is one undo step and the changed strokes stay
// selected; delete and cut take the strokes away with a step of their own.
#include <QtCore/QPointer>
#include <numbers>

#include "base/uncaught.h"
#include "ink/ink_neaten.h"
#include "kit/selection_bar.h"
#include "screens/panes/doc_menus.h"
#include "screens/sketch/ink_clipboard.h"
#include "screens/sketch/page_canvas.h"
#include "screens/sketch/sketch_bar_host.h"
#include "screens/sketch/sketch_handles.h"
#include "ui/icons.h"

namespace {

// Makes a one-character string, so a code has to fit in a single UTF-16 unit.
QString icon(char16_t code) { return QString(QChar(code)); }

}  // namespace

// A bar that exists but is hidden, by itself or with its parent, counts as none.
QWidget* PageCanvas::selectionBar() const { return selBar_ && selBar_->isVisible() ? selBar_ : nullptr; }

// Brings the bar in line with the present selection and builds it anew each time, so it can be
// called after any change. It needs selected strokes, their bounds and no gesture under way on
// them; otherwise the bar is taken down. turnBar_ picks between the main items and the turns and
// flips, and the buttons that switch set it and call this again.
void PageCanvas::_showSelBar() {
  const bool shown = !selected_.isEmpty() && selGesture_.isEmpty() && selBounds_;
  if (!shown) {
    if (selBar_) {
      selBar_->hide();
      selBar_->deleteLater();
      selBar_ = nullptr;
    }
    return;
  }
  // The buttons hold a guarded pointer, because a press must do nothing once the canvas is gone.
  QPointer<PageCanvas> self(this);
  const auto button = [self](char16_t code, const QString& text, std::function<void(PageCanvas&)> act,
                             bool destructive = false) {
    auto* b = new SelectionBarButton(icon(code), text, false, destructive);
    // The keys stay with the sketchpad: Ctrl+Z after the bar's delete undoes it.
    b->setFocusPolicy(Qt::NoFocus);
    b->onPressed = [self, act] {
      if (self) act(*self);
    };
    return b;
  };
  std::vector<QWidget*> items;
  if (!turnBar_) {
    items = {
        button(icons::copy, QStringLiteral("Copy"), [](PageCanvas& c) { c._copySel(); }),
        button(icons::cut, QStringLiteral("Cut"),
               [](PageCanvas& c) { uncaught::launch(c._deleteSel(true)); }),
        button(
            icons::remove, QStringLiteral("Delete"), [](PageCanvas& c) { uncaught::launch(c._deleteSel()); },
            true),
        new SelectionBarDivider,
        button(icons::handwritingToText, QStringLiteral("Convert to text"),
               [](PageCanvas& c) { c.convertToText(); }),
        button(icons::neaten, QStringLiteral("Neaten handwriting"), [](PageCanvas& c) { c._neatenSel(); }),
        button(icons::flip, QStringLiteral("Rotate & flip"), [](PageCanvas& c) {
          c.turnBar_ = true;
          c._showSelBar();
        })};
  } else {
    const auto turn = [](double angle) {
      return
          [angle](PageCanvas& c) { c._xformSel([angle](QPointF centre) { return _turn(centre, angle); }); };
    };
    // Mirrors each point about the selection's centre m: with m.x at 0.4, a point at x 0.1 lands
    // at 0.7 and keeps its y. The inner lambda names its return type because its two branches
    // return different lambda types.
    const auto flip = [](bool horizontal) {
      return [horizontal](PageCanvas& c) {
        c._xformSel([horizontal](QPointF m) -> std::function<QPointF(QPointF)> {
          if (horizontal) return [m](QPointF r) { return QPointF(2 * m.x() - r.x(), r.y()); };
          return [m](QPointF r) { return QPointF(r.x(), 2 * m.y() - r.y()); };
        });
      };
    };
    items = {button(icons::back, QStringLiteral("Back"),
                    [](PageCanvas& c) {
                      c.turnBar_ = false;
                      c._showSelBar();
                    }),
             new SelectionBarDivider,
             button(icons::rotateLeft, QStringLiteral("Rotate left 90°"), turn(-std::numbers::pi / 2)),
             button(icons::rotateRight, QStringLiteral("Rotate right 90°"), turn(std::numbers::pi / 2)),
             button(icons::swapHorizontal, QStringLiteral("Flip horizontally"), flip(true)),
             button(icons::swapVertical, QStringLiteral("Flip vertically"), flip(false))};
  }
  // Every bar has one divider among its items.
  const int width = SelectionBar::widthFor(int(items.size()) - 1, 1);
  // Obstacles arrive in global coordinates while the bar is a child of the canvas, so each corner
  // is mapped and the size kept.
  QList<QRectF> obstacles;
  if (params_.barObstacles)
    for (const QRectF& global : params_.barObstacles())
      obstacles << QRectF(mapFromGlobal(global.topLeft()), global.size());
  const QPointF origin = sketch_handles::sketchBarOriginClear(_frame(), pageSize(), width, obstacles);
  // Deletion is deferred because this can run inside a press of one of the old bar's own buttons,
  // which has to outlive its handler.
  if (selBar_) selBar_->deleteLater();
  selBar_ = new SketchBarHost(width, this);
  selBar_->set(std::move(items));
  selBar_->move(origin.toPoint());
  selBar_->show();
  selBar_->raise();
}

// The clipboard gets strokes by value, so it shares none with the page. Cut passes quiet because
// it shows its own message when it has finished; an empty selection leaves the clipboard as it
// was.
void PageCanvas::_copySel(bool quiet) {
  const InkStrokeList strokes = _strokesAt(_selIdx());
  if (strokes.isEmpty()) return;
  QList<InkStroke> copies;
  for (const InkStrokePtr& s : strokes) copies.append(*s);
  InkClipboard::copy(copies, ink_neaten::inkBounds(strokes));
  if (!quiet) doc_header::showDocToast(this, QStringLiteral("Copied · right-click any page to paste"));
}

QCoro::Task<> PageCanvas::_deleteSel(bool cut) {
  const QList<int> indexes = _selIdx();
  if (indexes.isEmpty()) co_return;
  // Copying and building the change both read the selected strokes, so they come before
  // clearSelection.
  if (cut) _copySel(true);
  const PageInkChange change = ink_.stored(ink_.textsAt(indexes), {});
  clearSelection();
  std::function<void(SketchEdit)> onEdit = params_.onEdit;
  QPointer<PageCanvas> self(this);
  auto write = change.write();
  co_await write;
  // The undo step is handed over even if the canvas went away during the write, through the
  // callback copied beforehand; only the reload and the message need the canvas. Self is tested
  // again after the reload, which is a second wait.
  if (onEdit) onEdit(change.undoStep());
  if (!self) co_return;
  auto reload = _load();
  co_await reload;
  if (cut && self) doc_header::showDocToast(self, QStringLiteral("Cut · right-click any page to paste"));
}

// mapMaker receives the centre of the selection's bounds and returns the map for single points.
// All selected strokes share that one centre, so they turn or flip as a group and keep their
// places relative to each other.
void PageCanvas::_xformSel(const std::function<std::function<QPointF(QPointF)>(QPointF)>& mapMaker) {
  if (!selBounds_ || selected_.isEmpty()) return;
  const InkStrokeList strokes = _strokesAt(_selIdx());
  const std::function<QPointF(QPointF)> m = mapMaker(selBounds_->center());
  uncaught::launch(_commitSelection(_mapStrokes(strokes, m, true)));
}

void PageCanvas::_neatenSel() {
  const QList<int> indexes = _selIdx();
  if (indexes.isEmpty()) return;
  const InkStrokeList strokes = _strokesAt(indexes);
  InkStrokeList result = strokes;
  // Each line is a list of positions in strokes, and the whole line goes to neatenWord in one
  // call. Results return to the positions they came from: for a line of 2 and 5, the second
  // neatened stroke replaces result[5]. If fewer strokes come back than went in, the rest keep
  // their original form.
  for (const QList<qsizetype>& line : ink_neaten::inkLines(strokes)) {
    InkStrokeList words;
    for (qsizetype k : line) words.append(strokes[k]);
    const NeatResult neat = ink_neaten::neatenWord(words, _rules());
    for (qsizetype k = 0; k < line.size() && k < neat.strokes.size(); ++k) result[line[k]] = neat.strokes[k];
  }
  uncaught::launch(_commitSelection(result));
}

void PageCanvas::restyleColor(const QColor& color) {
  const InkStrokeList strokes = _strokesAt(_selIdx());
  if (strokes.isEmpty()) return;
  InkStrokeList next;
  for (const InkStrokePtr& s : strokes) {
    // Strokes are held through shared pointers, so the colour is set on a copy and the page's
    // present stroke stays unchanged until the commit.
    auto copy = std::make_shared<InkStroke>(*s);
    copy->color = color;
    next.append(copy);
  }
  uncaught::launch(_commitSelection(next));
}

// Changes only the width and opacity of the selected strokes; colour and points stay as they were.
void PageCanvas::restylePen(const PenTool& pen, double size, double opacity) {
  const InkStrokeList strokes = _strokesAt(_selIdx());
  if (strokes.isEmpty()) return;
  InkStrokeList next;
  for (const InkStrokePtr& s : strokes) {
    auto copy = std::make_shared<InkStroke>(*s);
    // Widths are stored as fractions of the 794-unit reference width: a size of 7.94 becomes 0.01.
    copy->width = size / kRefWidth;
    // A pen without adjustable opacity makes the strokes fully opaque, whatever opacity was
    // passed.
    copy->opacity = pen.opacityAdjustable ? opacity : 1;
    next.append(copy);
  }
  uncaught::launch(_commitSelection(next));
}
