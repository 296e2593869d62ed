// Renders the two word-mark images (1085 × 256, transparent) into the folder
// given: light letters for dark themes, dark letters for light ones.
//   make_wordmarks app/theme/assets/images
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

const char* const kFontFile = "/usr/share/fonts/opentype/inter/Inter-Bold.otf";

bool render(const QString& family, QColor ink, const QString& path) {
  QImage image(1085, 256, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QFont font(family);
  font.setPixelSize(190);
  font.setWeight(QFont::Bold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, -6);
  QPainterPath text;
  text.addText(0, 0, font, QStringLiteral("Marrowleaf"));
  const QRectF box = text.boundingRect();
  // Scaled to fill the width with a small margin, centred on the cap height.
  const double scale = (image.width() - 40) / box.width();
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(image.width() / 2.0, image.height() / 2.0);
  painter.scale(scale, scale);
  painter.translate(-box.center());
  painter.fillPath(text, ink);
  painter.end();
  return image.save(path);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_wordmarks FOLDER\n");
    return 2;
  }
  const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile));
  if (id < 0) {
    std::fprintf(stderr, "cannot load %s\n", kFontFile);
    return 1;
  }
  const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  const bool ok =
      render(family, QColor(0xF4, 0xF1, 0xEA), out.filePath(QStringLiteral("wordmark_dark.png"))) &&
      render(family, QColor(0x12, 0x13, 0x16), out.filePath(QStringLiteral("wordmark_light.png")));
  return ok ? 0 : 1;
}
