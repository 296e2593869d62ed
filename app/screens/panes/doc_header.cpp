/*
 * Builds the header bar of an open document: a back button, an editable title in a capsule, a
 * search field that takes the title's place, and an island holding the action buttons. Handlers
 * mostly change a flag such as search open or title editing and request a layout; layoutChildren
 * then works out visibility, positions and the title's fade from those flags. Typed titles wait on
 * a timer, and the held-edits signal or the destructor can write them sooner. The split and expand
 * buttons look up the surrounding SplitScope when they need it, since the header is made before it
 * is placed.
 */
#include "screens/panes/doc_header.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLineEdit>
#include <algorithm>
#include <cmath>

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "kit/glass.h"
#include "kit/glass_buttons.h"
#include "kit/glass_edges.h"
#include "kit/keyboard_settle.h"
#include "kit/page_header_bar.h"
#include "kit/tile_window.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "repo/held_edits.h"
#include "repo/repo_docs.h"
#include "repo/repo_sync.h"
#include "screens/panes/doc_header_text.h"
#include "screens/panes/pane_controls.h"
#include "screens/panes/pane_scope.h"
#include "screens/panes/scroll_away.h"
#include "screens/panes/split_shell.h"
#include "screens/share/share_chrome.h"
#include "text/controllers/sentence_case_formatter.h"
#include "theme/app_theme.h"
#include "ui/frame_scheduler.h"
#include "ui/navigator.h"
#include "ui/text_field.h"
#include "ui/theme.h"

namespace {

const QColor kOfflineRed(0xFF, 0xB3, 0x26, 0x1E);

// An invalid icon colour means the theme sets none, so the surface ink stands in for it.
QColor inkOf(const QWidget* widget) {
  const ui::Theme& theme = ui::Theme::of(widget);
  return theme.icon.isValid() ? theme.icon : theme.colors.onSurface;
}

// A see-through child that paints with its owner's routine, over the owner's other children.
class PaintedOver : public QWidget {
 public:
  PaintedOver(std::function<void(QPainter&)> paint, QWidget* parent)
      : QWidget(parent), paint_(std::move(paint)) {
    // Presses fall through to the owner, which is the widget that acts on them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paint_(painter);
  }

 private:
  std::function<void(QPainter&)> paint_;
};

// One line of small text.
class SmallText : public QWidget {
 public:
  SmallText(double size, int weight, QWidget* parent) : QWidget(parent), size_(size), weight_(weight) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setText(const QString& text) {
    text_ = text;
    // The size hint is measured from the text, so a new text makes it stale; a new colour needs
    // just a repaint.
    updateGeometry();
    update();
  }
  void setColour(std::optional<QColor> colour) {
    colour_ = colour;
    update();
  }
  const QString& text() const { return text_; }
  QSize sizeHint() const override {
    // The advance is fractional, so it is rounded up with one pixel to spare: 40.2 gives 42.
    return QSize(int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_))) + 1, 36);
  }

 protected:
  QFont font() const {
    QFont f = ui::fontOf(this, size_, weight_);
    return f;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font());
    const ui::Theme& theme = ui::Theme::of(this);
    // The fallback colour is read at paint time, so it follows the theme without being stored.
    painter.setPen(colour_.value_or(ui::variantInk(theme.colors)));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
  }

 private:
  double size_;
  int weight_;
  QString text_;
  std::optional<QColor> colour_;
};

// The "View only" pill: an eye and the words.
class ViewOnlyChip : public QWidget {
 public:
  explicit ViewOnlyChip(QWidget* parent) : QWidget(parent) {}
  QSize sizeHint() const override { return {88, 24}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    const QColor fill =
        theme.colors.surfaceContainer.isValid() ? theme.colors.surfaceContainer : theme.colors.surface;
    const QRectF box(0, (height() - 24) / 2.0, width(), 24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 12, 12);
    const QColor ink = theme.colors.onSurfaceVariant;
    icons::paint(painter, icons::visible, QRectF(8, box.center().y() - 6, 12, 12), ink);
    QFont font = ui::fontOf(this, 11, QFont::Bold);
    painter.setFont(font);
    painter.setPen(ink);
    // The text starts 24 px in: 8 px of margin, the 12 px eye and a 4 px gap.
    painter.drawText(box.adjusted(24, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("View only"));
  }
};

// Both the title editor's font and docTitleInkWidth use this style, so the measured width matches
// what is drawn. Change them together or the capsule no longer fits its text.
ui::TextStyle titleStyle(const QWidget* context) {
  ui::TextStyle style = page_header::titleStyle(ui::Theme::of(context));
  style.letterSpacing = 0;
  return style;
}

}  // namespace

