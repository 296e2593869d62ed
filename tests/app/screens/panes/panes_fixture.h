#pragma once
// The fixture of the pane tests: the real repository and core on a
// temporary store, the manual clock, a split shell in an offscreen window
// whose panes start at a small home page, and helpers that make documents
// and run the event loop and the frames.
#include <gtest/gtest.h>

#include <QtWidgets/QWidget>
#include <memory>

#include "bridge/native_lib.h"
#include "built_paths.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "platform/resume_state.h"
#include "repo/repo.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/open_doc.h"
#include "screens/panes/split_shell.h"
#include "service_test.h"
#include "ui/navigator.h"
#include "ui/route.h"
#include "ui/test_kit/ui_test_kit.h"

// The bottom page of each pane in these tests.
class TestHome : public ui::View {
 public:
  TestHome() { setObjectName(QStringLiteral("home")); }
};

// A registered document screen that records what it was made from.
class TestDocScreen : public ui::View {
 public:
  explicit TestDocScreen(const DocScreenArgs& args) : args(args) { setObjectName(QStringLiteral("doc")); }
  DocScreenArgs args;
};

// A document screen that is only its header.
class HeaderScreen : public ui::View {
 public:
  explicit HeaderScreen(DocHeaderConfig config) : header(new DocHeaderBar(std::move(config), this)) {}
  DocHeaderBar* header;

 protected:
  void layoutChildren() override { header->setGeometry(0, 0, width(), 44); }
};

class PanesTest : public ServiceTest {
 protected:
  PanesTest() {
    qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_REAL_DIR));
    EXPECT_TRUE(watch(KV::init())->succeeded());
    MediaStore::reset();
    open_doc::resetScreensForTests();
    SplitShell::setHomeFactory([](AppThemeKey) { return new TestHome; });
  }
  ~PanesTest() override {
    window.reset();
    SplitShell::setHomeFactory({});
    open_doc::resetScreensForTests();
    qunsetenv(NativeLib::kLibraryDirVariable);
  }

  void startRepo() { ASSERT_TRUE(settle(Repo::init())->succeeded()); }
  void makeShell(QSize size = {1280, 800}, AppThemeKey key = AppThemeKey::standardLight) {
    shell = new SplitShell(key);
    window = std::make_unique<ui::test_kit::TestWindow>(size, shell);
    run();
  }
  // Lets coroutines, the document writer and frames run.
  void run(int turns = 20) {
    for (int i = 0; i < turns; ++i) {
      settleTurn();
      env.settle();
    }
  }
  QString makeDoc(const QString& kind, const QString& title = {}) {
    const QString id = repo::newId();
    EXPECT_TRUE(settle(Repo::createDoc(id, kind))->succeeded());
    if (!title.isEmpty()) {
      EXPECT_TRUE(settle(Repo::setDocTitle(id, title))->succeeded());
    }
    return id;
  }
  bool exists(const QString& id) {
    auto outcome = settle(Repo::docExists(id));
    return outcome->value.value_or(false);
  }
  // The page on top of a pane's navigator.
  QWidget* topPage(int pane) const {
    SplitPane* shown = shell->pane(pane);
    ui::Navigator* navigator = shown ? shown->navigator() : nullptr;
    return navigator && navigator->top() ? navigator->top()->page() : nullptr;
  }
  QWidget* home(int pane) const {
    SplitPane* shown = shell->pane(pane);
    ui::Navigator* navigator = shown ? shown->navigator() : nullptr;
    return navigator ? navigator->routes().front()->page() : nullptr;
  }
  template <typename T>
  T* find(int pane) const {
    QWidget* page = topPage(pane);
    if (!page) return nullptr;
    if (auto* self = dynamic_cast<T*>(page)) return self;
    for (QWidget* w : page->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<T*>(w)) return found;
    return nullptr;
  }
  QPointF centre(QWidget* widget) const {
    return QPointF(widget->mapTo(window->widget(), widget->rect().center()));
  }
  // The middle of what shows of a widget that its parent clips (the header's title).
  QPointF visibleCentre(QWidget* widget) const {
    return QPointF(widget->mapTo(window->widget(), widget->visibleRegion().boundingRect().center()));
  }

  ui::test_kit::UiEnvironment env;
  SplitShell* shell = nullptr;
  std::unique_ptr<ui::test_kit::TestWindow> window;
};
