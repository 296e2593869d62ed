// A drop-down list of suggestions under a text field, the part matching the
// typed query in bold. The field's arrow keys may highlight one of them.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "ui/theme.h"
#include "ui/view.h"

struct SuggestionItem {
  QString value, label;
  std::optional<QString> secondary;
  std::optional<QString> avatarInitials;
};

// A text in runs: before the match, the match (bold), after it.
struct EmphasisRuns {
  QString before, match, after;
};

class SuggestionPanel : public ui::View {
 public:
  static constexpr double kMaxHeight = 300;
  SuggestionPanel(std::vector<SuggestionItem> items, QString query, double minWidth, double maxWidth,
                  QWidget* parent = nullptr);
  std::function<void(const QString&)> onChoose;
  // The least and the most width: at least 200, the most never below the least.
  static std::pair<double, double> widthRange(double minWidth, double maxWidth);
  static QColor surfaceOf(const ui::ColorRoles& scheme, bool dark);
  // The first occurrence of the trimmed, lower-cased query in the lower-cased text; none: plain.
  static std::optional<EmphasisRuns> emphasis(const QString& text, const QString& query);
  // 7 px above and below an item with a secondary text (even empty), else 9.
  static double verticalPadding(const SuggestionItem& item) { return item.secondary ? 7 : 9; }
  double rowHeight(const SuggestionItem& item) const;
  QSize sizeHint() const override;
  // The highlighted item, -1 for none; a step past either end leaves none highlighted.
  int highlighted() const { return highlighted_; }
  void stepHighlight(int step);
  // The highlighted item's value; none while no item is highlighted.
  std::optional<QString> highlightedValue() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<SuggestionItem> items_;
  QString query_;
  double minWidth_, maxWidth_;
  int highlighted_ = -1;
};
