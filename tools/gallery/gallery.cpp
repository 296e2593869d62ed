/*
 * Fills a given window with sample pages of the app's controls and surfaces, one page for each of
 * the four build functions at the end. Each build function first puts the theme on the window,
 * because the widgets look it up through their parents when they paint or lay out, and then
 * creates its page as a child of the window, sizes it and shows it. Pages create their children in
 * the constructor and place them in layoutChildren, so creation order and raise calls decide what
 * lies on top. The function that opens a popup presses a button by object name, so it needs the
 * home page to be built first.
 */
#include "gallery.h"

#include <QBuffer>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextEdit>

#include "kit/backdrop.h"
#include "kit/clipped_handles.h"
#include "kit/drawer_controls.h"
#include "kit/elastic_pull.h"
#include "kit/floating_chrome.h"
#include "kit/folder_tab.h"
#include "kit/glass.h"
#include "kit/glass_buttons.h"
#include "kit/glass_edges.h"
#include "kit/keyboard_settle.h"
#include "kit/page_card.h"
#include "kit/page_header_bar.h"
#include "kit/pop_out.h"
#include "kit/selection_bar.h"
#include "kit/selection_toolbar.h"
#include "kit/still_image.h"
#include "kit/suggestion_panel.h"
#include "kit/three_zone_bar.h"
#include "kit/tile_window.h"
#include "ui/controls.h"
#include "ui/glass_pane.h"
#include "ui/layer_cache.h"
#include "ui/navigator.h"
#include "ui/popups.h"
#include "ui/scroll_view.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "ui/toast.h"
#include "ui/view.h"

namespace gallery {
namespace {

using namespace ui;

// A list of rows with alternating tints: the content under the glass bar.
class RowList : public QWidget {
 public:
  // The widget takes its full height at once, 48 px a row, so 200 rows make it 9600 px tall and
  // the scroll view moves it as a whole.
  explicit RowList(int rows) : rows_(rows) { resize(400, rows * 48); }
  QSize sizeHint() const override { return {400, rows_ * 48}; }

 protected:
  void paintEvent(QPaintEvent* e) override {
    const Theme& theme = Theme::of(this);
    QPainter p(this);
    // Just the rows touched by the exposed rectangle are drawn, which keeps scrolling a long list
    // cheap. A rectangle from y 100 to 299 gives rows 2 to 6. The clamps hold the range inside the
    // list, and with no rows last is -1, so the loop does not run.
    const int first = std::max(0, e->rect().top() / 48);
    const int last = std::min(rows_ - 1, e->rect().bottom() / 48);
    p.setFont(theme.text.bodyMedium.font());
    for (int i = first; i <= last; ++i) {
      const QRect row(0, i * 48, width(), 48);
      // The hue moves 23 degrees a row, and the modulo keeps it in the range fromHsv accepts: row
      // index 16 gives 368, which becomes 8.
      const QColor hue = QColor::fromHsv((i * 23) % 360, 90, 235);
      p.fillRect(row, i % 2 ? theme.colors.surface : theme.colors.surfaceContainer);
      p.fillRect(QRect(16, row.top() + 10, 28, 28), hue);
      p.setPen(theme.colors.onSurface);
      p.drawText(row.adjusted(60, 0, -16, 0), Qt::AlignVCenter, QStringLiteral("Row %1").arg(i + 1));
    }
  }

