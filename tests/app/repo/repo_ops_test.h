#pragma once
// Fixture of the tests of the repository's operations: a started repository
// over the real core, with helpers that run an operation to its end.
#include <gtest/gtest.h>

#include "repo_test.h"

class RepoOpsTest : public RepoTest {
 protected:
  void SetUp() override { start(); }

  // The value of an operation, run to its end.
  template <typename T>
  static T get(QCoro::Task<T> task) {
    const auto outcome = settle(std::move(task));
    EXPECT_TRUE(outcome->succeeded()) << failureText(outcome->error);
    if (!outcome->value) throw std::runtime_error("the operation did not complete");
    return *outcome->value;
  }

  // A document made through the core alone, as another device would.
  static QString makeDoc(const QString& kind, const QString& title = {}) {
    const QString id = repo::newId();
    qen::createDoc(id, kind, repo::nowMs());
    if (!title.isEmpty()) qen::setDocTitle(id, title, repo::nowMs());
    return id;
  }

  static void list(const QString& folder, const QStringList& children) {
    for (const QString& child : children) qen::folderAddChild(folder, child, repo::nowMs());
  }
};