// ---- buttons ----

DocHeaderButton::DocHeaderButton(char16_t icon, QString tooltip, std::function<void()> onPress,
                                 std::optional<QColor> colour, QWidget* parent)
    : Button(Variant::Text, {}, {}, parent), icon_(icon), colour_(colour) {
  setToolTip(tooltip);
  onPressed = std::move(onPress);
  // An empty action leaves the button disabled. Subclasses that set onPressed in their own
  // constructor body have to enable the button again afterwards.
  setEnabled(bool(onPressed));
  setIconPainter(
      [this](QPainter& p, const QRectF& box, const QColor& ink) { icons::paint(p, icon_, box, ink); });
  resize(sizeHint());
}

void DocHeaderButton::setIcon(char16_t icon) {
  icon_ = icon;
  update();
}

void DocHeaderButton::setColour(std::optional<QColor> colour) {
  colour_ = colour;
  update();
}

std::optional<ui::ButtonStyle> DocHeaderButton::ownStyle() const {
  // Whether the look is the enabled one follows from onPressed, and a missing colour falls back to
  // the theme's ink.
  ui::ButtonStyle s =
      glass_buttons::roundIconLook(ui::Theme::of(this), colour_.value_or(inkOf(this)), bool(onPressed));
  s.inset = QMarginsF(1, 1, 1, 1);
  // The height gives up the 2 px that the inset adds at top and bottom.
  s.height -= 2;
  s.horizontalPadding -= 1;
  return s;
}

namespace doc_header {

DocHeaderButton* docHeaderButton(char16_t icon, const QString& tooltip, std::function<void()> onPress,
                                 std::optional<QColor> colour) {
  return new DocHeaderButton(icon, tooltip, std::move(onPress), colour);
}

DocHeaderButton* docHistoryButton(std::function<void()> onPress, bool redo) {
  return new DocHeaderButton(redo ? icons::redo : icons::undo,
                             redo ? QStringLiteral("Redo") : QStringLiteral("Undo"), std::move(onPress));
}

// Trailing spaces are left out, so a space typed at the end does not count towards the width, and
// a title made of spaces measures 0.
double docTitleInkWidth(const QString& text, const QWidget* context) {
  QString trimmed = text;
  while (!trimmed.isEmpty() && trimmed.back().isSpace()) trimmed.chop(1);
  if (trimmed.isEmpty()) return 0;
  const ui::TextStyle style = titleStyle(context);
  return QFontMetricsF(style.font()).horizontalAdvance(trimmed) - style.letterSpacing;
}

namespace {

// Follows whether a bottom bar stands in a tile window.
class DocBarChrome : public QObject {
 public:
  // The bar is both parent and watched object, so this helper is deleted along with it.
  explicit DocBarChrome(QWidget* bar) : QObject(bar), bar_(bar) { bar->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // These are the moments at which the bar's surroundings may have changed; the answer is looked
    // up afresh each time. The filter returns false, so the bar still handles the event itself.
    if (watched == bar_ && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) apply();
    return false;
  }

 private:
  void apply() {
    const bool inTileWindow = TileWindowScope::maybeOf(bar_).has_value();
    // Nothing happens while the mark already agrees, so repeated shows cause no further layouts.
    if (inTileWindow == GlassBarScope::of(bar_)) return;
    GlassBarScope::mark(bar_, inTileWindow);
    // Inside a tile window, mouse events the bar leaves unhandled stop here instead of going on to
    // its parent.
    bar_->setAttribute(Qt::WA_NoMousePropagation, inTileWindow);
    // The search is recursive, so views nested deep in the bar are laid out again under the new
    // mark too.
    for (QWidget* w : bar_->findChildren<QWidget*>())
      if (auto* view = dynamic_cast<ui::View*>(w)) view->requestLayout();
    if (auto* view = dynamic_cast<ui::View*>(bar_)) view->requestLayout();
    bar_->update();
  }

  QWidget* bar_;
};

}  // namespace

void docBarChrome(QWidget* bar) { new DocBarChrome(bar); }

void docFooterBar(QWidget* bar, QWidget* placed) {
  docBarChrome(bar);
  // The chrome goes on the bar itself, while the lift is given `placed` when there is one and the
  // bar otherwise.
  new KeyboardLift(placed ? placed : bar);
}

bool docTitleFits(const QString& text, const QWidget* context, double width) {
  // The tolerance absorbs fractional widths: a title 200 px wide still fits in 198.5 but not in
  // 198.
  return docTitleInkWidth(text, context) <= width + 1.5;
}

}  // namespace doc_header