 private:
  int rows_;
};

// The home page: a top bar over controls on the left and a scrolling list
// under a glass bar on the right, on the theme's app background.
class HomePage : public View {
 public:
  explicit HomePage(AppThemeKey key) : key_(key) {
    bar_ = new PageHeaderBar(QStringLiteral("Gallery"),
                             {new Button(Button::Variant::Icon, {}, QStringLiteral("⋮"))}, nullptr,
                             std::nullopt, this);
    // Puts a control into the flowing column. The order of the calls is the order layoutChildren
    // places them in, and the name becomes the object name by which open() finds the popup
    // buttons, so those three names must stay the same in both places.
    auto add = [this](QWidget* w, const QString& name = {}) {
      w->setParent(this);
      w->setObjectName(name);
      column_.push_back(w);
      return w;
    };
    auto* open = new Button(Button::Variant::Filled, QStringLiteral("Open page"), QStringLiteral("→"));
    // The navigator is looked up at the press and not here, because the page has no parent while
    // its constructor runs and so no navigator above it yet.
    open->onPressed = [this] {
      Navigator::maybeOf(this)->push(std::make_unique<PageRoute>([] { return makeDetail(); }));
    };
    add(open);
    auto* dialog = new Button(Button::Variant::Outlined, QStringLiteral("Dialog"));
    dialog->onPressed = [this] {
      showDialog(this, QStringLiteral("Discard changes?"), QStringLiteral("The draft will be lost."),
                 {QStringLiteral("Cancel"), QStringLiteral("Discard")});
    };
    add(dialog, QStringLiteral("dialog"));
    auto* menu = new Button(Button::Variant::Text, QStringLiteral("Menu ▾"));
    // The menu gets the button itself as its widget, while the dialog and the sheet get the page.
    menu->onPressed = [menu] {
      showMenu(menu, {QStringLiteral("Rename"), QStringLiteral("Move"), QStringLiteral("Delete")});
    };
    add(menu, QStringLiteral("menu"));
    auto* sheet = new Button(Button::Variant::Icon, QString(), QStringLiteral("☰"));
    sheet->onPressed = [this] { showSheet(this, new TextArea, SheetSide::Bottom); };
    add(sheet, QStringLiteral("sheet"));
    auto* check = new Toggle(Toggle::Kind::CheckBox, QStringLiteral("Check box"));
    check->setChecked(true);
    add(check);
    add(new Toggle(Toggle::Kind::Switch, QStringLiteral("Switch")));
    auto* on = new Toggle(Toggle::Kind::Switch, QStringLiteral("Switch on"));
    on->setChecked(true);
    add(on);
    auto* radio = new Toggle(Toggle::Kind::Radio, QStringLiteral("Radio"));
    radio->setChecked(true);
    add(radio);
    auto* chip = new Chip(QStringLiteral("Chip"));
    chip->setSelected(true);
    add(chip);
    add(new Chip(QStringLiteral("Filter")));
    auto* slider = new Slider;
    slider->setValue(0.4);
    add(slider);
    auto* linear = new ProgressIndicator(ProgressIndicator::Shape::Linear);
    linear->setValue(0.65);
    add(linear);
    // Each progress shape appears twice, once with a value set and once left as constructed, so
    // that both states can be compared.
    add(new ProgressIndicator(ProgressIndicator::Shape::Linear));
    auto* circular = new ProgressIndicator(ProgressIndicator::Shape::Circular);
    circular->setValue(0.3);
    add(circular);
    add(new ProgressIndicator(ProgressIndicator::Shape::Circular));
    auto* field = new TextField(QStringLiteral("Title"));
    field->setText(QStringLiteral("Groceries"));
    add(field);
    add(new DropDown({QStringLiteral("Weekly"), QStringLiteral("Daily"), QStringLiteral("Monthly")}));
    auto* disabled = new Button(Button::Variant::Filled, QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    add(disabled);

    // The list and the glass are children of the page but not of column_, so the column flow skips
    // them and layoutChildren places them after it.
    list_ = new ScrollView(ScrollAxis::Vertical, this);
    list_->setPhysics(std::make_shared<BouncingScrollPhysics>());
    list_->setContent(new RowList(200));
    glass_ = new GlassPane(this);
    // The page is the backdrop root, which puts both the list and the page's own painted
    // background under that root.
    glass_->setBackdropRoot(this);
  }

  // Static and without a theme key: the page's colour is taken from the neutral light theme
  // whatever theme the gallery runs in. The colour goes into the Window role, which Qt paints for
  // a child widget just because autoFillBackground is on.
  static QWidget* makeDetail() {
    auto* page = new View;
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, Theme::neutralLight()->colors.primaryContainer);
    page->setPalette(pal);
    auto* back = new Button(Button::Variant::Text, QStringLiteral("Back"), QStringLiteral("←"), page);
    back->setGeometry(16, 16, back->sizeHint().width(), 40);
    // Captures the detail page, so the pop goes to the navigator that holds it at the time of the
    // press.
    back->onPressed = [page] { Navigator::maybeOf(page)->maybePop(); };
    return page;
  }

