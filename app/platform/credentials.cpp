/*
 * Serves secrets from an in-memory table that init fills, while writes and removals join a chain
 * of tasks that reach the keychain one after the other. set and remove change the table before the
 * backend is asked, so get sees the new state at once. The first store failure fills a slot that
 * queued steps check: they then skip the backend and only report the loss. init has to run first,
 * since without a backend nothing is queued.
 */
#include "platform/credentials.h"

#include "platform/credentials_notice.h"

#include <qt6keychain/keychain.h>
#include <QCoro/QCoroSignal>
#include <QtCore/QDebug>

#include "base/service_resets.h"

namespace {

const QString kService = QStringLiteral("Marrowleaf");

// Empty while the store works; once filled, it keeps queued steps from the backend until init or
// resetForTests clears it.
std::optional<QString>& failureSlot() {
  static std::optional<QString> reason;
  return reason;
}

void fail(const QString& reason) {
  if (failureSlot()) return;
  failureSlot() = reason;
  qWarning().noquote() << "Credentials: the credential store failed; not asked again in this run:" << reason;
}

// An entry that stays in memory only; a value set is reported once.
void lose(const QString& name, bool value) {
  qWarning().noquote() << "Credentials: not kept:" << name;
  Observable<std::optional<QString>>& notKept = credentials_notice::notKept();
  // Both callers come here with the slot filled, so the notice gets a reason; a removal passes
  // false and raises none.
  if (value && !notKept.value()) notKept.set(failureSlot());
}

// Runs one backend call unless the store has failed; its failure is the store's.
QCoro::Task<> unlessFailed(std::function<QCoro::Task<>()> call, QString name, bool value) {
  if (failureSlot()) co_return lose(name, value);
  try {
    co_await call();
  } catch (const std::exception& error) {
    // fail has to run before lose, which copies the reason from the slot into the notice.
    fail(QString::fromUtf8(error.what()));
    lose(name, value);
  }
}

// Starts the job and waits for its finished signal; jobs start from the
// event loop, so the signal cannot come before the wait begins.
QCoro::Task<> run(QKeychain::Job& job) {
  // The jobs are locals of the calling coroutines, which still read the error and the text after
  // the wait, so QtKeychain must not delete them.
  job.setAutoDelete(false);
  job.start();
  co_await qCoro(&job, &QKeychain::Job::finished);
}

QString describe(const QString& what, const QString& name, const QKeychain::Job& job) {
  return what + u' ' + name + QStringLiteral(": ") + job.errorString();
}

// The parameters are taken by value because the coroutine outlives the call that queued it. What
// the step throws ends here as a warning, so the next link of the chain still runs.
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
  // A missing entry is a normal result: init records it as readable without a value.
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
  failureSlot().reset();
  // With names a, b, c and a failure at b, only a becomes readable, and the filled slot keeps
  // later writes in memory.
  for (const QString& name : names) {
    try {
      _entries.insert(name, co_await _backend->read(name));
    } catch (const std::exception& error) {
      // The rest stay unreadable: each read of a locked store would ask again.
      fail(QString::fromUtf8(error.what()));
      co_return;
    }
  }
}

bool Credentials::readable(const QString& name) { return _entries.contains(name); }

// An entry without a value and an unknown name both give none; readable tells them apart.
std::optional<QString> Credentials::get(const QString& name) { return _entries.value(name); }

void Credentials::set(const QString& name, const QString& secret, std::function<void()> onStored) {
  // This also makes an entry readable that init could not read.
  _entries.insert(name, secret);
  _enqueue(
      [name, secret, onStored = std::move(onStored)](CredentialBackend& backend) -> QCoro::Task<> {
        return unlessFailed(
            [&backend, name, secret, onStored]() -> QCoro::Task<> {
              co_await backend.write(name, secret);
              if (onStored) onStored();
            },
            name, true);
      },
      name);
}

void Credentials::remove(const QString& name) {
  // An unreadable entry stays so, since inserting none would make it look read and empty; its
  // removal is queued all the same.
  if (_entries.contains(name)) _entries.insert(name, std::nullopt);
  _enqueue(
      [name](CredentialBackend& backend) {
        return unlessFailed([&backend, name] { return backend.remove(name); }, name, false);
      },
      name);
}

QCoro::Task<> Credentials::flush() {
  // A copy, because a step queued during the wait replaces _chain; such later steps are not waited
  // for.
  const SharedTask<> chain = _chain;
  co_await chain;
}

void Credentials::_enqueue(std::function<QCoro::Task<>(CredentialBackend&)> step, QString name) {
  if (!_backend) {
    qWarning().noquote() << "Credentials: no credential store; not kept:" << name;
    return;
  }
  // The new link holds the old chain and awaits it first, so a set followed by a remove reaches
  // the store in that order.
  _chain = SharedTask<>(runAfter(_chain, std::move(step), _backend.get(), std::move(name)));
}

void Credentials::resetForTests() {
  _backend.reset();
  _entries.clear();
  _chain = SharedTask<>();
  failureSlot().reset();
  credentials_notice::notKept().set(std::nullopt);
}

namespace credentials_notice {

Observable<std::optional<QString>>& notKept() {
  static Observable<std::optional<QString>> reason;
  return reason;
}

}  // namespace credentials_notice

namespace {
[[maybe_unused]] const bool joinedCredentialsResets =
    ServiceResets::join("Credentials", &Credentials::resetForTests);
}  // namespace
