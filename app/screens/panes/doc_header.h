#pragma once
// The 44 px header of every document screen: the back button, the title as
// an editable field on its capsule, the created date, the "View only" chip
// and the island of actions (search, the screen's own, expand and split). The
// search button turns the title row into an in-page search row; while the
// user shows as offline the header takes a red tint. Also the header's parts
// that other bars reuse: the island, the back, split, expand and plain buttons.
#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <functional>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/pressable.h"
#include "ui/view.h"

class TitleHaze;
class EscapeLayer;
class GlassBackground;
class QPainter;
class ScrollAwayState;
class QLineEdit;

// A plain icon button with a tooltip; no press action shows it disabled.
class DocHeaderButton : public ui::Button {
 public:
  DocHeaderButton(char16_t icon, QString tooltip, std::function<void()> onPress,
                  std::optional<QColor> colour = std::nullopt, QWidget* parent = nullptr);
  char16_t icon() const { return icon_; }
  void setIcon(char16_t icon);
  void setColour(std::optional<QColor> colour);

 protected:
  // The chrome's round icon look, its state layer a pixel inside the edge.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  char16_t icon_;
  std::optional<QColor> colour_;
};

namespace doc_header {

inline constexpr double kBarHeight = 44;
inline constexpr double kActionGap = 6;

DocHeaderButton* docHeaderButton(char16_t icon, const QString& tooltip, std::function<void()> onPress,
                                 std::optional<QColor> colour = std::nullopt);
// Undo (redo with `redo`); no press action while the history is empty.
DocHeaderButton* docHistoryButton(std::function<void()> onPress, bool redo);

// The width of a title's ink in the header's title style; trailing blanks do not count.
double docTitleInkWidth(const QString& text, const QWidget* context);
bool docTitleFits(const QString& text, const QWidget* context, double width);

// Makes `bar` a document screen's bottom bar: inside a tile window (known once the bar is shown) it is a
// glass bar, its islands and chips drawn as glass, and pointers on it never pass to what lies under it;
// elsewhere it stays as it is.
void docBarChrome(QWidget* bar);
// A document screen's footer bar: docBarChrome of `bar`, lifted above the on-screen keyboard while it moves.
// `placed` is what the screen lays out along its bottom edge: the bar, or a wrapper around it.
void docFooterBar(QWidget* bar, QWidget* placed = nullptr);

}  // namespace doc_header

// The glass capsule that header actions sit on.
class TopBarIsland : public ui::View {
 public:
  explicit TopBarIsland(std::optional<QColor> tint = std::nullopt, QWidget* parent = nullptr);
  // The children in their order, 6 px apart.
  void setChildren(std::vector<QWidget*> children);
  const std::vector<QPointer<QWidget>>& children() const { return children_; }
  QSize sizeHint() const override;
  // Without glass the island is a faint capsule in the ink colour (the theme's on-surface when none).
  void setGlass(bool glass);
  bool hasGlass() const { return glassOn_; }
  void setInk(std::optional<QColor> ink);

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  GlassBackground* glass_;
  bool glassOn_ = true;
  std::optional<QColor> ink_;
  std::vector<QPointer<QWidget>> children_;
};

// The back button: a glass disc with a chevron; it leaves the document through its escape boundary.
class DocBackButton : public ui::Button {
 public:
  explicit DocBackButton(std::optional<QColor> tint = std::nullopt, QWidget* parent = nullptr);

 protected:
  void activate() override;
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  // A chevron on a 36-pixel glass disc, 3 pixels right of the middle of a 44-pixel hit area.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  GlassBackground* disc_;
  // Over the disc: the state layer and the chevron (a child paints over its parent's own painting).
  QWidget* mark_;
};

// Split, rotate or un-expand; hidden outside the split shell.
class DocSplitButton : public DocHeaderButton {
 public:
  explicit DocSplitButton(QWidget* parent = nullptr);
  void sync();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool scopeListened_ = false;
};