 protected:
  void layoutChildren() override {
    bar_->setGeometry(0, 0, width() / 2, bar_->sizeHint().height());
    const int top = bar_->height() + 16;
    int x = 24, y = top;
    // Controls flow down in columns 280 px apart and start a new column when the next one would
    // pass 16 px above the bottom. In a page 600 px high the limit is 584: a control 40 px high
    // fits at y 540, but at y 550 it goes to the top of the next column, with x going from 24 to
    // 304. A control taller than a whole column is still placed, at the top of a new one.
    const int columnWidth = 280;
    for (QWidget* w : column_) {
      QSize s = w->sizeHint();
      // These three are stretched to 264 px, which leaves a 16 px gap before the next column. The
      // others keep the width of their size hint.
      if (dynamic_cast<ProgressIndicator*>(w) || dynamic_cast<Slider*>(w) || dynamic_cast<TextField*>(w))
        s.setWidth(columnWidth - 16);
      if (y + s.height() > height() - 16) {
        y = top;
        x += columnWidth;
      }
      // The floor of 8 px keeps a control with a very small or empty height hint visible, and the
      // step to the next control uses the same floor.
      w->setGeometry(x, y, s.width(), std::max(s.height(), 8));
      y += std::max(s.height(), 8) + 12;
    }
    // The list begins one column width after the last column used, so it moves right as the
    // controls wrap: at x 304 after one column, at 584 after two. In a window too narrow for that,
    // the max calls give a width of zero instead of a negative one.
    const int listLeft = x + columnWidth;
    list_->setGeometry(listLeft, 0, std::max(0, width() - listLeft), height());
    glass_->setGeometry(listLeft + 16, 12, std::max(0, width() - listLeft - 32), 56);
    // The glass overlaps the top of the list, its sibling, and must stay above it.
    glass_->raise();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    AppTheme::paintBackground(key_, p, size());
  }

 private:
  AppThemeKey key_;
  PageHeaderBar* bar_;
  std::vector<QWidget*> column_;
  ScrollView* list_;
  GlassPane* glass_;
};

// Fills the window and holds the toast messenger around the navigator.
class Root : public View {
 public:
  Root(QWidget* window, AppThemeKey key)
      : View(window), messenger_(new ToastMessenger(this)), navigator_(new Navigator) {
    // Qt does not resize a child along with its parent, so the root watches the window's events
    // and copies its size in eventFilter.
    window->installEventFilter(this);
    messenger_->setChild(navigator_);
    // The key is captured by value, so the builder does not depend on the constructor's arguments
    // still being there when the route calls it.
    navigator_->push(std::make_unique<PageRoute>([key] { return new HomePage(key); }));
    Toast saved;
    saved.content = ToastContent::plain(QStringLiteral("Moved to the archive"));
    // The action has a label but an empty handler: there is nothing here to undo.
    saved.action = ToastAction{QStringLiteral("Undo"), {}};
    messenger_->showToast(saved);
  }

 protected:
  void layoutChildren() override { messenger_->setGeometry(rect()); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The event is passed on to the base class after the resize is copied, so the window still
    // handles it itself.
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return View::eventFilter(watched, event);
  }

 private:
  ToastMessenger* messenger_;
  Navigator* navigator_;
};

// A frosted tile with a title, as the home screen shows documents.
class FrostedTile : public TileFrost {
 public:
  FrostedTile(AppThemeKey key, QString title) : TileFrost(key, 4.5), title_(std::move(title)) {}

 protected:
  void paintEvent(QPaintEvent* e) override {
    // The frost has to be painted first, since the half-transparent card and the title go over it.
    TileFrost::paintEvent(e);
    const Theme& theme = Theme::of(this);
    QPainter p(this);
    // The card over the frost is kept as a picture, as the home's tiles keep theirs.
    const quint64 key = qHashMulti(0, theme.colors.onSurface.rgba(), theme.colors.surface.rgba(), title_);
    // The key is made from the two colours and the title, so a change in one of them has the card
    // drawn again, while size and pixel ratio are passed on their own. A further value that the
    // lambda draws from has to join the key, or an older picture could stay on screen.
    card_.draw(p, QPointF(0, 0), size(), devicePixelRatioF(), key, [&](QPainter& q) {
      q.setRenderHint(QPainter::Antialiasing);
      q.setPen(QPen(atOpacity(theme.colors.onSurface, 0.12), 1));
      q.setBrush(atOpacity(theme.colors.surface, 0.35));
      // The half-pixel inset keeps the 1 px outline inside the widget. On a tile 200 px wide the
      // path runs from 0.5 to 199.5, so the stroke covers 0 to 200 and is not cut at the edges.
      q.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
      q.setPen(theme.colors.onSurface);
      q.setFont(theme.text.titleMedium.font());
      q.drawText(rect().adjusted(16, 14, -16, -14), Qt::AlignLeft | Qt::AlignTop, title_);
    });
  }

 private:
  QString title_;
  ui::LayerCache card_;
};

// A bar's title in the theme's large title ink.
class BarTitle : public View {
 public:
  BarTitle(QString title, QWidget* parent) : View(parent), title_(std::move(title)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = Theme::of(this);
    QPainter p(this);
    p.setPen(theme.colors.onSurface);
    p.setFont(theme.text.titleLarge.font());
    p.drawText(QRectF(rect()).adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft, title_);
  }

