#pragma once
// The "AI tools" menu: a heading with the badge, the title and a one-line
// subtitle, a hairline, then the entries: section labels, hairlines and rows
// with an icon tile, a label and a subtitle. An enabled row closes the menu
// with its value; the list scrolls when it is taller than its room.
#include <QtCore/QString>
#include <optional>
#include <vector>

#include "ui/pressable.h"
#include "ui/route.h"
#include "ui/view.h"

namespace ui {
class ScrollView;
}

struct AiMenuEntry {
  QString value;
  QString icon;
  QString label;
  std::optional<QString> subtitle;
  bool enabled = true;
  std::optional<QString> header;  // set only on section headings
  bool divider = false;

  static AiMenuEntry heading(const QString& text);
  static AiMenuEntry hairline();
};

class AiMenuRow : public ui::Pressable {
 public:
  static constexpr int kHeight = 52;
  static constexpr double kTile = 34;
  static constexpr double kDisabledOpacity = 0.38;
  AiMenuRow(AiMenuEntry entry, QWidget* parent = nullptr);
  const AiMenuEntry& entry() const { return entry_; }
  QSize sizeHint() const override { return {340, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AiMenuEntry entry_;
};

class AiMenuView : public ui::View {
 public:
  static constexpr int kMaxWidth = 372;
  AiMenuView(std::vector<AiMenuEntry> entries, QString subtitle, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  const std::vector<AiMenuRow*>& rows() const { return rows_; }
  const QString& subtitle() const { return subtitle_; }
  // The section labels in order, as drawn (upper case).
  QStringList headings() const;
  ui::ScrollView* scroll() const { return scroll_; }

 protected:
  void layoutChildren() override;

 private:
  class List;
  int listHeight() const;

  QString subtitle_;
  QWidget* heading_ = nullptr;
  std::vector<QWidget*> lines_;
  std::vector<AiMenuRow*> rows_;
  ui::ScrollView* scroll_ = nullptr;
  List* list_ = nullptr;
};

namespace ai_ui {

// Completes with the chosen entry's value, or an invalid value when dismissed.
ui::RouteFuture showAiMenu(QWidget* context, std::vector<AiMenuEntry> entries, const QString& subtitle);

}  // namespace ai_ui
