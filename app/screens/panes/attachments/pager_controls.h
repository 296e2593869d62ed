#pragma once
// The attachment pager's own controls over its pages: the "3 / 7" counter,
// the arrows' tap zones, the "Edit PDF in Sketchpad" bar, the header's tap
// sink and its title.
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "ui/controls.h"
#include "ui/pressable.h"
#include "ui/view.h"

// The "3 / 7" pill over the pages.
class CounterPill : public QWidget {
 public:
  explicit CounterPill(QWidget* parent);
  void set(QString text, double opacity);
  const QString& text() const { return text_; }
  double opacity() const { return opacity_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  double opacity_ = 1;
};

// An arrow's tap zone with its round button; faded, it still takes taps.
class ArrowZone : public ui::Button {
 public:
  ArrowZone(bool next, QWidget* parent);
  void setOpacity(double opacity);
  double opacity() const { return opacity_; }

 protected:
  // A 44-pixel glass disc in the middle of the zone, in white over the dark viewer, at the zone's opacity.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  bool next_;
  double opacity_ = 1;
};

// "Edit PDF in Sketchpad": a white stadium with a pen glyph and a black label.
class EditPdfBar : public ui::Button {
 public:
  explicit EditPdfBar(QWidget* parent);
};

// Takes taps so that they never reach the backdrop.
class TapSink : public ui::View {
 public:
  using ui::View::View;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// The title; a tap renames when the caller allows it.
class PagerTitle : public ui::Pressable {
 public:
  using ui::Pressable::Pressable;
  void set(QString title, QString subtitle, bool renameable);
  const QString& title() const { return title_; }
  const QString& subtitle() const { return subtitle_; }
  bool renameable() const { return renameable_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  QString subtitle_;
  bool renameable_ = false;
};
