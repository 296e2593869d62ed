#pragma once
// The fixture of the home screen tests: the real repository and core on a
// temporary store, a split shell at 1280 × 800 on the offscreen platform
// whose panes start at the real home screen, the folder screen registered,
// and helpers that drive the window through its pointer and keys.
#include <gtest/gtest.h>

#include <QtWidgets/QWidget>
#include <memory>

#include "bridge/native_lib.h"
#include "built_paths.h"
#include "kit/glass.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "platform/storage_io.h"
#include "repo/repo.h"
#include "screens/home/folder_screen.h"
#include "screens/home/home_screen.h"
#include "screens/panes/open_doc.h"
#include "screens/panes/split_shell.h"
#include "service_test.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "ui/popups.h"
#include "ui/pressable.h"
#include "ui/route.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/toast.h"

class HomeTest : public ServiceTest {
 protected:
  HomeTest() {
    qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_REAL_DIR));
    EXPECT_TRUE(watch(KV::init())->succeeded());
    MediaStore::reset();
    open_doc::resetScreensForTests();
    folder_screen::registerScreen();
    SplitShell::setHomeFactory([](AppThemeKey key) { return new HomeScreen(key); });
  }
  ~HomeTest() override {
    window.reset();
    SplitShell::setHomeFactory({});
    open_doc::resetScreensForTests();
    qunsetenv(NativeLib::kLibraryDirVariable);
  }

  void startRepo() { ASSERT_TRUE(settle(Repo::init())->succeeded()); }
  void makeShell(AppThemeKey theme = AppThemeKey::standardLight) {
    shell = new SplitShell(theme);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(1280, 800), shell);
    shell->pane(0)->messenger()->onClosed = [this](const ui::Toast& toast, ui::ToastClosedReason) {
      if (toast.content.text) closedToasts.append(*toast.content.text);
    };
    run();
    // Past the debounce of the repository's changes and its idle reload.
    env.pump(400);
    run();
  }
  void run(int turns = 20) {
    for (int i = 0; i < turns; ++i) {
      settleTurn();
      env.settle();
    }
  }
  // Time passes frame by frame, with the event loop and the writer between frames.
  void pump(qint64 ms) {
    for (qint64 t = 0; t < ms; t += 16) {
      env.pump(16);
      settleTurn();
    }
    run();
  }
  // The filled button of a dialog open over the window (the confirmation of a delete), or none.
  ui::Button* dialogFilledButton() const {
    ui::Button* found = nullptr;
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* b = dynamic_cast<ui::Button*>(w); b && b->isVisible() &&
                                                  dynamic_cast<ui::PopupCard*>(b->parentWidget()) &&
                                                  b->variant() == ui::Button::Variant::Filled)
        found = b;
    return found;
  }
  QString makeDoc(const QString& kind, const QString& title = {}) {
    const QString id = repo::newId();
    EXPECT_TRUE(settle(Repo::createDoc(id, kind))->succeeded());
    if (!title.isEmpty()) {
      EXPECT_TRUE(settle(Repo::setDocTitle(id, title))->succeeded());
    }
    return id;
  }
  template <typename T>
  T value(QCoro::Task<T>&& task) {
    auto outcome = settle(std::move(task));
    EXPECT_TRUE(outcome->succeeded());
    return outcome->value.value_or(T{});
  }
  HomeScreen* home(int pane = 0) const {
    SplitPane* shown = shell->pane(pane);
    ui::Navigator* navigator = shown ? shown->navigator() : nullptr;
    QWidget* page = navigator ? navigator->routes().front()->page() : nullptr;
    if (auto* self = dynamic_cast<HomeScreen*>(page)) return self;
    return findOn<HomeScreen>(page);
  }
  QWidget* topPage(int pane = 0) const {
    SplitPane* shown = shell->pane(pane);
    ui::Navigator* navigator = shown ? shown->navigator() : nullptr;
    return navigator && navigator->top() ? navigator->top()->page() : nullptr;
  }
  template <typename T>
  T* find() const {
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<T*>(w); found && w->isVisible()) return found;
    return nullptr;
  }
  template <typename T>
  T* findOn(QWidget* root) const {
    if (!root) return nullptr;
    if (auto* self = dynamic_cast<T*>(root)) return self;
    for (QWidget* w : root->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<T*>(w)) return found;
    return nullptr;
  }
  QPointF centre(const QWidget* widget) const {
    return QPointF(widget->mapTo(window->widget(), widget->rect().center()));
  }
  void click(const QWidget* widget) {
    ASSERT_TRUE(widget);
    window->click(centre(widget));
    run();
  }
  // A held press released in place: selects a tile on the home and folder grids.
  void hold(const QWidget* widget) {
    auto mouse = window->mouse();
    mouse.down(centre(widget));
    pump(600);
    mouse.up();
    pump(300);
  }
  QString toast(int pane = 0) const {
    const ui::Toast* shown = shell->pane(pane)->messenger()->current();
    return shown && shown->content.text ? *shown->content.text : QString();
  }
  // The visible pressable with that accessible name or tooltip (a menu row, a dialog button, a bar
  // action); the newest wins, so a dialog's button goes before the header's of the same name.
  ui::Pressable* pressable(const QString& name) const {
    return ui::test_kit::lastNamed<ui::Pressable>(window->widget(), name);
  }
  void press(const QString& name) {
    ui::Pressable* p = pressable(name);
    ASSERT_TRUE(p) << name.toStdString();
    click(p);
  }
  // Whether the pane showed the text: on screen now, or closed since.
  bool toasted(const QString& text) const { return toast() == text || closedToasts.contains(text); }
  void reloadHome() {
    home()->reload();
    run();
  }

  QStringList closedToasts;
  ui::test_kit::UiEnvironment env;
  SplitShell* shell = nullptr;
  std::unique_ptr<ui::test_kit::TestWindow> window;
};
