/*
 * Lays out a header bar whose title and actions give way to a search field while its search is
 * open, and supplies plain widgets for pieces that can be replaced. Neighbours holds factories for
 * those pieces, and the bar calls the installed one or falls back to the plain form. The first
 * layout pass builds the back button and island, and the first pass with an open search builds the
 * field. Notices from the search request a new layout, where layoutChildren() decides what is
 * visible.
 */
#include "kit/page_header_bar.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "base/service_resets.h"
#include "kit/escape_stack.h"
#include "kit/glass_buttons.h"
#include "kit/tile_window.h"
#include "theme/brand_mark.h"
#include "theme/theme_controller.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/text_field.h"

namespace page_header {
namespace {

constexpr int kActionGap = 6;
constexpr int kIslandSide = 7;

IslandButton* iconButton(const QString& icon, const QString& tooltip, std::function<void()> onPressed) {
  auto* button = new IslandButton(icon);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->onPressed = std::move(onPressed);
  return button;
}

// Header actions in a row only as wide as they are, 6 px apart, on a faint island.
class PlainActionRow : public QWidget {
 public:
  explicit PlainActionRow(std::vector<QWidget*> actions) : actions_(std::move(actions)) {
    for (QWidget* a : actions_) a->setParent(this);
  }
  // Two actions 36 px wide give 72 + 6 + 2 × 7 = 92 px; an empty row is 0 px wide and paints
  // nothing.
  QSize sizeHint() const override {
    int w = 0;
    for (QWidget* a : actions_) w += a->sizeHint().width();
    if (!actions_.empty()) w += kActionGap * int(actions_.size() - 1) + 2 * kIslandSide;
    return {w, PageHeaderBar::kHeight};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    int x = kIslandSide;
    for (QWidget* a : actions_) {
      const QSize s = a->sizeHint();
      a->setGeometry(x, (height() - s.height()) / 2, s.width(), s.height());
      // Reparenting hides a widget, so each action has to be shown again once it has a place.
      a->show();
      x += s.width() + kActionGap;
    }
  }
  void paintEvent(QPaintEvent*) override {
    if (actions_.empty()) return;
    const ui::Theme& theme = ui::Theme::of(this);
    const QColor ink = theme.iconButton.icon.isValid() ? theme.iconButton.icon : theme.colors.onSurface;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px outline crisp and inside the widget; at a height of 44
    // the island is 35 px high with a corner radius of 17.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 4.5, -0.5, -4.5);
    p.setPen(QPen(ui::atOpacity(ink, 0.10), 1));
    p.setBrush(ui::atOpacity(ink, 0.07));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  }

 private:
  std::vector<QWidget*> actions_;
};

// A rounded field over the search's controller, with a clear action while it holds text.
class PlainSearchField : public ui::View {
 public:
  PlainSearchField(PageSearch& search, std::function<void()> onChanged, std::function<void()> onClear)
      : search_(search), onChanged_(std::move(onChanged)) {
    editor_ = new QLineEdit(this);
    editor_->setFrame(false);
    editor_->setPlaceholderText(search.hint());
    editor_->setText(search.controller().text());
    editor_->setAttribute(Qt::WA_MacShowFocusRect, false);
    setFocusProxy(editor_);
    clear_ = iconButton(QStringLiteral("✕"), QStringLiteral("Clear"), std::move(onClear));
    clear_->setParent(this);
    // textEdited fires for typing but not for setText(), so text copied in from the controller
    // does not come back through here. The controller is set before onChanged_ runs, so listeners
    // that read the query see the new text.
    QObject::connect(editor_, &QLineEdit::textEdited, editor_, [this](const QString& text) {
      search_.controller().setText(text);
      if (onChanged_) onChanged_();
    });
    keep(search.controller().listen([this] {
      // Typing has already put the same text in the editor, and setting it again would move the
      // cursor to its end.
      if (editor_->text() != search_.controller().text()) editor_->setText(search_.controller().text());
      requestLayout();
    }));
    search.setFocusTarget(editor_);
  }
  QSize sizeHint() const override { return {240, 40}; }

 protected:
  void layoutChildren() override {
    const bool hasText = !search_.controller().text().isEmpty();
    clear_->setVisible(hasText);
    clear_->setGeometry(width() - 38, (height() - 36) / 2, 36, 36);
    // At a width of 240 the editor gets 164 px with text and 190 px without, when the clear button
    // needs no room.
    editor_->setGeometry(36, 0, width() - 36 - (hasText ? 40 : 14), height());
    ui::styleEditor(editor_, this);
  }
  void paintEvent(QPaintEvent*) override {
    const ui::Theme& theme = ui::Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::atOpacity(theme.colors.onSurface, 0.08));
    const double r = std::min(22.0, height() / 2.0);
    p.drawRoundedRect(QRectF(rect()), r, r);
    QFont font = theme.text.labelLarge.font();
    font.setPixelSize(18);
    p.setFont(font);
    p.setPen(ui::atOpacity(theme.colors.onSurface, 0.7));
    p.drawText(QRectF(8, 0, 26, height()), Qt::AlignCenter, QStringLiteral("⌕"));
  }