TopBarIsland::TopBarIsland(std::optional<QColor> tint, QWidget* parent)
    : View(parent), glass_(new GlassBackground(tint, this)) {
  setAttribute(Qt::WA_TranslucentBackground);
}

// Takes the widgets over by making them its children. Widgets of the previous list that are not in
// the new one are merely forgotten, neither hidden nor deleted, so the caller has to hide them or
// move them elsewhere, as syncIsland does.
void TopBarIsland::setChildren(std::vector<QWidget*> children) {
  children_.clear();
  for (QWidget* child : children) {
    child->setParent(this);
    // Changing a widget's parent hides it, so it has to be shown again.
    child->show();
    children_.emplace_back(child);
  }
  updateGeometry();
  requestLayout();
}

QSize TopBarIsland::sizeHint() const {
  if (children_.empty()) return {0, 0};
  // The 14 px are the 7 px at either end that layoutChildren leaves. The gap is added once
  // something has been counted, so two children of 36 px give 86 px plus one gap.
  double width = 14;
  for (size_t i = 0; i < children_.size(); ++i) {
    // isHidden tells whether the child itself was hidden, not whether it is on screen, so the hint
    // is right before the window is shown as well. The QPointer is null if the child was deleted
    // elsewhere.
    if (!children_[i] || children_[i]->isHidden()) continue;
    width += children_[i]->sizeHint().width() + (width > 14 ? doc_header::kActionGap : 0);
  }
  return QSize(int(std::ceil(width)), int(doc_header::kBarHeight));
}

void TopBarIsland::setGlass(bool glass) {
  if (glass == glassOn_) return;
  glassOn_ = glass;
  requestLayout();
  update();
}

void TopBarIsland::setInk(std::optional<QColor> ink) {
  if (ink == ink_) return;
  ink_ = ink;
  update();
}

void TopBarIsland::paintEvent(QPaintEvent*) {
  // With glass on, the GlassBackground child supplies the backdrop and nothing is drawn here.
  if (glassOn_ || children_.empty()) return;
  // A capsule of the full width, at most 36 high: the ink at 7 %, outlined at 10 %.
  const QColor ink = ink_.value_or(ui::Theme::of(this).colors.onSurface);
  const double h = std::min(36.0, double(height()));
  const QRectF capsule(0, (height() - h) / 2, width(), h);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::atOpacity(ink, 0.07));
  p.drawRoundedRect(capsule, h / 2, h / 2);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(ui::atOpacity(ink, 0.10), 1));
  // Half a pixel inwards keeps the whole 1 px stroke inside the capsule.
  const QRectF outline = capsule.adjusted(0.5, 0.5, -0.5, -0.5);
  p.drawRoundedRect(outline, outline.height() / 2, outline.height() / 2);
}

void TopBarIsland::layoutChildren() {
  glass_->setGeometry(0, (height() - 36) / 2, width(), 36);
  glass_->setVisible(glassOn_ && !children_.empty());
  double x = 7;
  // Skips the same children as sizeHint and uses the same gap; if the two differ, the island is
  // too wide or cuts off its last button.
  for (const QPointer<QWidget>& child : children_) {
    if (!child || child->isHidden()) continue;
    const QSize hint = child->sizeHint();
    child->setGeometry(int(x), (height() - hint.height()) / 2, hint.width(), hint.height());
    x += hint.width() + doc_header::kActionGap;
  }
}

// Child widgets paint above their parent, so the glass disc would cover anything the button drew
// itself. The drawing is therefore handed to mark_, a second child kept above the disc that calls
// paintButton.
DocBackButton::DocBackButton(std::optional<QColor> tint, QWidget* parent)
    : Button(Variant::Text, {}, {}, parent),
      disc_(new GlassBackground(tint, this)),
      mark_(new PaintedOver([this](QPainter& painter) { paintButton(painter); }, this)) {
  setAccessibleName(QStringLiteral("Back"));
  // The disc covers most of the button and would otherwise take its presses.
  disc_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setIconPainter([](QPainter& p, const QRectF& box, const QColor& ink) {
    const QPointF c = box.center() - QPointF(0.5, 0);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath chevron;
    // The chevron is 6 px wide and 12 px high around the centre, which is moved half a pixel to
    // the left.
    chevron.moveTo(c + QPointF(3, -6));
    chevron.lineTo(c + QPointF(-3, 0));
    chevron.lineTo(c + QPointF(3, 6));
    p.drawPath(chevron);
  });
  resize(sizeHint());
}

