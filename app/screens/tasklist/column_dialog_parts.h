#pragma once
// Pieces the columns panel and the column dialogs share: a line of text in
// one of their styles, the dialog title row with its kind icon, and a
// plate button (tiles, browser rows, menu rows) that paints its own lines.
#include <QColor>
#include <QFont>
#include <QString>

#include "ui/controls.h"
#include "ui/pressable.h"
#include "ui/view.h"

namespace column_dialogs {
// The face to draw a glyph in: the icon font at `iconPixels` for a kind icon (column_dialogs::kindGlyph),
// else `text` for a symbol such as "$".
QFont glyphFont(const QString& glyph, const QFont& text, double iconPixels);
}  // namespace column_dialogs

// One line of text, cut with an ellipsis, in the muted colour unless told otherwise.
class DialogText : public ui::View {
 public:
  enum class Role { Muted, Error, Plain, Primary };
  DialogText(QString text, double size, int weight, Role role = Role::Muted, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  void setText(QString text);
  void setRole(Role role);
  Role role() const { return role_; }
  void setAlignment(Qt::Alignment align);
  void setWrap(bool wrap);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  double size_;
  int weight_;
  Role role_;
  Qt::Alignment align_ = Qt::AlignLeft | Qt::AlignVCenter;
  bool wrap_ = false;
};

// The title row of a column dialog: the kind glyph in a tinted square, then the title.
class ColumnDialogTitle : public ui::View {
 public:
  ColumnDialogTitle(QString glyph, QString title, QWidget* parent = nullptr);
  const QString& title() const { return title_; }
  QSize sizeHint() const override { return {300, 36}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString glyph_;
  QString title_;
};

// A rounded plate that reacts to a click: tiles, symbol rows, menu rows.
class PlateButton : public ui::Button {
 public:
  explicit PlateButton(QString label, QWidget* parent = nullptr);
  // How long a mouse rests on an add tile before its tooltip shows.
  static constexpr qint64 kTileTipWaitMs = 500;
  QString label;
  QString glyph;      // drawn above the label (tiles) or before it (rows)
  QString badge;      // a corner mark: "+" or "✓"
  QString trailing;   // drawn at the right end of a row
  bool tile = false;  // glyph above the label, centred
  bool selected = false;
  bool muted = false;   // drawn at 42 % and still clickable
  bool danger = false;  // in the error colour
  QSize sizeHint() const override;

 protected:
  // The plate: a primary tint when selected (faintly on tiles), a hairline round tiles, 42 % when muted.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  // The glyph, the label and the marks, laid out over the whole plate.
  void paintContent(QPainter& p, const QColor& ink) const;
};