 private:
  QString title_;
};

// A bar of glass along an edge: a pane (the whole bar, or an island of
// `island` px in its middle) under a title or a row of chips.
class GlassBar : public View {
 public:
  // The glass is created before the title and the chips, so it lies below them as siblings. An
  // empty title leaves title_ null, which the layout checks.
  GlassBar(QString title, QStringList chips, int island = 0)
      : island_(island), glass_(new LiquidGlass(std::nullopt, this)) {
    GlassBarScope::mark(this);
    if (!title.isEmpty()) title_ = new BarTitle(title, this);
    for (const QString& c : chips) chips_.push_back(new Chip(c, this));
  }
  QSize sizeHint() const override { return {600, 52}; }

 protected:
  void layoutChildren() override {
    // An island of 0 means the whole bar. Otherwise the pane is centred: 360 px in a bar 1440 px
    // wide starts at x 540. Title and chips are placed from the pane's left edge, so they move
    // with it.
    const QRect pane = island_ ? QRect((width() - island_) / 2, 0, island_, height()) : rect();
    glass_->setGeometry(pane);
    if (title_) title_->setGeometry(pane.adjusted(8, 0, -8, 0));
    int x = pane.left() + 16;
    for (Chip* chip : chips_) {
      const QSize s = chip->sizeHint();
      chip->setGeometry(x, (height() - s.height()) / 2, s.width(), s.height());
      x += s.width() + 8;
    }
  }

 private:
  int island_;
  LiquidGlass* glass_;
  BarTitle* title_ = nullptr;
  std::vector<Chip*> chips_;
};

// The surfaces page: the backdrop, frosted tiles and page, two fading glass bars and a toast.
class SurfacesPage : public BackdropHost {
 public:
  SurfacesPage(AppThemeKey key, Observable<bool>* hidden, QWidget* window)
      : BackdropHost(window),
        backdrop_(new AppBackdrop(key, this)),
        messenger_(new AppScaffoldMessenger(this)),
        content_(new View) {
    // Toasts and content are split here: the messenger holds content_, and everything below except
    // the backdrop is put under content_.
    messenger_->setChild(content_);
    FloatingChromeScope scope;
    scope.hidden = hidden;
    scope.tints = &tints_;
    // The scope is set on content_ before the tiles and bars are created under it, so they can
    // find the shared hidden flag and the tints from the moment they get their parent. The flag
    // belongs to the caller; the page just hands the pointer on.
    FloatingChromeScope::provide(content_, scope);
    // The frosted page is as large as the backdrop, seen only through its panel.
    page_ = new FrostedBackdrop(key, 22, content_);
    const QStringList titles = {QStringLiteral("Groceries"), QStringLiteral("Sketches"),
                                QStringLiteral("Spanish"),   QStringLiteral("Trip plan"),
                                QStringLiteral("Reading"),   QStringLiteral("Ideas")};
    for (const QString& t : titles) {
      auto* tile = new FrostedTile(key, t);
      tile->setParent(content_);
      tiles_.push_back(tile);
    }
    top_ = new FloatingChromeFade(new GlassBar(QStringLiteral("Home"), {}), true, content_);
    bottom_ = new FloatingChromeFade(
        new GlassBar({}, {QStringLiteral("Notes"), QStringLiteral("Tasks"), QStringLiteral("Cards")}, 360),
        false, content_);
    TileWindowBarShadow::under(top_, 0.6);
    // Toasts keep clear of the bottom bar.
    glass::toastClearance(content_, 44);
    ui::Toast toast;
    toast.content = ToastContent::plain(QStringLiteral("Couldn't load backups"));
    toast.persist = false;
    messenger_->showToast(toast, content_);
  }

 protected:
  void layoutChildren() override {
    backdrop_->setGeometry(rect());
    messenger_->setGeometry(rect());
    const int w = width();
    int x = 40, y = 96;
    for (TileFrost* tile : tiles_) {
      tile->setGeometry(x, y, 200, 140);
      x += 220;
      // Tiles fill the left half and up to 200 px more. The test comes after the step to the next
      // place, so the first tile is placed however narrow the page is. At a width of 1440 the
      // limit is 920: tiles go to x 40, 260, 480 and 700, the next would end at 1120, and the last
      // two start a second row at y 256.
      if (x + 200 > w / 2 + 200) {
        x = 40;
        y += 160;
      }
    }
    page_->setGeometry(rect());
    // The mask cuts the full-size frosted page down to a panel 320 px wide that ends 40 px from
    // the right edge. At a height of 900 it runs from y 96 to 736, which leaves room for the two
    // bars.
    page_->setMask(QRegion(w - 360, 96, 320, height() - 260));
    top_->setGeometry(24, 16, w - 48, 52);
    bottom_->setGeometry(0, height() - 68, w, 52);
  }

