// Recovering an interrupted recording at start-up: without a draft nothing
// happens; a draft this build cannot recover is kept for the next start and
// the reason logged once.
#include "audio/recording_center.h"

#include "platform/kv_io.h"
#include "service_test.h"

namespace {

class RecordingCenterTest : public ServiceTest {
 protected:
  RecordingCenterTest() {
    EXPECT_TRUE(settle(KV::init())->succeeded());
    RecordingCenter::log = [this](const QString& entry) { entries << entry; };
  }
  ~RecordingCenterTest() override {
    RecordingCenter::log = [](const QString& entry) { qWarning().noquote() << entry; };
  }
  QStringList entries;
};

TEST_F(RecordingCenterTest, NoDraftLogsNothingAndADraftIsKeptForNextTime) {
  EXPECT_TRUE(settle(RecordingCenter::recoverDraft())->succeeded());
  EXPECT_TRUE(entries.isEmpty());

  const QString manifest = QStringLiteral(R"({"doc":"n1","id":"r7","parts":["a.m4a"]})");
  KV::set(QString::fromLatin1(RecordingCenter::kDraftKey), manifest);
  EXPECT_TRUE(settle(RecordingCenter::recoverDraft())->succeeded()) << "never fails to the caller";
  ASSERT_EQ(entries.size(), 1);
  EXPECT_TRUE(
      entries[0].startsWith(QStringLiteral("recording draft recovery failed (kept for next time): ")));
  EXPECT_EQ(KV::get(QString::fromLatin1(RecordingCenter::kDraftKey)), manifest);
}

}  // namespace
