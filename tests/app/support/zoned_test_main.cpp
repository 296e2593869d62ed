// Runs the tests inside a QCoreApplication with the device's zone fixed to
// Europe/Berlin, so that local-time results do not depend on the machine.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <ctime>

int main(int argc, char** argv) {
  qputenv("TZ", "Europe/Berlin");
  tzset();
  QCoreApplication::setOrganizationName(QStringLiteral("Marrowleaf"));
  QCoreApplication::setApplicationName(QStringLiteral("Marrowleaf"));
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