 private:
  AppBackdrop* backdrop_;
  AppScaffoldMessenger* messenger_;
  View* content_;
  EdgeTints tints_;
  FrostedBackdrop* page_;
  std::vector<TileFrost*> tiles_;
  FloatingChromeFade* top_;
  FloatingChromeFade* bottom_;
};

// A line of text in the palette's ink.
class Caption : public QWidget {
 public:
  Caption(QString text, QColor ink) : text_(std::move(text)), ink_(ink) {}
  QSize sizeHint() const override { return {240, 40}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(ink_);
    p.setFont(Theme::of(this).text.bodyLarge.font());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

 private:
  QString text_;
  QColor ink_;
};

// A round avatar from a still image: the first frame of its source.
class Avatar : public QWidget {
 public:
  explicit Avatar(StillImage image) : image_(std::move(image)) {}
  QSize sizeHint() const override { return {40, 40}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Paints what the image's cache holds at this moment and starts no loading here. A null image
    // would draw nothing.
    const QImage frame = image_.cached().image;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    p.setClipPath(circle);
    p.drawImage(QRectF(rect()), frame);
  }

 private:
  StillImage image_;
};

// A small picture in PNG bytes: a diagonal split of two colours.
QByteArray avatarPng() {
  QImage image(32, 32, QImage::Format_ARGB32);
  // Pixels right of the diagonal get the first colour; those on it and left of it get the second.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      image.setPixelColor(x, y, x > y ? QColor(0x3C, 0x8D, 0xBC) : QColor(0xF2, 0xA6, 0x5A));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // The buffer writes straight into bytes and must be open for writing before the image can be
  // saved to it.
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The kit's controls laid out in three columns over the page background.
// Titles on glass capsules over a light and a dark page, each with the haze that samples the page and
// turns the title's ink readable on it.
class HazedTitles : public QWidget {
 public:
  HazedTitles() {
    FloatingChromeScope scope;
    scope.tints = &tints_;
    FloatingChromeScope::provide(this, scope);
    // For each page colour the four parts are created from back to front: page, capsule, haze and
    // title. The order sets how they overlap, since resizeEvent gives the capsule and the haze the
    // same box.
    for (const QColor page : {QColor(0xF6, 0xF2, 0xE9), QColor(0x1B, 0x24, 0x38)}) {
      Row row;
      row.page = new EdgeTintSource(page, 12, this);
      row.capsule = new GlassBackground(std::nullopt, this);
      row.haze = new TitleHaze(this);
      row.title = new QLabel(QStringLiteral("Weekly plan"), this);
      row.title->setObjectName(QStringLiteral("hazeTitle"));
      // The label's pointer is copied out for the callback, because row ends with this pass of the
      // loop and must not be captured by reference.
      QLabel* title = row.title;
      // Called with the tone behind the title. The theme is read at each call, so a later theme
      // applies too, and where inkOn gives no colour the theme's ordinary ink is used.
      row.haze->onTone = [this, title](const QColor& tone) {
        const Theme& theme = Theme::of(this);
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText,
                         glass::inkOn(tone, theme.brightness()).value_or(theme.colors.onSurface));
        title->setPalette(palette);
      };
      rows_.push_back(row);
    }
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // The width is shared equally between the two rows made in the constructor. At 560 by 64 each
    // gets 280: the page is 272 wide, which leaves a gap of 8, and the capsule is 248 by 36,
    // starting 14 px from the top.
    const int w = width() / int(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
      const QRect area(int(i) * w, 0, w - 8, height());
      rows_[i].page->setGeometry(area);
      const QRect capsule = area.adjusted(12, (height() - 36) / 2, -12, -(height() - 36) / 2);
      rows_[i].capsule->setGeometry(capsule);
      rows_[i].haze->setGeometry(capsule);
      rows_[i].title->setGeometry(capsule.adjusted(8, 0, -8, 0));
      // The font is set here and not in the constructor, where this widget has no parent yet
      // through which to find the window's theme.
      rows_[i].title->setFont(Theme::of(this).text.titleMedium.font());
    }
  }

 private:
  struct Row {
    EdgeTintSource* page;
    GlassBackground* capsule;
    TitleHaze* haze;
    QLabel* title;
  };
  EdgeTints tints_;
  std::vector<Row> rows_;
};

// A list page on the theme's backdrop with views placed at fixed boxes.
class PlacedPage : public BackdropHost {
 public:
  // palette_ is set before the body runs and before a derived constructor starts, so derived pages
  // can colour their views from it.
  PlacedPage(AppThemeKey key, QWidget* window) : BackdropHost(window), palette_(page_card::pagePalette(key)) {
    backdrop_ = new AppBackdrop(key, this);
    page_ = new PageBackground(key, palette_, new QWidget, this);
  }

