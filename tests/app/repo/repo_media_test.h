#pragma once
// Fixture of the media pipeline's tests: a started repository over the real
// core with the repository's own media pipeline, documents of every kind
// that name media files, and helpers for the local media store.
#include "platform/media_store_io.h"
#include "repo_ops_test.h"

class RepoMediaTest : public RepoOpsTest {
 protected:
  void SetUp() override {
    RepoOpsTest::SetUp();
    MediaStore::reset();
    Repo::_mediaPipeline = std::make_shared<RepoMediaPipeline>();
  }
  void TearDown() override { MediaStore::reset(); }

  // Runs the task to its end, moving the manual clock by nothing on every
  // turn so that work giving way to the event loop goes on.
  template <typename T>
  std::shared_ptr<TaskOutcome<T>> drive(QCoro::Task<T> task) {
    return settleGivingWay(std::move(task));
  }
  void run(QCoro::Task<> task) {
    const auto outcome = drive(std::move(task));
    ASSERT_TRUE(outcome->done);
    ASSERT_FALSE(outcome->failed()) << failureText(outcome->error);
  }
  // Lets work that nobody awaits run to its end.
  void pump(int turns = 50) {
    for (int turn = 0; turn < turns; ++turn) giveWayTurn(clock);
  }

  static void storeMedia(const QString& id, const QByteArray& bytes) {
    ASSERT_TRUE(settle(MediaStore::put(id, bytes))->succeeded());
  }
  static bool hasLocal(const QString& id) { return *watch(MediaStore::contains(id))->value; }
  static QStringList files(const QString& doc) { return Repo::_docMediaRefs(doc).files().values(); }

  // A note with one image and one recording that has a media id of its own.
  static QString noteWithMedia(const QString& image, const QString& recording, const QString& media) {
    const QString note = makeDoc("note", "Trip");
    qen::noteSetProp(note, "images", QStringLiteral(R"([{"id":"%1"}])").arg(image), repo::nowMs());
    qen::noteSetRecordings(
        note, QStringLiteral(R"([{"id":"%1","media":"%2","title":"Talk"}])").arg(recording, media),
        repo::nowMs());
    return note;
  }
};