// Tries the ways out in order: the keyboard is put away, then an escape boundary may take the
// press, and the navigator pops if none did and it has a page to pop.
void DocBackButton::activate() {
  if (KeyboardInset::keyboardUp.value()) KeyboardInset::dismissSoftKeyboard();
  if (EscapeBoundary::leave(this)) return;
  if (ui::Navigator* navigator = ui::Navigator::maybeOf(this); navigator && navigator->canPop())
    navigator->pop();
}

void DocBackButton::layoutChildren() {
  // The disc fills what the inset leaves: in a 44 x 44 button, the insets 7, 4, 1 and 4 of
  // ownStyle give a 36 x 36 disc at (7, 4).
  disc_->setGeometry(QRectF(rect()).marginsRemoved(look().inset).toRect());
  mark_->setGeometry(rect());
  // Raised after the disc so that the mark stays on top.
  mark_->raise();
}

// The mark over the disc paints the button; a repaint of the button repaints it too.
void DocBackButton::paintEvent(QPaintEvent*) {}

std::optional<ui::ButtonStyle> DocBackButton::ownStyle() const {
  ui::ButtonStyle s;
  s.foreground = inkOf(this);
  s.height = 36;
  s.inset = QMarginsF(7, 4, 1, 4);
  s.iconSize = 12;
  s.horizontalPadding = 12;
  return s;
}

DocSplitButton::DocSplitButton(QWidget* parent)
    : DocHeaderButton(icons::splitSideBySide, {}, nullptr, std::nullopt, parent) {
  onPressed = [this] {
    // The scope is looked up at each press, not kept, so the button works in whatever pane it
    // stands in by then and does nothing outside a split shell.
    if (const std::optional<SplitScope> scope = SplitScope::maybeOf(this))
      scope->toggleSplit(window() ? QSizeF(window()->size()) : QSizeF(size()));
  };
  // The base constructor was given no action and disabled the button.
  setEnabled(true);
  // Stays usable above the pane's popups, drawn light over their shade.
  new PaneWindowControl(this, PaneWindowControl::defaultHitSlop(), true);
}

// Brings visibility, tooltip, icon and colour in line with the shell. The axis a press would lead
// to depends on the window's size, so that size is passed in.
void DocSplitButton::sync() {
  const std::optional<SplitScope> scope = SplitScope::maybeOf(this);
  setVisible(scope.has_value());
  if (!scope) return;
  const QSizeF windowSize = window() ? QSizeF(window()->size()) : QSizeF(size());
  const bool vertical = scope->targetAxis(windowSize) == split_layout::Axis::vertical;
  const QString side = vertical ? QStringLiteral("top / bottom") : QStringLiteral("side by side");
  // A set axis means the screen is already split: the tooltip then reads "Switch to top / bottom"
  // rather than "Split top / bottom", and the icon takes the primary colour.
  setToolTip((scope->axis ? QStringLiteral("Switch to ") : QStringLiteral("Split ")) + side);
  setIcon(vertical ? icons::splitTopBottom : icons::splitSideBySide);
  setColour(scope->axis ? std::optional<QColor>(ui::Theme::of(this).colors.primary) : std::nullopt);
}

void DocSplitButton::showEvent(QShowEvent* event) {
  DocHeaderButton::showEvent(event);
  // Its axis, tooltip and colour follow the shell wherever the button stands.
  if (!scopeListened_) {
    if (ui::Scope<SplitScope>* scope = ui::Scope<SplitScope>::maybeOf(this)) {
      scopeListened_ = true;
      keep(scope->listen([this](const SplitScope&) { sync(); }));
    }
  }
  sync();
}

DocExpandButton::DocExpandButton(QWidget* parent)
    : DocHeaderButton(icons::fullSize, QStringLiteral("Expand to full screen"), nullptr, std::nullopt,
                      parent) {
  onPressed = [this] {
    // The pane's index is asked for at the press, since the button may have been moved since it
    // was made.
    if (const std::optional<SplitScope> scope = SplitScope::maybeOf(this))
      scope->expand(PaneScope::indexOf(this));
  };
  setEnabled(true);
  new PaneWindowControl(this, PaneWindowControl::defaultHitSlop(), false);
}

void DocExpandButton::sync() {
  const std::optional<SplitScope> scope = SplitScope::maybeOf(this);
  // Expanding makes sense while the screen is split, so the button hides when there is no scope or
  // no axis.
  setVisible(scope && scope->axis);
}

// Refreshes itself on show; while it stays on screen, the header's scope listener calls sync.
void DocExpandButton::showEvent(QShowEvent* event) {
  DocHeaderButton::showEvent(event);
  sync();
}