// Expand the pane over the whole shell; shown only while split.
class DocExpandButton : public DocHeaderButton {
 public:
  explicit DocExpandButton(QWidget* parent = nullptr);
  void sync();

 protected:
  void showEvent(QShowEvent* event) override;
};

struct DocHeaderConfig {
  QString docId;
  std::vector<QWidget*> actions;  // the screen's own, in order; the header takes them
  QString searchHint;
  std::function<void(const QString&)> onSearchChanged;
  std::function<void(const QString&)> onFindNext;  // also the search field's submit
  std::function<void(const QString&)> onFindPrev;
  std::function<void()> onSearchClosed;
  std::optional<QString> matchLabel;
};

class DocHeaderBar : public ui::View {
 public:
  explicit DocHeaderBar(DocHeaderConfig config, QWidget* parent = nullptr);
  ~DocHeaderBar() override;
  QSize sizeHint() const override { return {400, int(doc_header::kBarHeight)}; }

  void setMatchLabel(std::optional<QString> label);

  QLineEdit* titleField() const { return title_; }
  QLineEdit* searchField() const { return search_; }
  bool searchOpen() const { return _searchOpen; }
  bool titleLoaded() const { return _titleLoaded; }
  bool titleEditing() const { return _titleEditing; }
  bool wide() const;
  std::optional<QDateTime> created() const { return _created; }
  QString createdLabel() const;
  double capsuleWidth() const;
  // The header actions' fade: 1 shown, 0 gone while the page is scrolled by hand.
  double actionsFade() const;
  ScrollAwayState* scrollAway() const { return scrollAway_; }
  bool offline() const { return offline_; }
  // The views of the header, for the screens' tests.
  DocBackButton* backButton() const { return back_; }
  TopBarIsland* island() const { return island_; }
  DocHeaderButton* searchButton() const { return searchButton_; }
  DocSplitButton* splitButton() const { return split_; }
  DocExpandButton* expandButton() const { return expand_; }
  QWidget* viewOnlyChip() const { return chip_; }
  QWidget* createdText() const { return createdText_; }
  QWidget* matchText() const { return matchText_; }
  // The glow behind the title that samples the content under the capsule.
  TitleHaze* titleHaze() const { return titleHaze_; }
  // The tone the haze last reported, none before the first.
  std::optional<QColor> tint() const { return _tint; }

  void _openSearch();
  void _closeSearch();

 protected:
  void layoutChildren() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<> _loadTitle();
  void _saveTitle();
  void _focusSearchSoon();
  void applyOffline();
  void syncIsland();
  bool viewOnly() const;
  QString titleText() const;
  void applyTitleFade(bool cut, double width);
  // The title's ink: readable on the tone under the capsule, unless the header's glass is tinted.
  void applyTitleInk();

  DocHeaderConfig config_;
  std::optional<QDateTime> _created;
  bool _titleLoaded = false;
  bool _titleEditing = false;
  bool _searchOpen = false;
  bool offline_ = false;
  bool splitListened_ = false;
  Timer _saveTimer;
  Timer focusTimer_;
  DocBackButton* back_;
  GlassBackground* capsule_;
  TitleHaze* titleHaze_;
  std::optional<QColor> _tint;
  QWidget* titleClip_;
  QLineEdit* title_;
  ScrollAwayState* scrollAway_ = nullptr;
  double titleArea_ = -1;  // the title area's width; none before the first layout
  GlassBackground* searchCapsule_;
  QLineEdit* search_;
  QWidget* matchText_;
  DocHeaderButton* prev_ = nullptr;
  DocHeaderButton* next_ = nullptr;
  DocHeaderButton* closeSearch_;
  QWidget* chip_;
  TopBarIsland* island_;
  QWidget* createdText_;
  DocHeaderButton* searchButton_;
  DocExpandButton* expand_;
  DocSplitButton* split_;
  EscapeLayer* searchLayer_;
};