 private:
  PageSearch& search_;
  std::function<void()> onChanged_;
  QLineEdit* editor_;
  IslandButton* clear_;
};

}  // namespace

// The title line, cut with an ellipsis to its width.
class HeaderTitle : public QWidget {
 public:
  explicit HeaderTitle(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QString shown() const {
    return QFontMetricsF(titleStyle(ui::Theme::of(this)).font()).elidedText(text_, Qt::ElideRight, width());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ui::Theme& theme = ui::Theme::of(this);
    const ui::TextStyle style = titleStyle(theme);
    QPainter p(this);
    p.setFont(style.font());
    p.setPen(style.color.isValid() ? style.color : theme.colors.onSurface);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown());
  }

 private:
  QString text_;
};

Neighbours plainNeighbours() {
  Neighbours n;
  n.backButton = [](QWidget* context) -> QWidget* {
    ui::Navigator* navigator = ui::Navigator::maybeOf(context);
    if (!navigator || !navigator->canPop()) return nullptr;
    auto* back = iconButton(QStringLiteral("‹"), QStringLiteral("Back"), {});
    // The handler is set after creation because it needs the button itself. The navigator is
    // looked up again at each press, and is asked to pop only when EscapeBoundary::leave() returns
    // false.
    back->onPressed = [back] {
      if (EscapeBoundary::leave(back)) return;
      if (ui::Navigator* nav = ui::Navigator::maybeOf(back)) nav->maybePop();
    };
    return back;
  };
  n.actionIsland = [](std::vector<QWidget*> actions) -> QWidget* {
    return new PlainActionRow(std::move(actions));
  };
  n.splitButton = [](QWidget*) -> QWidget* { return nullptr; };
  n.searchField = [](PageSearch& search, std::function<void()> onChanged,
                     std::function<void()> onClear) -> QWidget* {
    return new PlainSearchField(search, std::move(onChanged), std::move(onClear));
  };
  return n;
}

Neighbours& neighbours() {
  // Built on first use, so code that installs a piece during static initialisation finds it ready.
  // The reference is writable: installing a piece means assigning a member.
  static Neighbours installed = plainNeighbours();
  return installed;
}

void resetForTests() { neighbours() = plainNeighbours(); }

ui::TextStyle titleStyle(const ui::Theme& theme) {
  ui::TextStyle s = theme.text.titleMedium;
  s.pixelSize = 0.85 * BrandMark::shownSize().value();
  s.weight = 500;
  return s;
}

}  // namespace page_header

namespace {

// An installed neighbour, else the kit's plain one.
template <typename F>
const F& pick(const F& installed, const F& plain) {
  // Returns a reference to one of its arguments, so both must still exist when the chosen factory
  // is called.
  return installed ? installed : plain;
}

}  // namespace

PageHeaderBar::PageHeaderBar(QString title, std::vector<QWidget*> actions, PageSearch* search,
                             std::optional<AppThemeKey> themeKey, QWidget* parent)
    : View(parent),
      title_(std::move(title)),
      actions_(std::move(actions)),
      search_(search),
      themeKey_(themeKey) {
  for (QWidget* a : actions_) a->setParent(this);
  titleView_ = new page_header::HeaderTitle(title_, this);
  if (search_) {
    keep(search_->listen([this] { searchChanged(); }));
    escape_ = new EscapeLayer(this, escape_stack::kBarPriority, QStringLiteral("search bar"), [this] {
      if (search_) search_->close();
    });
    escape_->setActive(search_->isOpen());
  }
  if (!themeKey_) {
    keep(ThemeController::notifier().listen([this](const AppThemeKey&) {
      // The background takes its theme key when constructed, so a new theme needs a new
      // background, which the next layout makes. A bar with a fixed key does not listen and keeps
      // its first one.
      delete std::exchange(background_, nullptr);
      requestLayout();
    }));
  }
  // The size changes the title's font but not its rectangle, so a repaint is enough.
  keep(BrandMark::shownSize().listen([this](const double&) { titleView_->update(); }));
}

PageHeaderBar::~PageHeaderBar() = default;

QSize PageHeaderBar::sizeHint() const { return {QWIDGETSIZE_MAX, kHeight}; }

bool PageHeaderBar::searching() const { return search_ && search_->isOpen(); }

double PageHeaderBar::titleSpacing() const {
  if (searching()) return 12;
  return back_ ? 8 : 16;
}