 protected:
  // Takes the widget as a child and records its box; the box is applied in layoutChildren. Returns
  // the widget so that the caller can name it or attach an effect.
  QWidget* add(QWidget* w, QRect at) {
    w->setParent(this);
    placed_.emplace_back(w, at);
    return w;
  }
  void layoutChildren() override {
    backdrop_->setGeometry(rect());
    page_->setGeometry(rect());
    for (auto& [w, at] : placed_) {
      w->setGeometry(at);
      // Qt hides a widget when it is given a new parent, so it has to be shown. Raising the views
      // in turn puts them above the backdrop and the page, with later ones over earlier ones where
      // boxes overlap.
      w->show();
      w->raise();
    }
  }
  const PagePalette palette_;

 private:
  AppBackdrop* backdrop_;
  PageBackground* page_;
  std::vector<std::pair<QWidget*, QRect>> placed_;
};

// Shows the kit's controls in fixed boxes, many in a chosen state such as selected or open. Its
// two searches are members that the header bars point to, which is why the destructor has an order
// to keep.
class KitControlsPage : public PlacedPage {
 public:
  KitControlsPage(AppThemeKey key, QWidget* window) : PlacedPage(key, window) {
    const PagePalette& palette = palette_;
    add(new PageSectionHeader(QStringLiteral("Backups"), 3), QRect(24, 16, 360, 50));
    add(new PageCard(palette, new Caption(QStringLiteral("Tuesday, 09:41"), palette.ink)),
        QRect(24, 70, 360, 72));
    auto* row = new QWidget;
    auto* box = new PageIconBox(QStringLiteral("★"), QColor(0xDA, 0xA2, 0x27), 40, row);
    box->setGeometry(0, 0, 40, 40);
    auto* pill = new PagePill(QStringLiteral("Shared"), palette.ink, ui::atOpacity(palette.ink, 0.1), row);
    pill->setGeometry(56, 10, pill->sizeHint().width(), pill->sizeHint().height());
    add(row, QRect(24, 156, 360, 44));
    add(new PageSegmentedTabs(
            palette,
            {{QStringLiteral("All"), 12}, {QStringLiteral("Mine"), 4}, {QStringLiteral("Shared"), -1}}, 1),
        QRect(24, 212, 360, 40));
    add(new ResultBox(key, new Caption(QStringLiteral("Result: Groceries"), palette.ink),
                      ResultBox::blurs(key)),
        QRect(24, 270, 360, 64));
    add(new DrawerThemePicker(key), QRect(420, 16, 304, 110));
    add(new DrawerStepper(QStringLiteral("text size"), QStringLiteral("100 %")), QRect(432, 140, 128, 32));
    add(new BarChipButton(QStringLiteral("Aa"), QStringLiteral("Text")), QRect(432, 190, 44, 34));
    add(new BarChipButton(QStringLiteral("B"), QStringLiteral("Bold"), true), QRect(484, 190, 44, 34));
    add(new BarAddButton(QStringLiteral("Add")), QRect(540, 187, 40, 40));
    add(new AddButtonHint(QStringLiteral("Tap "),
                          QStringLiteral(" to add a new task below the highlighted row.")),
        QRect(420, 236, 400, 46));
    add(new IslandButtonRow({new IslandButton(QStringLiteral("▶")), new IslandButton(QStringLiteral("■"))}),
        QRect(432, 290, 78, 36));
    auto* cut = new SelectionBarButton(QStringLiteral("✂"), QStringLiteral("Cut"));
    // Cut gets a handler that does nothing, while Copy and Delete in the same bar are left without
    // one.
    cut->onPressed = [] {};
    add(new SelectionBar(
            {cut, new SelectionBarButton(QStringLiteral("⎘"), QStringLiteral("Copy"), true),
             new SelectionBarDivider,
             new SelectionBarButton(QStringLiteral("🗑"), QStringLiteral("Delete"), false, true)}),
        QRect(860, 16, SelectionBar::widthFor(3, 1), 48));
    add(new SuggestionPanel(
            {{QStringLiteral("ada"), QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.org"),
              QStringLiteral("AL")},
             {QStringLiteral("alan"), QStringLiteral("Alan Turing"), std::nullopt, std::nullopt}},
            QStringLiteral("la"), 240, 320),
        QRect(860, 80, 320, 120));
    add(new PageHeaderBar(QStringLiteral("Archive"), {}, &archiveSearch_, key), QRect(24, 350, 380, 44));
    // This search gets its text and is opened before its bar is built, so the bar starts on an
    // open search. The archive's search is left as constructed, and the two bars side by side show
    // both states.
    searching_.controller().setText(QStringLiteral("tax"));
    searching_.open();
    add(new PageHeaderBar(QStringLiteral("Trash"), {}, &searching_, key), QRect(420, 350, 380, 44));
    add(new Avatar(StillImage(ImageSource::bytes(avatarPng(), QStringLiteral("gallery:avatar")))),
        QRect(860, 214, 40, 40));
    auto* quote = new QLabel(QStringLiteral("Select this read-only line to copy it."));
    quote->setStyleSheet(QStringLiteral("color: %1").arg(palette.ink.name()));
    add(new SystemSelectionArea(quote), QRect(912, 214, 300, 40));
    add(new HazedTitles, QRect(24, 420, 560, 64));
  }
  // The header bars go before the searches they listen to.
  ~KitControlsPage() override {
    // Members are destroyed after this body but before the QWidget base deletes the children, so
    // bars left to the base would outlive the searches they point to. The search through direct
    // children is enough because add() makes the page their parent, and it returns a list of its
    // own, so deleting while looping is fine.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (dynamic_cast<PageHeaderBar*>(w)) delete w;
  }

