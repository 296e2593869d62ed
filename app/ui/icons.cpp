#include "ui/icons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

namespace icons {

QString family() {
  static const QString shipped = [] {
    const QString file =
        QDir(QCoreApplication::applicationDirPath())
            .filePath(QStringLiteral("data/assets/fonts/MaterialIconsOutlined-Regular.woff"));
    const int id = QFontDatabase::addApplicationFont(file);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QStringLiteral("Material Icons Outlined") : families.front();
  }();
  return shipped;
}

QFont font(double pixels) {
  QFont f(family());
  f.setPixelSize(std::max(1, qRound(pixels)));
  return f;
}

}  // namespace icons
