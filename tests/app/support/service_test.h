#pragma once
// Base fixture of tests that use the static services: each test gets its own
// empty application-support and cache directories (through the XDG
// variables), a manual clock, and services reset before and after it.
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include "platform/clock.h"
#include "qt_printers.h"

// Points the XDG data, cache and config directories at a fresh temporary
// folder for its lifetime and restores the previous values afterwards.
class TempAppDirs {
 public:
  TempAppDirs();
  ~TempAppDirs();
  TempAppDirs(const TempAppDirs&) = delete;
  TempAppDirs& operator=(const TempAppDirs&) = delete;

  QString root() const { return root_.path(); }

 private:
  QTemporaryDir root_;
  QByteArray saved_[3];
  bool wasSet_[3] = {};
};

class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest();
  ~ServiceTest() override;

  // Resets every static service of the application code to its initial state.
  static void resetServices();

  TempAppDirs dirs;
  ManualClock clock;
};
