#pragma once
// The small views the share views are made of: collaborator avatars, text
// lines, notices, section cards, drop-down labels and a column that stacks
// its children by their height for the width it gives them.
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "share/share_models.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/pressable.h"
#include "ui/theme.h"
#include "ui/view.h"

namespace ui {
class PopupCard;
class RouteFuture;
}  // namespace ui

namespace share_ui {

// The colour roles a text of the share views is drawn in.
enum class Ink { normal, muted, error, primary, onPrimary };
QColor inkColour(const QWidget* w, Ink ink);

// A circle in the primary colour with the collaborator's initial, and their
// photo over it once loaded.
class CollaboratorAvatar : public ui::View {
 public:
  CollaboratorAvatar(Collaborator collaborator, double radius, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  const Collaborator& collaborator() const { return collaborator_; }
  QString initial() const;
  bool hasPhoto() const { return image_.has_value(); }
  void setDimmed(bool dimmed);
  // A green presence dot at its lower right, ringed in the surface colour.
  void setPresent(bool present);
  bool present() const { return present_; }
  // A small badge at the lower right corner.
  void setBadge(std::optional<char16_t> badge);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Collaborator collaborator_;
  double radius_;
  std::optional<QImage> image_;
  bool dimmed_ = false;
  bool present_ = false;
  std::optional<char16_t> badge_;
};

// A text in one style: one line cut with an ellipsis, or wrapped over up to maxLines (0: any).
class TextLine : public ui::View {
 public:
  TextLine(QString text, double px, int weight = 400, Ink ink = Ink::normal, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  void setText(const QString& text);
  void setWrap(int maxLines) { maxLines_ = maxLines; }
  void setAlignment(Qt::Alignment alignment) { alignment_ = alignment; }
  void setInk(Ink ink);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  double px_;
  int weight_;
  Ink ink_;
  int maxLines_ = 1;
  Qt::Alignment alignment_ = Qt::AlignLeft;
};

// Text in runs, some of them semibold, wrapped over at most maxLines lines.
class RunsLine : public ui::View {
 public:
  struct Run {
    QString text;
    bool bold = false;
  };
  RunsLine(std::vector<Run> runs, double px, int maxLines, QWidget* parent = nullptr);
  QString text() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString html() const;
  std::vector<Run> runs_;
  double px_;
  int maxLines_;
};

// A box with an icon and a text; the error kind in the error colours.
class NoticeBox : public ui::View {
 public:
  NoticeBox(char16_t icon, QString text, bool error, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  bool isError() const { return error_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  char16_t icon_;
  QString text_;
  bool error_;
};

// Stacks its children top to bottom, each as tall as it asks for the column's width.
class Column : public ui::View {
 public:
  explicit Column(QWidget* parent = nullptr) : View(parent) {}
  void add(QWidget* child, double gapBefore = 0);
  void clear();
  const std::vector<QWidget*>& items() const { return items_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setInsets(double left, double top, double right, double bottom);
  // A divider line between rows, starting at this x (none below 0).
  void setDividers(double fromX) { dividerX_ = fromX; }
  // A rounded background.
  void setFill(QColor fill, double radius) {
    fill_ = fill;
    radius_ = radius;
  }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<QWidget*> items_;
  std::vector<double> gaps_;
  double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  double dividerX_ = -1;
  QColor fill_;
  double radius_ = 0;
};

// One section card: a title row (title, count pill, blurb) over its rows.
class SectionCard : public ui::View {
 public:
  SectionCard(QString title, std::optional<QString> blurb, std::optional<int> count, double inset,
              QWidget* parent = nullptr);
  const QString& title() const { return title_; }
  std::optional<int> count() const { return count_; }
  Column* rows() const { return rows_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  std::optional<QString> blurb_;
  std::optional<int> count_;
  double inset_;
  Column* rows_;
};

// A pressable label with a drop-down arrow (role labels, general access, the role selector).
class DropLabel : public ui::Pressable {
 public:
  DropLabel(QString text, std::optional<QString> description, std::optional<char16_t> icon,
            QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  const std::optional<QString>& description() const { return description_; }
  QSize sizeHint() const override;
  void setBoxed(bool boxed) { boxed_ = boxed; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  std::optional<QString> description_;
  std::optional<char16_t> icon_;
  bool boxed_ = false;
};

// A square tile holding an icon.
class IconTile : public ui::View {
 public:
  IconTile(char16_t icon, double size, QColor fill, QColor ink, double radius, QWidget* parent = nullptr);
  char16_t icon() const { return icon_; }
  QSize sizeHint() const override { return {int(size_), int(size_)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  char16_t icon_;
  double size_;
  QColor fill_, ink_;
  double radius_;
};

// ---- buttons, rows, pills ----

// A text button with an optional icon; filled, outlined or plain, in an ink of its own.
class ActionButton : public ui::Button {
 public:
  enum class Look { text, filled, tonal, outlined };
  ActionButton(QString label, std::optional<char16_t> icon, Look look, Ink ink = Ink::primary,
               QWidget* parent = nullptr);
  const QString& label() const { return text(); }

 protected:
  // Rounded by 12, 48 tall when filled and 36 otherwise; the label in the share sheet's 13.5 px semibold.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  std::optional<char16_t> icon_;
  Look look_;
  Ink ink_;
};

// A 40 x 40 round button holding an icon.
class IconButton : public ui::Button {
 public:
  IconButton(char16_t icon, QString tooltip, QWidget* parent = nullptr);

 protected:
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  char16_t icon_;
};

// A thin line across.
class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent = nullptr) : QWidget(parent) {}
  QSize sizeHint() const override { return {10, 1}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor line = ui::Theme::of(this).colors.outlineVariant;
    p.fillRect(rect(), line);
  }
};

// A row of widgets laid out by a function of its size.
class Row : public ui::View {
 public:
  Row(double height, std::function<void(Row*)> layout, QWidget* parent = nullptr)
      : View(parent), height_(height), layout_(std::move(layout)) {}
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override { return int(height_); }
  // For hosts that size by hint (page cards).
  QSize sizeHint() const override { return {100, int(height_)}; }
  void setPaint(std::function<void(QPainter&, Row*)> paint) { paint_ = std::move(paint); }

 protected:
  void layoutChildren() override {
    if (layout_) layout_(this);
  }
  void paintEvent(QPaintEvent*) override {
    if (!paint_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint_(p, this);
  }

 private:
  double height_;
  std::function<void(Row*)> layout_;
  std::function<void(QPainter&, Row*)> paint_;
};

// A small pill of text.
class Pill : public QWidget {
 public:
  Pill(QString text, QColor ink, QColor fill, QWidget* parent = nullptr)
      : QWidget(parent), text_(std::move(text)), ink_(ink), fill_(fill) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  const QString& text() const { return text_; }
  QSize sizeHint() const override {
    return {int(std::ceil(QFontMetricsF(ui::fontOf(this, 10.5, 700)).horizontalAdvance(text_) + 12)), 18};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    p.setPen(ink_);
    p.setFont(ui::fontOf(this, 10.5, 700));
    p.drawText(QRectF(rect()), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
  QColor ink_, fill_;
};

// The green of presence dots.
inline const QColor kPresenceGreen{0x34, 0xA8, 0x53};

// A widget below root of type T whose accessible name is name; for the views and their tests.
template <typename T>
T* findNamed(const QWidget* root, const QString& name) {
  if (!root) return nullptr;
  // Views without Q_OBJECT: dynamic_cast, not qobject_cast.
  for (QWidget* child : root->findChildren<QWidget*>()) {
    T* w = dynamic_cast<T*>(child);
    if (w && w->accessibleName() == name) return w;
  }
  return nullptr;
}

}  // namespace share_ui
