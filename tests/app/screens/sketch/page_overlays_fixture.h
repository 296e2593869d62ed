#pragma once
// The fixture of the page layer tests: the real repository and core on a
// temporary store, a sketchpad with one page, and an offscreen window holding
// a page host (the page canvas is not part of this floor) with an "ink" view
// beneath the overlay that counts the pointers it is given.
#include <gtest/gtest.h>

#include <QtWidgets/QWidget>
#include <memory>

#include "bridge/native_lib.h"
#include "built_paths.h"
#include "kit/escape_stack.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "program_end.h"
#include "repo/repo.h"
#include "service_test.h"
#include "sketch_model/sketch_model.h"
#include "sketch_model/sketch_model_tools.h"
#include "ui/pointer_router.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/view.h"

// Stands for the ink layer under an overlay: counts the presses that reach it.
class InkStandIn : public ui::View {
 public:
  explicit InkStandIn(QWidget* parent) : ui::View(parent) {
    auto* detector = new ui::GestureDetector(this);
    detector->onPointer = [this](const ui::PointerEvent& e) {
      if (e.phase == ui::PointerPhase::Down) ++downs;
    };
  }
  int downs = 0;
};

class PageOverlayTest : public ServiceTest {
 protected:
  static constexpr double kW = 400;  // page width in pixels

  PageOverlayTest() {
    qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_REAL_DIR));
    EXPECT_TRUE(watch(KV::init())->succeeded());
    MediaStore::reset();
    EXPECT_TRUE(settle(Repo::init())->succeeded());
    doc = repo::newId();
    EXPECT_TRUE(settle(Repo::createDoc(doc, QStringLiteral("sketchpad")))->succeeded());
    EXPECT_TRUE(settle(Repo::sketchAddPage(doc))->succeeded());
    content = new QWidget;
    boundary = new EscapeBoundary(content, KeyboardInset::softKeyboard());
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(520, 640), boundary);
    ink = new InkStandIn(content);
    ink->setGeometry(0, 0, int(kW), 600);
    ink->show();
    run();
  }
  ~PageOverlayTest() override {
    window.reset();
    qunsetenv(NativeLib::kLibraryDirVariable);
  }

  // Stores the settings as the page's, as a sketchpad that opened it would have read them.
  void store(const PageSettings& s) {
    EXPECT_TRUE(settle(Repo::sketchSetPageSettings(doc, 0, s.toJson()))->succeeded());
    settings = PageSettings::fromJson(s.toJson());
  }
  std::optional<QString> stored() {
    auto outcome = settle(Repo::sketchPageSettings(doc, 0));
    return outcome->value.value_or(std::nullopt);
  }
  // Ends the repository as a restart would and starts it again on what the disk holds.
  void restartRepo() {
    endProgram();
    run();
    Repo::resetForTests();
    KV::resetForTests();
    EXPECT_TRUE(watch(KV::init())->succeeded());
    EXPECT_TRUE(settle(Repo::init())->succeeded());
  }
  // The same, and the page read back.
  PageSettings reopened() {
    restartRepo();
    return PageSettings::fromJson(stored());
  }
  void run(int turns = 10) {
    for (int i = 0; i < turns; ++i) {
      settleTurn();
      env.settle();
    }
  }
  // Points of the page in window coordinates (the page lies at the window's top left).
  static QPointF at(double x, double y) { return {x * kW, y * kW}; }

  ui::test_kit::UiEnvironment env;
  QString doc;
  PageSettings settings;
  SketchToolController tools;
  QWidget* content = nullptr;
  EscapeBoundary* boundary = nullptr;
  InkStandIn* ink = nullptr;
  std::unique_ptr<ui::test_kit::TestWindow> window;
};