// ---- the header ----

DocHeaderBar::DocHeaderBar(DocHeaderConfig config, QWidget* parent)
    : View(parent),
      config_(std::move(config)),
      _created(doc_header::createdOf(config_.docId)),
      back_(new DocBackButton(std::nullopt, this)),
      capsule_(new GlassBackground(std::nullopt, this)),
      titleHaze_(new TitleHaze(this)),
      titleClip_(new QWidget(this)),
      title_(new QLineEdit(titleClip_)),
      searchCapsule_(new GlassBackground(std::nullopt, this)),
      search_(new QLineEdit(this)),
      matchText_(new SmallText(12, 600, this)),
      chip_(new ViewOnlyChip(this)),
      island_(new TopBarIsland(std::nullopt, this)),
      createdText_(new SmallText(11.5, 400, this)),
      searchButton_(
          doc_header::docHeaderButton(icons::search, QStringLiteral("Search"), [this] { _openSearch(); })),
      expand_(new DocExpandButton),
      split_(new DocSplitButton) {
  setAttribute(Qt::WA_TranslucentBackground);
  (new share_ui::HeaderShareButton(config_.docId, this))->setObjectName(QStringLiteral("headerShare"));
  // The tone is kept in _tint so that the ink can be worked out again when the theme changes.
  titleHaze_->onTone = [this](const QColor& tone) {
    _tint = tone;
    applyTitleInk();
  };
  title_->setFrame(false);
  title_->setPlaceholderText(doc_kinds::kUntitled);
  title_->setFont(titleStyle(this).font());
  // The filter tells the header when the title gains or loses focus.
  title_->installEventFilter(this);
  ui::styleEditor(title_, this);
  sentence_case::caseTyping(title_);
  // textEdited fires for the user's typing but not for setText, so filling in the loaded title
  // does not schedule a save.
  connect(title_, &QLineEdit::textEdited, this, [this] { _saveTitle(); });
  connect(title_, &QLineEdit::returnPressed, this, [this] { title_->clearFocus(); });

  search_->setFrame(false);
  search_->setPlaceholderText(config_.searchHint);
  ui::styleEditor(search_, this);
  // textChanged also fires when code changes the text, which is why _closeSearch blocks signals
  // while clearing.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (config_.onSearchChanged) config_.onSearchChanged(text.trimmed());
  });
  connect(search_, &QLineEdit::returnPressed, this, [this] {
    if (config_.onFindNext) config_.onFindNext(search_->text().trimmed());
  });
  // The arrows exist just when their callbacks do; elsewhere prev_ and next_ are checked for null.
  if (config_.onFindPrev) {
    prev_ = doc_header::docHeaderButton(icons::arrowUp, QStringLiteral("Previous match"),
                                        [this] { config_.onFindPrev(search_->text().trimmed()); });
    prev_->setParent(this);
  }
  if (config_.onFindNext) {
    next_ = doc_header::docHeaderButton(icons::arrowDown, QStringLiteral("Next match"),
                                        [this] { config_.onFindNext(search_->text().trimmed()); });
    next_->setParent(this);
  }
  closeSearch_ =
      doc_header::docHeaderButton(icons::close, QStringLiteral("Close search"), [this] { _closeSearch(); });
  closeSearch_->setParent(this);
  setMatchLabel(config_.matchLabel);
  static_cast<SmallText*>(createdText_)->setText(createdLabel());

  // The layer is active while search is open, so that Escape closes the search first.
  searchLayer_ = new EscapeLayer(this, escape_stack::kBarPriority, QStringLiteral("header search"),
                                 [this] { _closeSearch(); });
  Hands::hook();
  ScrollAwayState::Config away;
  away.view = this;
  away.titleCutOff = [this] {
    // A negative titleArea_ means nothing has been measured, and the title then does not count as
    // cut. The 16 px are the clip's 8 px at each end: an area of 200 leaves 184 for the text.
    return titleArea_ >= 0 && !doc_header::docTitleFits(titleText(), this, titleArea_ - 16);
  };
  away.editing = [this] { return _titleEditing; };
  away.onChanged = [this] { requestLayout(); };
  scrollAway_ = new ScrollAwayState(std::move(away));
  // The text is read when the timer fires, so a run of keystrokes ends in one write of the latest
  // title.
  _saveTimer.setCallback([this] { uncaught::launch(Repo::setDocTitle(config_.docId, title_->text())); });
  // The program may end in the title's save pause.
  keep(Repo::writeHeldEdits.listen([this] {
    if (!_saveTimer.isActive()) return;
    // Stopped before writing, so that the timer does not write the same title again.
    _saveTimer.stop();
    uncaught::launch(Repo::setDocTitle(config_.docId, title_->text()));
  }));
  keep(Repo::offlineListenable().listen([this] { applyOffline(); }));
  applyOffline();
  syncIsland();
  uncaught::launch(_loadTitle());
}

