// The entry of the benchmarks that draw widgets: a QApplication on the
// offscreen platform (unless another is set), then every benchmark given.
#include <benchmark/benchmark.h>
#include <QtWidgets/QApplication>

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication::setOrganizationName(QStringLiteral("Marrowleaf"));
  QCoreApplication::setApplicationName(QStringLiteral("Marrowleaf"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
