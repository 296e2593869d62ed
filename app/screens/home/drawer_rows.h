#pragma once
// The pieces the home drawer and the account menu are made of: dense rows
// with an icon, a title, a subtitle and a trailing control; sections that
// stack rows on a tinted rounded panel; the compact tonal drawer button and
// the section label; the dark card of an available update.
#include <QtCore/QString>
#include <functional>
#include <optional>
#include <vector>

#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/pressable.h"
#include "ui/view.h"

class DrawerRow : public ui::Pressable {
 public:
  // A row with neither an action nor a trailing control of its own is shown disabled.
  DrawerRow(std::optional<char16_t> icon, QString title, QString subtitle = {}, QWidget* trailing = nullptr,
            std::function<void()> onTap = {}, QWidget* parent = nullptr);
  const QString& title() const { return title_; }
  const QString& subtitle() const { return subtitle_; }
  QWidget* trailing() const { return trailing_; }
  bool enabledRow() const { return onPressed || trailing_; }
  // A leading view in place of the icon (an avatar); the row owns it.
  void setLeading(QWidget* leading, int width);
  // Left inset of the leading element (20 in the drawer, 12 more inside a section).
  int inset = 20;
  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize trailingSize() const;

  std::optional<char16_t> icon_;
  QString title_, subtitle_;
  QWidget* trailing_;
  QWidget* leading_ = nullptr;
  int leadingWidth_ = 28;
};

// Rows on a panel with corner radius 24, 8 px in from the sides and 8 px above the next.
class DrawerSection : public ui::View {
 public:
  explicit DrawerSection(std::vector<QWidget*> rows, QWidget* parent = nullptr);
  const std::vector<QWidget*>& rows() const { return rows_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {320, heightForWidth(320)}; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<QWidget*> rows_;
};

// The compact tonal button of the drawer: a text or a 16 px icon.
class DrawerButton : public ui::Button {
 public:
  DrawerButton(QString text, std::function<void()> action, QString tooltip = {}, QWidget* parent = nullptr);
  DrawerButton(char16_t icon, std::function<void()> action, QString tooltip = {}, QWidget* parent = nullptr);

 protected:
  // A faint stadium, fainter without an action.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  std::optional<char16_t> icon_;
};

// The upper-case label over the theme picker.
class DrawerSectionLabel : public QWidget {
 public:
  explicit DrawerSectionLabel(QString text, QWidget* parent = nullptr);
  QString text() const { return text_; }
  QSize sizeHint() const override { return {200, 26}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

// A count in an error-coloured blob: nothing below 1, the number up to 99, "99+" from 100.
class DrawerCountBlob : public QWidget {
 public:
  explicit DrawerCountBlob(int count, QWidget* parent = nullptr);
  QString text() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int count_;
};

// An 8 px error-coloured dot.
class DrawerDot : public QWidget {
 public:
  explicit DrawerDot(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {8, 8}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The dark card in the drawer's footer while an update is available: a rocket,
// "Update available" over its release date, and the amber "Update" button.
class DrawerUpdateCard : public QWidget {
 public:
  DrawerUpdateCard(QString versionTag, std::function<void()> onUpdate, QWidget* parent = nullptr);
  // "Released Mar 20", or "Keeps your place" when the tag carries no date.
  QString subtitle() const;
  ui::Pressable* updateButton() const { return update_; }
  QSize sizeHint() const override { return {300, 12 + 32 + 12}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString tag_;
  ui::Pressable* update_;
};