DocHeaderBar::~DocHeaderBar() {
  _saveTimer.stop();
  focusTimer_.stop();
  // Writes the title on closing even when no save is pending. Without the _titleLoaded check, a
  // header closed before its title arrived would store an empty one. The editor is still alive
  // here, because child widgets are deleted after this body has run.
  if (_titleLoaded && !viewOnly()) uncaught::launch(Repo::setDocTitle(config_.docId, title_->text()));
}

bool DocHeaderBar::viewOnly() const { return Repo::isViewOnly(config_.docId); }

QString DocHeaderBar::createdLabel() const { return doc_header::createdLabel(_created); }

// Judged on the width without the back button, so back_ needs its geometry first; layoutChildren
// sets it before it calls syncIsland.
bool DocHeaderBar::wide() const { return doc_header::isWide(width() - back_->width()); }

QString DocHeaderBar::titleText() const { return doc_kinds::shownTitle(title_->text()); }

double DocHeaderBar::capsuleWidth() const {
  return doc_header::capsuleWidthFor(doc_header::docTitleInkWidth(titleText(), this));
}

double DocHeaderBar::actionsFade() const { return scrollAway_->fade(); }

void DocHeaderBar::setMatchLabel(std::optional<QString> label) {
  config_.matchLabel = std::move(label);
  static_cast<SmallText*>(matchText_)->setText(config_.matchLabel.value_or(QString()));
  requestLayout();
}

QCoro::Task<> DocHeaderBar::_loadTitle() {
  const QPointer<DocHeaderBar> self(this);
  const QString title = co_await Repo::docTitle(config_.docId);
  // The header may be destroyed while the title is being fetched, so members are not touched until
  // this check has passed.
  if (!self) co_return;
  if (title_->text() != title) title_->setText(title);
  // Set once the stored title is in the field; from here on typing and closing may write it back.
  _titleLoaded = true;
  requestLayout();
}

void DocHeaderBar::_saveTitle() {
  // Before the load has finished, the field does not hold the stored title, and a save would
  // overwrite it.
  if (!_titleLoaded || viewOnly()) return;
  _saveTimer.stop();
  // Each keystroke starts the pause again, so the write comes after typing has stopped.
  _saveTimer.start(doc_header::kTitleSaveMs);
  Repo::noteHeldEdit();
  // The capsule's width follows the title's, so typing can move it.
  requestLayout();
}

void DocHeaderBar::_openSearch() {
  if (!_searchOpen) {
    _searchOpen = true;
    searchLayer_->setActive(true);
    requestLayout();
  }
  // Runs even when search is already open, so a second press brings the focus back to the field.
  _focusSearchSoon();
}

void DocHeaderBar::_focusSearchSoon() {
  const QPointer<DocHeaderBar> self(this);
  // The field is made visible by the next layout, so focus is requested after a frame, and once
  // more after 120 ms. The QPointer covers a header deleted before the frame.
  ui::FrameScheduler::addPostFrameCallback([self](qint64) {
    if (self) self->search_->setFocus(Qt::OtherFocusReason);
  });
  ui::FrameScheduler::scheduleFrame();
  focusTimer_.setCallback([this] { search_->setFocus(Qt::OtherFocusReason); });
  focusTimer_.start(120);
}

void DocHeaderBar::_closeSearch() {
  _searchOpen = false;
  searchLayer_->setActive(false);
  {
    // Clearing would send an empty query through textChanged; with signals blocked, the owner gets
    // it once, below, followed by onSearchClosed.
    const QSignalBlocker quiet(search_);
    search_->clear();
  }
  requestLayout();
  if (config_.onSearchChanged) config_.onSearchChanged(QString());
  if (config_.onSearchClosed) config_.onSearchClosed();
}

void DocHeaderBar::applyOffline() {
  const bool offline = Repo::isOffline();
  if (offline == offline_) return;
  offline_ = offline;
  if (offline) {
    // The accent comes from the parent, because the header's own theme may be one provided here
    // earlier.
    const QWidget* above = parentWidget() ? parentWidget() : this;
    const QColor accent = ui::Theme::of(above).colors.primary;
    ui::Theme::provide(this, AppTheme::tileWindowTheme(kOfflineRed, accent, false, nullptr));
  } else if (parentWidget()) {
    // Back online, a copy of the parent's theme replaces the red one.
    ui::Theme::provide(this, std::make_shared<ui::Theme>(ui::Theme::of(parentWidget())));
  }
  // Comes after the theme change, since the ink is taken from the theme now in force.
  applyTitleInk();
  update();
}

