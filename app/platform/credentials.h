#pragma once
// The protected credential store of the current user (Secret Service here,
// the Credential Manager on Windows, through QtKeychain) behind a small
// interface, and the entries of it that the application holds for the run.
// Secrets never reach a log: errors name the entry, never its text.
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "base/shared_task.h"

class CredentialError : public std::runtime_error {
 public:
  explicit CredentialError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class CredentialBackend {
 public:
  virtual ~CredentialBackend() = default;
  // The entry's text, none when there is no entry; CredentialError when the
  // store cannot be read.
  virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
  virtual QCoro::Task<> write(QString name, QString secret) = 0;
  // A missing entry is no error.
  virtual QCoro::Task<> remove(QString name) = 0;
};

// Entries under the service name "Marrowleaf" of the platform's store.
class KeychainBackend : public CredentialBackend {
 public:
  QCoro::Task<std::optional<QString>> read(QString name) override;
  QCoro::Task<> write(QString name, QString secret) override;
  QCoro::Task<> remove(QString name) override;
};

// The entries read once at start-up and kept in memory, so that reads are
// synchronous; writes and removals go to the backend one after the other.
class Credentials {
 public:
  // Reads the named entries; an entry that cannot be read stays unreadable
  // for the run. Awaited at start-up after KV::init.
  static QCoro::Task<> init(std::unique_ptr<CredentialBackend> backend, QStringList names);
  // Whether the entry was read at start-up (with or without a value).
  static bool readable(const QString& name);
  static std::optional<QString> get(const QString& name);
  // Keeps the value and queues its write; onStored runs once the backend
  // has stored it (never when the write fails).
  static void set(const QString& name, const QString& secret, std::function<void()> onStored = {});
  static void remove(const QString& name);
  // Completes when every queued write and removal has run.
  static QCoro::Task<> flush();

  static void resetForTests();

 private:
  static void _enqueue(std::function<QCoro::Task<>(CredentialBackend&)> step, QString name);

  static std::unique_ptr<CredentialBackend> _backend;
  static QHash<QString, std::optional<QString>> _entries;  // readable entries only
  static SharedTask<> _chain;
};
