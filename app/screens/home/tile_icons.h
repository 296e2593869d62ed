#pragma once
// The icons of the tile screens: glyphs of the icon set, drawn into a square box.
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <optional>

class QPainter;

enum class TileIcon {
  star,
  plus,
  check,
  cloudDownload,
  chevronRight,
  sort,
  trash,
  archive,
  unarchive,
  share,
  duplicate,
  palette,
  move,
  rename,
  close,
  home,
  search,
  link,
  file,
  eye,
  reset,
  selectAll,
  restore,
  note,
  tasklist,
  flashcards,
  sketchpad,
  folder,
  newFolder,
  menu,
};

namespace tile_icons {

void paint(QPainter& painter, TileIcon icon, const QRectF& box, const QColor& color);
// The icon of a document kind: the checklist, card stack, folder, pen, or sticky note.
TileIcon forKind(const QString& kind);

}  // namespace tile_icons

#include "ui/controls.h"

// A round button showing one tile icon; its tooltip is its label.
class TileIconButton : public ui::Button {
 public:
  TileIconButton(TileIcon icon, QString label, QWidget* parent = nullptr);
  TileIcon icon() const { return icon_; }
  const QString& label() const { return label_; }
  void setIconColor(std::optional<QColor> color) { color_ = color, update(); }
  void setIconSize(double size) { size_ = size, update(); }
  void setFilled(std::optional<QColor> fill) { fill_ = fill, update(); }
  // The icon turned clockwise by `degrees` about its centre.
  void setTurn(double degrees) { turn_ = degrees, update(); }
  QSize sizeHint() const override { return {40, 40}; }

 protected:
  // A disc as large as fits, filled when asked; disabled, the fill and the icon fade.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  TileIcon icon_;
  QString label_;
  std::optional<QColor> color_;
  std::optional<QColor> fill_;
  double size_ = 20;
  double turn_ = 0;
};

// A text button of the tile dialogs: filled (the primary colour) or plain.
class TileTextButton : public ui::Button {
 public:
  TileTextButton(QString text, bool filled, QWidget* parent = nullptr);
  void setText(QString text);
  void setTextColor(std::optional<QColor> color) {
    if (color_ != color) color_ = color, update();
  }
  bool isFilled() const { return filled_; }
  QSize sizeHint() const override;

 protected:
  // A stadium, filled in the primary colour or clear.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  bool filled_;
  std::optional<QColor> color_;
};