// Chooses what the island holds. A wide header shows the creation date and the buttons, a narrow
// one just the buttons. A narrow one whose title is being edited shows "Created" and the date
// alone, provided there is a date.
void DocHeaderBar::syncIsland() {
  std::vector<QWidget*> children;
  const bool editingNarrow = _titleEditing && !wide();
  if (!createdLabel().isEmpty() && (wide() || editingNarrow)) {
    static_cast<SmallText*>(createdText_)
        ->setText(editingNarrow ? QStringLiteral("Created ") + createdLabel() : createdLabel());
    children.push_back(createdText_);
  } else {
    createdText_->hide();
  }
  // The share control comes first; the island may have taken it as its child.
  QWidget* share = findChild<QWidget*>(QStringLiteral("headerShare"));
  std::vector<QWidget*> buttons{share, searchButton_};
  for (QWidget* action : config_.actions) buttons.push_back(action);
  const std::optional<SplitScope> scope = SplitScope::maybeOf(this);
  if (scope && scope->axis) buttons.push_back(expand_);
  if (scope) buttons.push_back(split_);
  if (editingNarrow && !createdLabel().isEmpty()) {
    for (QWidget* button : buttons) {
      // The island does not hide what it drops, so the buttons go back to the header, hidden,
      // until editing ends.
      button->setParent(this);
      button->hide();
    }
  } else {
    children.insert(children.end(), buttons.begin(), buttons.end());
  }
  if (!scope) {
    // split_ and expand_ are made without a parent; when they are left out of the island, this
    // also makes the header their owner.
    split_->setParent(this);
    split_->hide();
  }
  if (!scope || !scope->axis) {
    expand_->setParent(this);
    expand_->hide();
  }
  island_->setChildren(children);
}

void DocHeaderBar::showEvent(QShowEvent* event) {
  View::showEvent(event);
  // The editors take the theme of the place the header is shown in (it is made before it is placed).
  title_->setFont(titleStyle(this).font());
  applyTitleInk();
  ui::styleEditor(search_, this);
  // The shell's scope is found once the header stands in its pane.
  if (!splitListened_) {
    if (ui::Scope<SplitScope>* scope = ui::Scope<SplitScope>::maybeOf(this)) {
      splitListened_ = true;
      keep(scope->listen([this](const SplitScope&) {
        split_->sync();
        expand_->sync();
        requestLayout();
      }));
    }
  }
  split_->sync();
  expand_->sync();
  scrollAway_->attach();
  requestLayout();
}

bool DocHeaderBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == title_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    const bool editing = event->type() == QEvent::FocusIn;
    // Acts on real changes alone, so that a repeated focus event does not lay the bar out again.
    if (editing != _titleEditing) {
      _titleEditing = editing;
      if (editing) scrollAway_->editingStarted();
      syncIsland();
      requestLayout();
    }
  }
  // The event is passed on, so the editor still gets its focus change.
  return View::eventFilter(watched, event);
}

