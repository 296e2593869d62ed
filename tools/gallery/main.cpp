// Shows the gallery in a window, or with --png FILE renders it offscreen at
// 1280 x 800 (time stopped) and saves the picture; --dark picks the Glassy Sea
// theme instead of Milky Way.
#include <QApplication>
#include <QCommandLineParser>
#include <QWidget>

#include "gallery.h"
#include "ui/test_kit/ui_test_kit.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption(
      {QStringLiteral("png"), QStringLiteral("Render to this PNG file and quit."), QStringLiteral("file")});
  parser.addOption({QStringLiteral("dark"), QStringLiteral("Use the dark theme.")});
  parser.process(app);
  const AppThemeKey key =
      parser.isSet(QStringLiteral("dark")) ? AppThemeKey::lucid : AppThemeKey::playfulCorporate;
  if (parser.isSet(QStringLiteral("png"))) {
    ui::test_kit::UiEnvironment env;
    ui::test_kit::TestWindow window(QSize(1280, 800));
    gallery::build(window.widget(), key);
    env.settle(2000);
    return window.savePng(parser.value(QStringLiteral("png"))) ? 0 : 1;
  }
  QWidget window;
  window.resize(1280, 800);
  window.setWindowTitle(QStringLiteral("UI gallery"));
  gallery::build(&window, key);
  window.show();
  return app.exec();
}
