#pragma once
// An in-memory credential store for tests, shared with the test through a
// pointer to its entries, that can be told to fail.
#include <QtCore/QHash>
#include <memory>

#include "platform/credentials.h"

struct MemoryCredentialState {
  QHash<QString, QString> entries;
  bool failReads = false;
  bool failWrites = false;
  int writes = 0;
  // Every read, write and removal asked of the store, failed or not.
  int asks = 0;
};

class MemoryCredentialBackend : public CredentialBackend {
 public:
  explicit MemoryCredentialBackend(std::shared_ptr<MemoryCredentialState> state) : state_(std::move(state)) {}

  QCoro::Task<std::optional<QString>> read(QString name) override {
    ++state_->asks;
    if (state_->failReads) throw CredentialError(QStringLiteral("locked"));
    const auto it = state_->entries.constFind(name);
    if (it == state_->entries.cend()) co_return std::nullopt;
    co_return *it;
  }
  QCoro::Task<> write(QString name, QString secret) override {
    ++state_->asks;
    if (state_->failWrites) throw CredentialError(QStringLiteral("read-only"));
    ++state_->writes;
    state_->entries.insert(name, secret);
    co_return;
  }
  QCoro::Task<> remove(QString name) override {
    ++state_->asks;
    if (state_->failWrites) throw CredentialError(QStringLiteral("read-only"));
    state_->entries.remove(name);
    co_return;
  }

 private:
  std::shared_ptr<MemoryCredentialState> state_;
};
