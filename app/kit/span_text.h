#pragma once
// A paragraph of styled runs, wrapped to the view's width, whose runs can be
// tapped: the shell's notices, agreements and footers.
#include <QtCore/QString>
#include <QtGui/QColor>
#include <functional>
#include <vector>

#include "ui/view.h"

class QTextLayout;

struct TextRun {
  TextRun(QString text = {}, QColor color = {}, int weight = 0, bool underline = false, int tag = -1)
      : text(std::move(text)), color(std::move(color)), weight(weight), underline(underline), tag(tag) {}
  QString text;
  QColor color;    // invalid: the paragraph's colour
  int weight = 0;  // 0: the paragraph's weight
  bool underline = false;
  int tag = -1;  // what a tap on the run reports; -1: plain text
};

struct ParagraphStyle {
  double size = 14;
  double lineHeight = 1.4;  // times the size
  int weight = 400;
  // Invalid: the theme's on-surface colour at `inkOpacity`, read when the text is laid out, and the
  // readable ink of the backdrop behind it when that does not read on it.
  QColor color;
  Qt::Alignment alignment = Qt::AlignLeft;
  double inkOpacity = 1;
};

class SpanText : public ui::View {
 public:
  SpanText(std::vector<TextRun> runs, ParagraphStyle style, QWidget* parent = nullptr);

  void setRuns(std::vector<TextRun> runs);
  void setStyle(ParagraphStyle style);
  QString text() const;
  // The tag of the run at a point, -1 outside every run.
  int tagAt(const QPointF& point) const;
  // A tap anywhere on the text: the tag of the run under it (-1 for none).
  std::function<void(int tag)> onTap;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Lays the text out into layout at width; the height used.
  double layOut(QTextLayout& layout, double width) const;
  QColor paragraphInk() const;

  std::vector<TextRun> runs_;
  ParagraphStyle style_;
};
