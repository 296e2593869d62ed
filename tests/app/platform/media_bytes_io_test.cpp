/*
 * Stores bytes with mediaPutBytes and reads them back through the handle from mediaOpenBytes,
 * looking into the media folder itself where file names and left-over temporaries matter. A handle
 * carries the file's size, serves ranges whose end is exclusive, and fails its reads once closed.
 * MediaStore is reset before and after each test because its state is static and would otherwise
 * pass from one test to the next.
 */
#include "platform/media_bytes_io.h"

#include "base/app_dirs.h"
#include "platform/file_io.h"
#include "platform/media_store_io.h"
#include "service_test.h"
#include "task_outcome.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTask>
#include <QtCore/QDir>

namespace {

class MediaBytesTest : public ServiceTest {
 protected:
  MediaBytesTest() { MediaStore::reset(); }
  ~MediaBytesTest() override { MediaStore::reset(); }

  QString mediaDir() const { return QDir(app_dirs::supportDir()).filePath("qen_media"); }
  void put(const QString& key, const QByteArray& bytes) {
    const auto done = settle(media_bytes_io::mediaPutBytes(key, bytes));
    ASSERT_TRUE(done->succeeded());
  }
  // A missing file is not a failed task: it succeeds with nullopt, so callers check the returned
  // optional themselves.
  std::optional<MediaBytesHandle> open(const QString& key) {
    auto opened = watch(media_bytes_io::mediaOpenBytes(key));
    EXPECT_TRUE(opened->succeeded());
    return std::move(*opened->value);
  }
  QByteArray read(MediaBytesHandle& handle, int64_t start, int64_t end) {
    auto bytes = watch(handle.read(start, end));
    EXPECT_TRUE(bytes->succeeded());
    // A failed read has no value; the empty array lets the test go on after the EXPECT has noted
    // it.
    return bytes->value.value_or(QByteArray());
  }
};

// Bytes run 3, 10, 17 and so on, modulo 256. As 7 is odd, the sequence repeats only after 256
// bytes, so a range read from a slightly wrong offset does not match.
QByteArray pattern(int size) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i) bytes[i] = char(i * 7 + 3);
  return bytes;
}

TEST_F(MediaBytesTest, AStoredFileReadsBackWholeAndInRanges) {
  const QByteArray bytes = pattern(10000);
  put("Rec-1", bytes);
  auto handle = open("Rec-1");
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->size, 10000);
  EXPECT_EQ(read(*handle, 0, handle->size), bytes);
  QByteArray walked;
  // Reads 0-3000, 3000-6000, 6000-9000 and 9000-10000; the min keeps the last range within the
  // file.
  for (int64_t at = 0; at < handle->size; at += 3000) {
    walked += read(*handle, at, std::min<int64_t>(at + 3000, handle->size));
  }
  EXPECT_EQ(walked, bytes);
  EXPECT_EQ(read(*handle, 9990, 20000), bytes.right(10)) << "the file ends first";
  EXPECT_TRUE(watch(handle->close())->succeeded());
  EXPECT_TRUE(watch(handle->read(0, 10))->failed()) << "a closed handle reads nothing";
}

TEST_F(MediaBytesTest, TheFileIsNamedByItsFileSafeKeySoCaseMatters) {
  // Escaping the upper-case letter keeps the two keys apart even on a file system that ignores
  // case.
  put("A", "upper");
  put("a", "lower");
  EXPECT_EQ(file_io::readAll(QDir(mediaDir()).filePath("%41")).value_or(""), "upper");
  EXPECT_EQ(file_io::readAll(QDir(mediaDir()).filePath("a")).value_or(""), "lower");
}

TEST_F(MediaBytesTest, AMissingFileOpensAsNone) {
  EXPECT_FALSE(open("never-stored"));
  EXPECT_TRUE(QDir(mediaDir()).exists()) << "the folder is made on first use";
}

TEST_F(MediaBytesTest, APutReplacesTheWholeFileAndLeavesNoTemporary) {
  put("rec", pattern(5000));
  // Shorter than the first content, so writing over the old file in place would leave its tail
  // behind.
  put("rec", "short");
  auto handle = open("rec");
  ASSERT_TRUE(handle);
  EXPECT_EQ(read(*handle, 0, handle->size), "short");
  EXPECT_EQ(QDir(mediaDir()).entryList(QDir::Files), QStringList{"rec"});
}

TEST_F(MediaBytesTest, AFailedPutLeavesThePreviousFileWhole) {
  put("rec", "old content");
  // The next put writes "#w1-rec"; a directory in its place makes the write fail.
  ASSERT_TRUE(QDir(mediaDir()).mkdir("#w1-rec"));
  const auto failed = settle(media_bytes_io::mediaPutBytes("rec", "new content"));
  ASSERT_TRUE(failed->failed());
  EXPECT_THROW(std::rethrow_exception(failed->error), IoError);
  auto handle = open("rec");
  ASSERT_TRUE(handle);
  EXPECT_EQ(read(*handle, 0, handle->size), "old content");
  put("rec", "newer content");  // the counter moved on: the next temporary name is free
  handle = open("rec");
  EXPECT_EQ(read(*handle, 0, handle->size), "newer content");
}

}  // namespace