 private:
  PageSearch archiveSearch_{QStringLiteral("Search archive…")};
  PageSearch searching_{QStringLiteral("Search trash…")};
};

// The kit's pieces as the screens use them: a panel popping out, a breadcrumb
// in a folder-tab anchor, a glass bottom bar in a tile window and a footer on
// the window's bottom edge that rides the on-screen keyboard.
class KitPiecesPage : public PlacedPage {
 public:
  KitPiecesPage(AppThemeKey key, QWidget* window) : PlacedPage(key, window) {
    const PagePalette& palette = palette_;
    add(new PageSectionHeader(QStringLiteral("Pop-out"), 1), QRect(24, 16, 360, 50));
    QWidget* panel =
        add(new PageCard(palette, new Caption(QStringLiteral("Grown from its bottom centre"), palette.ink)),
            QRect(24, 70, 360, 120));
    panel->setObjectName(QStringLiteral("popOut"));
    // The effect is attached once add() has given the card its parent.
    PopOutEffect::grow(panel);

    add(new PageSectionHeader(QStringLiteral("Folder tab"), 1), QRect(24, 210, 360, 50));
    auto* crumbs = new Caption(QStringLiteral("Home  ›  Trips  ›  Receipts"), palette.ink);
    add(new FolderTabAnchor(&tabLink_, crumbs), QRect(24, 264, 360, 44));

    add(new PageSectionHeader(QStringLiteral("Elastic pull"), 1), QRect(24, 330, 360, 50));
    // A body that fits its box: at its top and its bottom at once, as a short note is.
    auto* body = new PageCard(palette, new Caption(QStringLiteral("A short note, pulled down"), palette.ink));
    auto* pull = new ElasticPull([]() { return std::optional<ui::ScrollMetrics>(ui::ScrollMetrics{}); }, body,
                                 {}, nullptr);
    pull->setObjectName(QStringLiteral("elasticPull"));
    add(pull, QRect(24, 384, 360, 200));

    add(new PageSectionHeader(QStringLiteral("Glass bar"), 1), QRect(420, 16, 560, 50));
    const QColor tile(0xFF, 0xE0, 0xB2);
    auto* tileWindow = new TileWindowSurface(key, tile);
    // The scope is set on the tile window before the bar is created inside it, with the same key
    // and colour as the surface.
    TileWindowScope::provide(tileWindow, {key, tile});
    add(tileWindow, QRect(420, 70, 620, 80));
    ThreeZoneConfig glassBar;
    glassBar.left = {ZoneItem{.widget = new BarChipButton(QStringLiteral("Collapse all"), {})},
                     ZoneItem{.widget = new BarChipButton(QStringLiteral("Shuffled"), {}, true)}};
    glassBar.centre = {ZoneItem{.widget = new BarAddButton(QStringLiteral("Add")), .keep = true}};
    glassBar.right = {ZoneItem{.widget = new BarChipButton(QStringLiteral("Timer: 1:30"), {}, true)}};
    auto* bar = new ThreeZoneBar(std::move(glassBar), tileWindow);
    GlassBarScope::mark(bar);
    // The bar is a child of the tile window and is not placed by add(), so this box is in the tile
    // window's coordinates: 604 by 44 in 620 by 80 leaves 8 px at the sides and 18 px above and
    // below.
    bar->setGeometry(8, 18, 604, 44);

    // The footer spans the window's bottom edge, where the keyboard's top edge meets it.
    ThreeZoneConfig footerBar;
    footerBar.left = {ZoneItem{.widget = new BarChipButton(QStringLiteral("Aa"), QStringLiteral("Text"))}};
    footerBar.centre = {ZoneItem{.widget = new BarAddButton(QStringLiteral("Add")), .keep = true}};
    footerBar.right = {ZoneItem{.widget = new BarChipButton(QStringLiteral("Settings"), {})}};
    footer_ = new ThreeZoneBar(std::move(footerBar), this);
    footer_->setObjectName(QStringLiteral("liftedFooter"));
    new KeyboardLift(footer_);

    // A field in a scrolling card with a selection a finger made: its two handles on the selection's ends.
    add(new PageSectionHeader(QStringLiteral("Selection handles"), 1), QRect(420, 170, 400, 50));
    auto* field = new QTextEdit;
    field->setObjectName(QStringLiteral("handlesField"));
    field->setFrameShape(QFrame::NoFrame);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The field has no parent at this point, so the window is passed along with it.
    styleEditor(field, window);
    field->setPlainText(
        QStringLiteral("Pack the tent and the stove.\nBuy matches on the way.\nLeave at seven."));
    auto* content = new QWidget;
    // The content is 600 px high in a card of 160 px, so the page does scroll and the handles can
    // be seen meeting the edge of the view.
    content->resize(400, 600);
    field->setParent(content);
    field->setGeometry(0, 20, 400, 120);
    auto* scroll = new ScrollView(ScrollAxis::Vertical);
    scroll->setObjectName(QStringLiteral("handlesPage"));
    scroll->setContent(content);
    add(new PageCard(palette, scroll), QRect(420, 224, 400, 160));
    QTextCursor selection = field->textCursor();
    // The first call moves both ends of the cursor to 9, the start of "tent"; the second keeps the
    // anchor there and moves the other end to 38, inside "matches". The selection crosses the
    // first line break, so its two handles sit on different lines. textCursor() returns a copy,
    // which takes effect when it is set back on the field.
    selection.setPosition(9);
    selection.setPosition(38, QTextCursor::KeepAnchor);
    field->setTextCursor(selection);
    handles_.watch(field);
    handles_.controls().show();
  }

