#pragma once
// The text of a PDF page laid over a sketch page: it marks the sketchpad's
// find matches in the PDF's text and, while drawing is off, lets the mouse
// select that text (press and drag, a double click for a word, a triple click
// for a line; Shift with the arrows, Home and End extends it) and copy it with
// Ctrl+C or the context menu. A finger held still on the text selects a word.
// It takes pointers only over lines of text; a pen always writes through it.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <functional>
#include <optional>
#include <utility>

#include "base/clock.h"
#include "base/observable.h"
#include "pdf/pdf_text.h"
#include "screens/sketch/canvas/pdf_selectable.h"
#include "sketch_model/sketch_model.h"
#include "ui/pointer_event.h"
#include "ui/view.h"

class PdfTextLayer : public ui::View {
 public:
  static constexpr QRgb kMatchFill = 0x73FFD60A;
  static constexpr QRgb kCurrentFill = 0x73FFB300;
  static constexpr QRgb kCurrentOutline = 0xE6FFB300;
  static constexpr QRgb kNoThemeSelection = 0x80808080;
  // Clicks closer than this in time and place count as one double or triple click.
  static constexpr double kMultiClickSlop = 6;

  struct Params {
    QString pdfId;
    int pdfPage = 1;
    PageFind find;
    // Find matches on the page before the PDF text's first one.
    int matchBase = 0;
    // Asked at every press: whether the text can be selected now.
    std::function<bool()> selectable;
    // True when a selection begins under a pressed pointer, false after the last one lifts.
    std::function<void(bool)> onLift;
  };

  explicit PdfTextLayer(Params params, QWidget* parent = nullptr);
  ~PdfTextLayer() override;

  // Another page or PDF drops the text shown until the new one has loaded.
  void setParams(Params params);
  const Params& params() const { return params_; }

  // Whether the layer takes this press: selectable text under a mouse or a finger.
  bool takes(const ui::PointerEvent& down) const;
  // Whether a point in the layer's pixels lies on a line of text, a quarter of its height around.
  bool hits(QPointF local) const;
  // The text has loaded and the route that shows the page has come in.
  bool shown() const { return text_ && routeSettled_; }
  const PdfPageTextPtr& text() const { return text_; }
  // Find marks in page units; the flag marks the current match.
  const QList<std::pair<QRectF, bool>>& marks() const { return marks_; }
  PdfSelectable& selection() { return selectable_; }
  std::optional<QString> selectedText() const { return selected_; }
  void clearSelection();
  void selectAll();
  // Puts the selected text on the clipboard; nothing without a selection.
  void copy();
  QColor selectionColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QCoro::Task<> _load();
  QCoro::Task<> _awaitRoute();
  void _findMarks();
  void _syncHitArea();
  void _onPointer(const ui::PointerEvent& e);
  void _mouseDown(const ui::PointerEvent& e);
  void _showMenu(QPointF local);
  void _dispatch(const pdf_selection::Event& event);
  void _selectionChanged();
  void _lift();
  void _watchOutsidePresses();

  Params params_;
  PdfPageTextPtr text_;
  bool routeSettled_ = false;
  bool routeWatched_ = false;
  int loadGen_ = 0;
  QList<std::pair<QRectF, bool>> marks_;
  PdfSelectable selectable_;
  std::optional<QString> selected_;
  int pointers_ = 0;
  bool lifted_ = false;

  // The press that moves an edge: its pointer, where it went down, the unit
  // it selects by and whether it has started to drag.
  struct Press {
    int pointer = -1;
    ui::PointerDevice device = ui::PointerDevice::Mouse;
    QPointF downGlobal{};
    pdf_selection::Granularity granularity = pdf_selection::Granularity::character;
    bool dragging = false;
    bool held = false;  // a finger's hold has selected a word
  };
  std::optional<Press> press_;
  Timer holdTimer_;
  struct Click {
    qint64 atMs = 0;
    QPointF at;
    int count = 0;
  };
  Click lastClick_;
  QWidget* menuAnchor_ = nullptr;
  Subscription outside_;
};