// Places everything for one of two modes. With search open, the field takes the row and the
// function returns early; otherwise the actions are placed from the right and the title gets what
// remains.
void DocHeaderBar::layoutChildren() {
  const int h = height();
  ui::Navigator* navigator = ui::Navigator::maybeOf(this);
  const bool canPop = navigator && navigator->canPop();
  back_->setVisible(canPop);
  // With no page to pop, the button takes no width and the row starts at the left edge.
  back_->setGeometry(0, 0, canPop ? 44 : 0, h);
  const double start = back_->width() + (_searchOpen ? 8 : 0);
  const double rowWidth = std::max(0.0, width() - start);
  // Set again at each layout, so a change in the document's rights takes effect with the next one.
  title_->setReadOnly(viewOnly());

  const bool searching = _searchOpen;
  for (QWidget* w : std::initializer_list<QWidget*>{searchCapsule_, search_, closeSearch_})
    w->setVisible(searching);
  matchText_->setVisible(searching && config_.matchLabel);
  if (prev_) prev_->setVisible(searching);
  if (next_) next_->setVisible(searching);
  for (QWidget* w : std::initializer_list<QWidget*>{capsule_, titleHaze_, titleClip_, island_})
    w->setVisible(!searching);
  chip_->setVisible(!searching && viewOnly());

  if (searching) {
    searchCapsule_->setGeometry(QRectF(start, (h - 36) / 2.0, rowWidth, 36).toRect());
    double right = start + rowWidth - 4;
    auto placeRight = [&](QWidget* w) {
      // Skips missing arrows and hidden parts. isVisibleTo ignores whether the header itself is on
      // screen, so a layout before the first show comes out the same.
      if (!w || !w->isVisibleTo(this)) return;
      const QSize hint = w->sizeHint();
      right -= hint.width();
      w->setGeometry(int(right), (h - hint.height()) / 2, hint.width(), hint.height());
    };
    // Placed from the right end inwards, so on screen the order is match label, previous, next,
    // close.
    placeRight(closeSearch_);
    placeRight(next_);
    placeRight(prev_);
    placeRight(matchText_);
    // The text starts 14 px in and ends 4 px before the nearest control. In a 400 px header with
    // start 52 and one 36 px button, right is 360, so the field runs from 66 to 356.
    search_->setGeometry(QRectF(start + 14, (h - 28) / 2.0, std::max(0.0, right - start - 18), 28).toRect());
    return;
  }
  // The island's content has to be settled before its size hint is read.
  syncIsland();
  const QSize islandHint = island_->sizeHint();
  const bool chip = chip_->isVisibleTo(this);
  const QSize chipHint = chip ? chip_->sizeHint() : QSize();
  const double actions = islandHint.width() + (chip ? 8 + chipHint.width() : 0);
  // Actions wider than the row run past its end rather than over the back button.
  const double right = std::max(start, start + rowWidth - 4 - actions);
  if (chip) chip_->setGeometry(int(right), (h - chipHint.height()) / 2, chipHint.width(), chipHint.height());
  island_->setGeometry(int(right + (chip ? chipHint.width() + 8 : 0)), 0, islandHint.width(), h);
  const double area = std::max(0.0, right - start);
  // Kept for the titleCutOff callback, which asks between layouts.
  titleArea_ = area;
  // While the page scrolls by hand the actions fade and the capsule grows over them.
  const double fade = scrollAway_->fade();
  const double needed = capsuleWidth();
  const double capsule = scroll_away::capsuleWidth(area, rowWidth, fade, needed, _titleEditing);
  capsule_->setGeometry(QRectF(start, (h - 36) / 2.0, capsule, 36).toRect());
  titleHaze_->setGeometry(capsule_->geometry());
  // Outside editing the title keeps one width and the capsule only shows more or less of it.
  const double inner = std::max(0.0, capsule - 16);
  titleClip_->setGeometry(QRectF(start + 8, (h - 36) / 2.0, inner, 36).toRect());
  const int titleWidth = int(std::lround(scroll_away::titleWidth(rowWidth, capsule, _titleEditing)));
  if (title_->geometry() != QRect(0, 0, titleWidth, 36)) title_->setGeometry(0, 0, titleWidth, 36);
  // The fade is measured against the clip's inner width, not the capsule's, because the mask is
  // applied to titleClip_.
  applyTitleFade(scroll_away::titleCut(needed, capsule, _titleEditing), inner);
  scroll_away::fadeActions(island_, fade);
}

void DocHeaderBar::applyTitleInk() {
  // The theme's styling comes first and the ink for the tone goes over it, so returning early
  // below leaves the theme's ink in place.
  ui::styleEditor(title_, this);
  // Offline, the header's glass is tinted red and its theme's ink is already readable on it.
  if (!_tint || offline_) return;
  const std::optional<QColor> ink = glass::inkOn(*_tint, ui::Theme::of(this).brightness());
  if (!ink) return;
  QPalette palette = title_->palette();
  palette.setColor(QPalette::Text, *ink);
  title_->setPalette(palette);
}

void DocHeaderBar::applyTitleFade(bool cut, double width) {
  if (!cut || width <= 0) {
    // Passing null deletes the effect, so a title that fits is painted directly.
    if (titleClip_->graphicsEffect()) titleClip_->setGraphicsEffect(nullptr);
    return;
  }
  // The cut title's end fades out over its last 28 px.
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(titleClip_->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect;
    // The widget takes ownership of the effect, and later layouts reuse it with a new mask.
    titleClip_->setGraphicsEffect(effect);
  }
  // The mask's opacity alone counts: black keeps the title fully visible, and transparent hides
  // it.
  QLinearGradient mask(0, 0, width, 0);
  mask.setColorAt(0, Qt::black);
  mask.setColorAt(scroll_away::fadeEndStop(width), Qt::black);
  mask.setColorAt(1, Qt::transparent);
  effect->setOpacityMask(mask);
}
