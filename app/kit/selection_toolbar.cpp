/*
 * Builds the context menus of text editors and reports the selection of a read-only label. Both
 * menu builders recolour the editor's standard menu, one by the theme, the other by a surface
 * mixed from the page, the ink and the primary colour; the latter also gets a filter that holds it
 * invisible for a while. setContextMenuBuilder ties a builder to an editor and shows what it
 * returns. The label's selection is read after its input events and compared with the last one
 * stored.
 */
#include "kit/selection_toolbar.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include "kit/glass.h"
#include "theme/app_theme.h"
#include "ui/curves.h"

namespace selection_toolbar {
namespace {

// A widget of none of the three kinds, or null, gets an empty menu instead of a null pointer, so
// the callers can colour it all the same.
QMenu* defaultMenu(QWidget* editor) {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) return line->createStandardContextMenu();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) return plain->createStandardContextMenu();
  if (auto* rich = qobject_cast<QTextEdit*>(editor)) return rich->createStandardContextMenu();
  return new QMenu;
}

void paintMenu(QMenu* menu, const QColor& surface, const QColor& onSurface, const QColor& primary) {
  QPalette palette = menu->palette();
  palette.setColor(QPalette::Window, surface);
  palette.setColor(QPalette::Base, surface);
  palette.setColor(QPalette::WindowText, onSurface);
  palette.setColor(QPalette::Text, onSurface);
  palette.setColor(QPalette::ButtonText, onSurface);
  palette.setColor(QPalette::Highlight, ui::atOpacity(primary, 0.24));
  palette.setColor(QPalette::HighlightedText, onSurface);
  // setColor without a group writes the active, inactive and disabled groups alike, so the
  // disabled colours must come after the plain ones or they would be overwritten.
  palette.setColor(QPalette::Disabled, QPalette::WindowText, ui::atOpacity(onSurface, 0.38));
  palette.setColor(QPalette::Disabled, QPalette::Text, ui::atOpacity(onSurface, 0.38));
  menu->setPalette(palette);
}

// Keeps a menu invisible and closed to pointers until its delay has passed, then fades it in.
class LateFadeIn : public QObject {
 public:
  explicit LateFadeIn(QMenu* menu) : QObject(menu), menu_(menu) {
    menu->setWindowOpacity(0);
    menu->installEventFilter(this);
    delay_.setCallback([this] {
      // Set as the fade starts, not when it ends: clicks count from 160 ms on, while full opacity
      // comes at 160 + 140 = 300 ms.
      visible_ = true;
      fade_.animateTo(1, kFadeMs, ui::curves::easeOut);
    });
    tick_ = fade_.listen([this] { menu_->setWindowOpacity(fade_.value()); });
    delay_.start(kFadeDelayMs);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        // Returning true keeps the event from the menu; key events pass even while it is
        // invisible.
        return !visible_;
      default:
        return false;
    }
  }

 private:
  QMenu* menu_;
  bool visible_ = false;
  ui::AnimationController fade_{kFadeMs};
  Subscription tick_;
  Timer delay_;  // ends with the menu
};

}  // namespace

QMenu* systemTextMenu(const QWidget* context, QWidget* editor) {
  QMenu* menu = defaultMenu(editor);
  paintThemedMenu(menu, context);
  return menu;
}

void paintThemedMenu(QMenu* menu, const QWidget* context) {
  const ui::ColorRoles& c = ui::Theme::of(context).colors;
  paintMenu(menu, c.surfaceContainer.isValid() ? c.surfaceContainer : c.surface, c.onSurface, c.primary);
}

ContrastChrome contrastChrome(const QWidget* context, const QColor& ink) {
  const QColor base = ui::lerpColor(glass::pageColorOf(context), ink, 0.12);
  const QColor surface = ui::alphaBlend(ui::atOpacity(ui::Theme::of(context).colors.primary, 0.20), base);
  const ui::Brightness brightness =
      app_theme::luminance(ink) > 0.4 ? ui::Brightness::dark : ui::Brightness::light;
  return {brightness, surface, ink};
}

QMenu* contrastSelectionToolbar(const QWidget* context, QWidget* editor, const QColor& ink) {
  const ContrastChrome chrome = contrastChrome(context, ink);
  QMenu* menu = defaultMenu(editor);
  paintMenu(menu, chrome.surface, chrome.onSurface, ui::Theme::of(context).colors.primary);
  // Not stored, because the menu is its parent and deletes it. The delay counts from here, so the
  // menu should be shown right after it is built.
  new LateFadeIn(menu);
  return menu;
}

// The builder runs anew for each request and must return a fresh, non-null menu, since that menu
// is deleted when it closes.
void setContextMenuBuilder(QWidget* editor, std::function<QMenu*(QWidget* editor)> builder) {
  editor->setContextMenuPolicy(Qt::CustomContextMenu);
  // A builder set before (an editor's own) gives way to this one.
  QObject::disconnect(editor, &QWidget::customContextMenuRequested, editor, nullptr);
  // The editor is the context object too, which lets the disconnect above find this connection on
  // the next call.
  QObject::connect(editor, &QWidget::customContextMenuRequested, editor,
                   [editor, builder = std::move(builder)](const QPoint& at) {
                     QMenu* menu = builder(editor);
                     menu->setAttribute(Qt::WA_DeleteOnClose);
                     menu->popup(editor->mapToGlobal(at));
                   });
}

}  // namespace selection_toolbar

SystemSelectionArea::SystemSelectionArea(QLabel* child, QWidget* parent) : View(parent), child_(child) {
  child_->setParent(this);
  child_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  child_->setContextMenuPolicy(Qt::DefaultContextMenu);
  child_->installEventFilter(this);
}

QSize SystemSelectionArea::sizeHint() const { return child_->sizeHint(); }

void SystemSelectionArea::layoutChildren() { child_->setGeometry(rect()); }

bool SystemSelectionArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == child_) {
    switch (event->type()) {
      // The filter runs before the label handles the event, so a direct check would still read the
      // old selection; the queued call comes after it.
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyRelease:
      case QEvent::FocusOut:
        // The label tells nobody when its selection changes; look after each input that may change it.
        QMetaObject::invokeMethod(
            this,
            [guard = QPointer<SystemSelectionArea>(this)] {
              if (guard) guard->check();
            },
            Qt::QueuedConnection);
        break;
      default:
        break;
    }
  }
  return View::eventFilter(watched, event);
}

void SystemSelectionArea::check() {
  const QString text = child_->selectedText();
  std::optional<QString> now = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
  if (now == selected_) return;
  // Stored before the callback runs, so a check started from inside the callback compares with the
  // new text and does not report it twice.
  selected_ = std::move(now);
  if (onSelectionChanged) onSelectionChanged(selected_);
}
