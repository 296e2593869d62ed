#pragma once
// The layer over a sketch page in text mode: every text box framed (dashed,
// the edited one solid), a tap on a box asks for it to be edited, a drag on
// any other box moves it, the edited box is an in-place editor with corner
// handles that resize it and a floating bar (move, copy, cut, remove, done),
// a tap on empty page is reported and a long press there offers "Paste" when
// a text box was copied. While a box, the bar, a handle or the editor is
// touched the tool controller's claim flag is raised.
//
// Geometry is in page-width units; the overlay's own coordinates are the
// page's logical pixels, W across. Which box is edited is the sketchpad's
// state: the overlay is told the id and asks for changes by its callbacks.
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <functional>
#include <optional>
#include <vector>

#include "screens/sketch/canvas/lined_text_controller.h"
#include "screens/sketch/canvas/sketch_text_boxes.h"
#include "sketch_model/sketch_model.h"
#include "sketch_model/sketch_model_tools.h"
#include "ui/view.h"

class QMenu;
class SelectionBarPortal;
class SketchBarHost;
class TextEditor;

class PageTextBoxesOverlay : public ui::View {
 public:
  static constexpr int kBarWidth = 237;  // five buttons and a divider

  struct Inputs {
    QString docId;
    int pageIndex = 0;
    // Edited in place; must outlive the overlay.
    PageSettings* settings = nullptr;
    double pageWidth = 0;
    double lineGap = 32;  // pixels
    QColor textColor = QColor(0x23262E);
    SketchToolController* tools = nullptr;
    std::optional<QString> editingId;
    // The sketchpad's editor controller, given with editingId; it focuses the editor.
    LinedTextController* controller = nullptr;
    std::function<void(const QString& id)> onEditBox;
    std::function<void(QPointF pagePoint)> onEmptyTap;
    std::function<void(const QString& id)> onRemove;
    std::function<void()> onDone;
    std::function<void()> onChanged;  // after every drag step and every save
    std::function<void(const QString& before, const QString& after)> onEdit;
    // The document chrome's toast (the sketchpad passes doc_header::showDocToast).
    std::function<void(QWidget* context, const QString& text)> onToast;
    // Where the bar must not stand (the docks), in global coordinates.
    std::function<QList<QRectF>()> barObstacles;
  };

  explicit PageTextBoxesOverlay(Inputs inputs, QWidget* parent = nullptr);
  ~PageTextBoxesOverlay() override;

  // The sketchpad rebuilds with a new edited box, or a new page width.
  void setEditing(std::optional<QString> editingId, LinedTextController* controller);
  void setPageWidth(double pageWidth, double lineGap);
  // Rebuilds from the page's records (after onChanged).
  void rebuild();
  // A dock now stands over the edited box's bar: it moves to a side with room.
  void keepBarClear();

  static QRectF boxPx(const PageTextBox& box, double pageWidth);

  // The edited box, when it is on the page.
  PageTextBox* edited();
  TextEditor* editor() const { return editor_; }
  QMenu* pasteMenu() const { return pasteMenu_; }
  bool dragging() const { return drag_ != Drag::none; }

  // The pixel boxes the chrome draws: every box's, and the edited one's.
  QList<QRectF> chromeBoxes() const { return chromeBoxes_; }
  std::optional<QRectF> chromeEdited() const { return chromeEdited_; }

 protected:
  void layoutChildren() override;
  // Ctrl+C and Ctrl+X in the edited box with no text selected copy and cut the box, as its bar does.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Drag { none, move, resize };
  friend class TextBoxArea;

  PageTextBox* boxById(const QString& id);
  void beginDrag(const QString& id, Drag mode, int corner = 0);
  void dragBy(QPointF delta);
  void dragEnd();
  // Writes the change from `before` to what the overlay shows; a changed one is an undo step.
  void save(const QString& before);
  void copyBox(const QString& id, bool cut = false);
  void showPasteMenu(QPointF at);
  void paste(QPointF at);
  void raiseClaim();
  void lowerClaim();
  bool viewOnly() const;
  QRectF barRect(const QRectF& box);
  void place();
  std::vector<QWidget*> barItems(const QString& id);

  Inputs in_;
  Drag drag_ = Drag::none;
  std::optional<QString> dragId_;
  PageTextBoxEditor drags_;
  QPointF barOffset_;
  std::optional<QPointF> barPin_;
  bool claimHeld_ = false;

  SelectionBarPortal* portal_ = nullptr;
  ui::View* stack_ = nullptr;
  ui::View* background_ = nullptr;
  ui::View* chrome_ = nullptr;
  std::vector<QPointer<QWidget>> areas_;
  std::vector<QPointer<QWidget>> handles_;
  QPointer<ui::View> editorFrame_;
  QPointer<TextEditor> editor_;
  QPointer<SketchBarHost> bar_;
  QPointer<QMenu> pasteMenu_;
  QList<QRectF> chromeBoxes_;
  std::optional<QRectF> chromeEdited_;
};