 protected:
  void layoutChildren() override {
    // The base class runs first because it raises the placed views; the footer is raised after
    // them to stay on top. It is not in the placed list, since its box depends on the page's size.
    PlacedPage::layoutChildren();
    footer_->setGeometry(8, height() - 44, width() - 16, 44);
    footer_->show();
    footer_->raise();
  }

 private:
  ThreeZoneBar* footer_;
  FolderTabLink tabLink_;
  ClippedHandles handles_;
};

}  // namespace

void buildKitPieces(QWidget* window, AppThemeKey key) {
  Theme::provide(window, AppTheme::data(key));
  auto* page = new KitPiecesPage(key, window);
  page->setGeometry(window->rect());
  page->show();
}

void buildKitControls(QWidget* window, AppThemeKey key) {
  Theme::provide(window, AppTheme::data(key));
  auto* page = new KitControlsPage(key, window);
  page->setGeometry(window->rect());
  page->show();
}

void buildSurfaces(QWidget* window, AppThemeKey key, Observable<bool>* hidden) {
  Theme::provide(window, AppTheme::data(key));
  auto* page = new SurfacesPage(key, hidden, window);
  page->setGeometry(window->rect());
  page->show();
}

void build(QWidget* window, AppThemeKey key) {
  Theme::provide(window, AppTheme::data(key));
  auto* root = new Root(window, key);
  // Sets the first size by hand, as the root's event filter acts just on later resizes.
  root->setGeometry(window->rect());
  root->show();
}

void open(QWidget* window, Popup popup) {
  const QString name = popup == Popup::menu     ? QStringLiteral("menu")
                       : popup == Popup::dialog ? QStringLiteral("dialog")
                                                : QStringLiteral("sheet");
  // Searches the window's whole tree and calls the button's handler directly, without a mouse
  // event. If the button is not there or has no handler, nothing happens.
  if (auto* button = window->findChild<Button*>(name); button && button->onPressed) button->onPressed();
}

}  // namespace gallery
