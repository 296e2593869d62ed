#include "platform/credentials.h"

#include <qt6keychain/keychain.h>
#include <QCoro/QCoroSignal>
#include <QtCore/QDebug>

#include "base/service_resets.h"

namespace {

const QString kService = QStringLiteral("Marrowleaf");

// Starts the job and waits for its finished signal; jobs start from the
// event loop, so the signal cannot come before the wait begins.
QCoro::Task<> run(QKeychain::Job& job) {
  job.setAutoDelete(false);
  job.start();
  co_await qCoro(&job, &QKeychain::Job::finished);
}

QString describe(const QString& what, const QString& name, const QKeychain::Job& job) {
  return what + u' ' + name + QStringLiteral(": ") + job.errorString();
}

QCoro::Task<> runAfter(SharedTask<> previous, std::function<QCoro::Task<>(CredentialBackend&)> step,
                       CredentialBackend* backend, QString name) {
  co_await previous;
  try {
    co_await step(*backend);
  } catch (const std::exception& error) {
    qWarning().noquote() << "Credentials: cannot update" << name << "-" << error.what();
  }
}

}  // namespace

QCoro::Task<std::optional<QString>> KeychainBackend::read(QString name) {
  QKeychain::ReadPasswordJob job(kService);
  job.setKey(name);
  co_await run(job);
  if (job.error() == QKeychain::EntryNotFound) co_return std::nullopt;
  if (job.error() != QKeychain::NoError)
    throw CredentialError(describe(QStringLiteral("cannot read"), name, job));
  co_return job.textData();
}

QCoro::Task<> KeychainBackend::write(QString name, QString secret) {
  QKeychain::WritePasswordJob job(kService);
  job.setKey(name);
  job.setTextData(secret);
  co_await run(job);
  if (job.error() != QKeychain::NoError)
    throw CredentialError(describe(QStringLiteral("cannot write"), name, job));
}

QCoro::Task<> KeychainBackend::remove(QString name) {
  QKeychain::DeletePasswordJob job(kService);
  job.setKey(name);
  co_await run(job);
  if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
    throw CredentialError(describe(QStringLiteral("cannot remove"), name, job));
}

std::unique_ptr<CredentialBackend> Credentials::_backend;
QHash<QString, std::optional<QString>> Credentials::_entries;
SharedTask<> Credentials::_chain;

QCoro::Task<> Credentials::init(std::unique_ptr<CredentialBackend> backend, QStringList names) {
  _backend = std::move(backend);
  _entries.clear();
  for (const QString& name : names) {
    try {
      _entries.insert(name, co_await _backend->read(name));
    } catch (const std::exception& error) {
      qWarning().noquote() << "Credentials:" << error.what();
    }
  }
}

bool Credentials::readable(const QString& name) { return _entries.contains(name); }

std::optional<QString> Credentials::get(const QString& name) { return _entries.value(name); }

void Credentials::set(const QString& name, const QString& secret, std::function<void()> onStored) {
  _entries.insert(name, secret);
  _enqueue(
      [name, secret, onStored = std::move(onStored)](CredentialBackend& backend) -> QCoro::Task<> {
        co_await backend.write(name, secret);
        if (onStored) onStored();
      },
      name);
}

void Credentials::remove(const QString& name) {
  if (_entries.contains(name)) _entries.insert(name, std::nullopt);
  _enqueue([name](CredentialBackend& backend) { return backend.remove(name); }, name);
}

QCoro::Task<> Credentials::flush() {
  const SharedTask<> chain = _chain;
  co_await chain;
}

void Credentials::_enqueue(std::function<QCoro::Task<>(CredentialBackend&)> step, QString name) {
  if (!_backend) {
    qWarning().noquote() << "Credentials: no credential store; not kept:" << name;
    return;
  }
  _chain = SharedTask<>(runAfter(_chain, std::move(step), _backend.get(), std::move(name)));
}

void Credentials::resetForTests() {
  _backend.reset();
  _entries.clear();
  _chain = SharedTask<>();
}

namespace {
[[maybe_unused]] const bool joinedCredentialsResets =
    ServiceResets::join("Credentials", &Credentials::resetForTests);
}  // namespace