QRectF PageHeaderBar::titleRect() const {
  // Reads the current geometry of the neighbours, so they must be placed first. A 36 px back
  // button at x = 4 ends at 40 and the title starts at 48; QRect::right() is the last pixel
  // inside, hence the + 1.
  const double left = (back_ && !searching() ? back_->geometry().right() + 1 : 0) + titleSpacing();
  QWidget* trailing = searching() ? closeSearch_ : island_;
  const double right = trailing ? trailing->geometry().left() - titleSpacing() : width() - kEndGap;
  return QRectF(left, 0, std::max(0.0, right - left), height());
}

QString PageHeaderBar::shownTitle() const { return titleView_->shown(); }

bool PageHeaderBar::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange && built_) {
    // A new place may have another navigator or split shell.
    delete std::exchange(back_, nullptr);
    buildNeighbours();
  }
  return View::event(event);
}

void PageHeaderBar::buildNeighbours() {
  const page_header::Neighbours& installed = page_header::neighbours();
  const page_header::Neighbours plain = page_header::plainNeighbours();
  back_ = pick(installed.backButton, plain.backButton)(this);
  if (back_) back_->setParent(this);
  // Done once: the search button and the actions move into the island, which stays through later
  // parent changes. The split button, if there is one, comes last.
  if (!built_) {
    std::vector<QWidget*> island;
    if (search_) {
      searchButton_ = page_header::iconButton(icons::text(icons::search), QStringLiteral("Search"), [this] {
        if (search_) search_->open();
      });
      island.push_back(searchButton_);
    }
    island.insert(island.end(), actions_.begin(), actions_.end());
    if (QWidget* split = pick(installed.splitButton, plain.splitButton)(this)) island.push_back(split);
    island_ = pick(installed.actionIsland, plain.actionIsland)(std::move(island));
    island_->setParent(this);
  }
  built_ = true;
  requestLayout();
}

void PageHeaderBar::searchChanged() {
  if (escape_) escape_->setActive(searching());
  requestLayout();
  update();
}

void PageHeaderBar::layoutChildren() {
  if (!built_) buildNeighbours();
  if (!background_) {
    // A child made while its parent is on screen stays hidden until shown, and lowering it keeps
    // it behind the title and buttons.
    background_ = new TileWindowBar(themeKey_.value_or(ThemeController::notifier().value()), this);
    background_->lower();
    background_->show();
  }
  background_->setGeometry(rect());
  const bool searching = this->searching();
  // The field and its close button are made at the first opening, then only hidden and shown.
  // Listeners of the search do not hear its controller, so the field's onChanged has to call
  // notify().
  if (searching && !field_) {
    const page_header::Neighbours& installed = page_header::neighbours();
    const page_header::Neighbours plain = page_header::plainNeighbours();
    PageSearch* search = search_;
    field_ = pick(installed.searchField, plain.searchField)(
        *search_, [search] { search->notify(); }, [search] { search->clear(); });
    field_->setParent(this);
    closeSearch_ = page_header::iconButton(icons::text(icons::close), QStringLiteral("Close search"), [this] {
      if (search_) search_->close();
    });
    closeSearch_->setParent(this);
  }
  if (back_) {
    back_->setVisible(!searching);
    const QSize s = back_->sizeHint();
    back_->setGeometry(4, (height() - s.height()) / 2, s.width(), s.height());
  }
  const QSize islandSize = island_->sizeHint();
  // Placed ahead of titleRect(), which reads its left edge. In a bar 400 px wide an island of 92
  // px starts at 304.
  island_->setGeometry(width() - kEndGap - islandSize.width(), (height() - islandSize.height()) / 2,
                       islandSize.width(), islandSize.height());
  island_->setVisible(!searching);
  if (closeSearch_) {
    closeSearch_->setVisible(searching);
    closeSearch_->setGeometry(width() - kEndGap - 36, (height() - 36) / 2, 36, 36);
  }
  if (field_) {
    field_->setVisible(searching);
    // In a bar 400 px wide the close button starts at 360, so the field runs from 12 to 348.
    const QRectF room = titleRect();
    const int fieldHeight = std::min(height(), 40);
    field_->setGeometry(int(room.left()), (height() - fieldHeight) / 2, int(room.width()), fieldHeight);
  }
  titleView_->setVisible(!searching);
  titleView_->setGeometry(titleRect().toRect());
  // Entered just in the pass where the search state flips, so ordinary layouts leave the focus
  // alone.
  if (searching != shownSearching_) {
    shownSearching_ = searching;
    if (!searching && field_ && field_->hasFocus()) setFocus(Qt::OtherFocusReason);
  }
}

namespace {
// The variable exists for the registration its initialiser performs; its value is not read.
[[maybe_unused]] const bool joinedPageHeaderResets =
    ServiceResets::join("page_header", &page_header::resetForTests);
}  // namespace
