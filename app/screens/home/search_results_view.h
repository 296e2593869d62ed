#pragma once
// The list of global search hits that the home and folder screens show in
// place of their tile grid while their search has text. It searches at
// once when shown and 350 ms after the host's last change of query or
// scope; only the newest run's hits are shown, as the run finds them, and a
// newer run stops the one before. Tapping a row opens the hit's
// document with the place to reveal, and the list searches again after the
// document closed.
#include <QtCore/QList>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "screens/home/search.h"
#include "theme/app_theme.h"
#include "ui/pressable.h"
#include "ui/view.h"

class QPainter;
struct RevealTarget;
class CentredLine;
namespace ui {
class ProgressIndicator;
class ScrollView;
}  // namespace ui

class SearchHitRow : public ui::Pressable {
 public:
  SearchHitRow(SearchHit hit, bool atHome, QWidget* parent = nullptr);
  const SearchHit& hit() const { return hit_; }
  // "Home" first at Home, then each trail title ("Untitled" when empty), joined by " › ".
  QString pathLine() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  static int heightOf(const SearchHit& hit, bool atHome);
  // Draws the row's text for its size now, ahead of its first paint.
  void prepare();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // What the row's text picture was drawn for: it is drawn again only when one of these changed, so
  // that a repaint of a row that stays (a list that grew below it, a scroll) costs one copy.
  struct TextPicture {
    QSize pixels;
    QColor under, primary, onSurface, onSurfaceVariant;
    bool operator==(const TextPicture&) const = default;
  };
  QColor textUnder(const ui::Theme& theme) const;
  const QImage& textPicture(const ui::Theme& theme, const QColor& under);
  void paintText(QPainter& p, const ui::Theme& theme, const QColor& under) const;
  SearchHit hit_;
  bool atHome_;
  TextPicture picture_;
  QImage text_;
};

class SearchResultsView : public ui::View {
 public:
  static constexpr qint64 kDebounceMs = 350;
  static constexpr int kRowGap = 8;
  static constexpr int kRowsPerTurn = 2;
  static constexpr qint64 kRowSliceMs = 4;

  SearchResultsView(QString query, std::optional<QString> scope, AppThemeKey key,
                    std::function<void()> onOpened, double topInset = 0, QWidget* parent = nullptr);

  // The host's query and scope; a change runs a debounced search, the same values nothing.
  void setQuery(QString query, std::optional<QString> scope);
  const QString& query() const { return query_; }
  const QList<SearchHit>& hits() const { return hits_; }
  bool loading() const { return loading_; }
  // Every row near the visible part of the hits so far is made.
  bool rowsInReach() const { return rowsInReach_; }
  // The hits are in and the rows in view are made.
  bool settled() const { return !loading_ && rowsInReach_; }
  // The rows made so far, in list order: those near the visible part, a few per turn.
  QList<SearchHitRow*> rows() const;
  QString emptyText() const;
  ui::ScrollView* scrollView() const { return scroll_; }

  // The reveal target of a hit: none for a title hit.
  static std::optional<RevealTarget> revealOf(const SearchHit& hit, const QString& query);
  // Opens a hit's document and waits until it closed; then on-opened and a new search.
  QCoro::Task<> openHit(SearchHit hit);

 protected:
  void layoutChildren() override;

 private:
  void kick(bool immediate);
  QCoro::Task<> runSearch(int run);
  void showHits();
  void buildRows();

  QString query_;
  std::optional<QString> scope_;
  AppThemeKey key_;
  std::function<void()> onOpened_;
  double topInset_;
  QList<SearchHit> hits_;
  QList<SearchHit> built_;  // the hits the rows are being made for
  bool loading_ = false;
  bool rowsInReach_ = false;  // every row near the visible part is made
  int runCounter_ = 0;
  Timer debounce_;
  ui::ScrollView* scroll_;
  QWidget* column_;
  ui::ProgressIndicator* spinner_;
  CentredLine* empty_;
};
