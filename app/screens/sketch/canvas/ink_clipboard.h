#pragma once
// The in-app clipboard of copied ink: strokes or one text box, never both,
// for the life of the process. Not the system clipboard and never saved.
// Strokes and boxes are kept relative to their top-left corner, in
// page-width fractions.
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <optional>

#include "base/observable.h"
#include "ink/ink.h"
#include "sketch_model/sketch_model.h"

class InkClipboard {
 public:
  // Replaces what is held by the strokes, measured from the bounds' top-left;
  // their recording links are not copied.
  static void copy(const QList<InkStroke>& strokes, const QRectF& bounds);
  // Replaces what is held by a copy of the box at (0, 0).
  static void copyBox(const PageTextBox& box);
  static bool hasContent();
  static bool holdsBox() { return box_.has_value(); }
  static const QList<InkStroke>& strokes() { return strokes_; }
  static QSizeF size() { return size_; }
  // Told after every copy.
  static Notifier& revision();

  // The top-left of a paste centred on p, kept on a page of that height;
  // content larger than the page goes to its left or top edge.
  static QPointF origin(QPointF p, double pageHeight);
  static QList<InkStroke> placeAt(QPointF p, double pageHeight);
  // A new box (a fresh "txt-" id) from the held one; only while holdsBox().
  static PageTextBox boxAt(QPointF p, double pageHeight);

  static void reset();

 private:
  static inline QList<InkStroke> strokes_{};
  static inline std::optional<PageTextBox> box_{};
  static inline QSizeF size_{};
};
