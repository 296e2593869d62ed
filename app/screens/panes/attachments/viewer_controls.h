#pragma once
// The look the attachment viewer's pieces share over its dark backdrop
// (white at an opacity, the spinner, the type badge, the glyphs of its
// buttons) and its round buttons.
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <functional>

#include "screens/panes/players/sketch_audio_views.h"
#include "ui/controls.h"
#include "ui/icons.h"

class QPainter;

// A round button with a thin light rim; dimmed and inert without an action.
class ViewerButton : public ui::Button {
 public:
  using Glyph = ui::Button::IconPainter;
  ViewerButton(Glyph glyph, QString label, double size, double iconSize, QWidget* parent = nullptr);
  void setAction(std::function<void()> action);
  bool lit() const { return bool(action_); }

 protected:
  // The looks with and without an action.
  void setLooks(ui::ButtonStyle lit, ui::ButtonStyle dim);

 private:
  ui::ButtonStyle lit_;
  ui::ButtonStyle dim_;
  std::function<void()> action_;
};

// Play on a recording's page: a white disc with a dark arrow.
class PlayDisc : public ViewerButton {
 public:
  explicit PlayDisc(QWidget* parent);
};

namespace viewer_look {

QColor white(double opacity);
void spinner(QPainter& p, QPointF centre, double size);
ViewerButton::Glyph headerGlyph(char16_t icon);
ViewerButton::Glyph audioGlyph(AudioIcon icon, bool mirrored = false);
// The square of a kind's tint with its icon.
void typeBadge(QPainter& p, const QRectF& box, const QString& mime);

}  // namespace viewer_look
