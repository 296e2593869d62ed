#include "gallery.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>

#include "ui/controls.h"
#include "ui/glass_pane.h"
#include "ui/navigator.h"
#include "ui/popups.h"
#include "ui/scroll_view.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "ui/toast.h"
#include "ui/top_bar.h"
#include "ui/view.h"

namespace gallery {
namespace {

using namespace ui;

// A list of rows with alternating tints: the content under the glass bar.
class RowList : public QWidget {
 public:
  explicit RowList(int rows) : rows_(rows) { resize(400, rows * 48); }
  QSize sizeHint() const override { return {400, rows_ * 48}; }

 protected:
  void paintEvent(QPaintEvent* e) override {
    const Theme& theme = Theme::of(this);
    QPainter p(this);
    const int first = std::max(0, e->rect().top() / 48);
    const int last = std::min(rows_ - 1, e->rect().bottom() / 48);
    p.setFont(theme.text.bodyMedium.font());
    for (int i = first; i <= last; ++i) {
      const QRect row(0, i * 48, width(), 48);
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
    bar_ = new TopBar(QStringLiteral("Gallery"), this);
    bar_->setLeading(TopBar::Leading::drawer);
    bar_->addAction(new Button(Button::Variant::Icon, {}, QStringLiteral("⋮")));
    auto add = [this](QWidget* w, const QString& name = {}) {
      w->setParent(this);
      w->setObjectName(name);
      column_.push_back(w);
      return w;
    };
    auto* open = new Button(Button::Variant::Filled, QStringLiteral("Open page"), QStringLiteral("→"));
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

    list_ = new ScrollView(ScrollAxis::Vertical, this);
    list_->setPhysics(std::make_shared<BouncingScrollPhysics>());
    list_->setContent(new RowList(200));
    glass_ = new GlassPane(this);
    glass_->setBackdropRoot(this);
  }

  static QWidget* makeDetail() {
    auto* page = new View;
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, Theme::neutralLight()->colors.primaryContainer);
    page->setPalette(pal);
    auto* back = new Button(Button::Variant::Text, QStringLiteral("Back"), QStringLiteral("←"), page);
    back->setGeometry(16, 16, back->sizeHint().width(), 40);
    back->onPressed = [page] { Navigator::maybeOf(page)->maybePop(); };
    return page;
  }

 protected:
  void layoutChildren() override {
    bar_->setGeometry(0, 0, width() / 2, bar_->sizeHint().height());
    const int top = bar_->height() + 16;
    int x = 24, y = top;
    const int columnWidth = 280;
    for (QWidget* w : column_) {
      QSize s = w->sizeHint();
      if (dynamic_cast<ProgressIndicator*>(w) || dynamic_cast<Slider*>(w) || dynamic_cast<TextField*>(w))
        s.setWidth(columnWidth - 16);
      if (y + s.height() > height() - 16) {
        y = top;
        x += columnWidth;
      }
      w->setGeometry(x, y, s.width(), std::max(s.height(), 8));
      y += std::max(s.height(), 8) + 12;
    }
    const int listLeft = x + columnWidth;
    list_->setGeometry(listLeft, 0, std::max(0, width() - listLeft), height());
    glass_->setGeometry(listLeft + 16, 12, std::max(0, width() - listLeft - 32), 56);
    glass_->raise();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    AppTheme::paintBackground(key_, p, size());
  }

 private:
  AppThemeKey key_;
  TopBar* bar_;
  std::vector<QWidget*> column_;
  ScrollView* list_;
  GlassPane* glass_;
};

// Fills the window and holds the toast messenger around the navigator.
class Root : public View {
 public:
  Root(QWidget* window, AppThemeKey key)
      : View(window), messenger_(new ToastMessenger(this)), navigator_(new Navigator) {
    window->installEventFilter(this);
    messenger_->setChild(navigator_);
    navigator_->push(std::make_unique<PageRoute>([key] { return new HomePage(key); }));
    Toast saved;
    saved.content = ToastContent::plain(QStringLiteral("Moved to the archive"));
    saved.action = ToastAction{QStringLiteral("Undo"), {}};
    messenger_->showToast(saved);
  }

 protected:
  void layoutChildren() override { messenger_->setGeometry(rect()); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return View::eventFilter(watched, event);
  }

 private:
  ToastMessenger* messenger_;
  Navigator* navigator_;
};

}  // namespace

void build(QWidget* window, AppThemeKey key) {
  Theme::provide(window, AppTheme::data(key));
  auto* root = new Root(window, key);
  root->setGeometry(window->rect());
  root->show();
}

void open(QWidget* window, Popup popup) {
  const QString name = popup == Popup::menu     ? QStringLiteral("menu")
                       : popup == Popup::dialog ? QStringLiteral("dialog")
                                                : QStringLiteral("sheet");
  if (auto* button = window->findChild<Button*>(name); button && button->onPressed) button->onPressed();
}

}  // namespace gallery
