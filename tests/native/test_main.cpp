// The main of the native tests. It applies the environment's locale, as the
// application does through Qt, so that a run under a comma-decimal locale
// shows any reading or writing of numbers that depends on it.
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
