/*
 * Drives NativeLib against a scripted library that records the calls it gets and answers with
 * bytes chosen by the test. The path under test runs from the directory variable through init,
 * which opens the library, compares content hashes, wires the bridge and runs init_app, to the qen
 * calls that encode arguments, dispatch them and decode the reply. Afterwards the script's exports
 * show the order of calls, the growth of the argument vector and the number of results freed. A
 * few tests point the variable elsewhere to exercise refusal, load errors and the search order.
 * NativeLib, the variable and the script's records are shared by the whole process, so the fixture
 * resets them before each test that uses it.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QLibrary>
#include <QtCore/QTemporaryDir>

#include "bridge/bridge_errors.h"
#include "bridge/native_lib.h"
#include "bridge/native_lib_api.h"
#include "bridge/qen.h"
#include "built_paths.h"
#include "qen_content_hash.h"
#include "qt_printers.h"
#include "task_outcome.h"

namespace {

QString libraryIn(const QString& dir) { return dir + "/" + NativeLib::libraryFileName(); }

// The scripted stand-in's records, read through its own exports.
struct Script {
  // The same file the bridge loads, hence the same image in memory; that is why its records
  // include the bridge's calls.
  QLibrary library{libraryIn(built_paths::of(QEN_SCRIPTED_DIR))};

  template <typename Fn>
  Fn get(const char* name) {
    // resolve() gives null for a missing symbol; throwing names the symbol instead of calling
    // through a null pointer.
    auto fn = reinterpret_cast<Fn>(library.resolve(name));
    if (!fn) throw std::runtime_error(std::string("scripted library lacks ") + name);
    return fn;
  }
  // Takes a whole reply: an action byte, then its payload. Action 0 carries a result, 1 an error,
  // 2 the end of the stream and 3 a fault's text, so 00 03000000 616263 is the result "abc".
  void reply(const QByteArray& bytes) {
    get<void (*)(const uint8_t*, int32_t)>("script_reply")(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                           int32_t(bytes.size()));
  }
  QString events() { return QString::fromUtf8(get<const char* (*)()>("script_events")()); }
  // Each entry is old size>new size, separated by spaces.
  QString resizes() { return QString::fromUtf8(get<const char* (*)()>("script_resizes")()).trimmed(); }
  int frees() { return get<int32_t (*)()>("script_frees")(); }
  int lastFunctionId() { return get<const int32_t* (*)()>("script_last_call")()[0]; }
  // The vector's full size including spare room, not the number of bytes written; lastArguments()
  // gives those.
  int lastVectorLength() { return get<const int32_t* (*)()>("script_last_call")()[1]; }
  QByteArray lastArguments() {
    int32_t length = 0;
    const uint8_t* bytes = get<const uint8_t* (*)(int32_t*)>("script_last_arguments")(&length);
    return QByteArray(reinterpret_cast<const char*>(bytes), length);
  }
  void forget() { get<void (*)()>("script_forget")(); }
};

class NativeLibTest : public ::testing::Test {
 protected:
  NativeLibTest() {
    saved_ = qgetenv(NativeLib::kLibraryDirVariable);
    // qgetenv returns an empty array for an unset variable as well as an empty one, so this flag
    // lets the destructor restore the right state.
    wasSet_ = qEnvironmentVariableIsSet(NativeLib::kLibraryDirVariable);
    NativeLib::resetForTests();
    useDirectory(built_paths::of(QEN_SCRIPTED_DIR));
    // Starts the records afresh, so the events a test reads begin with its own init.
    script.forget();
  }
  ~NativeLibTest() override {
    NativeLib::resetForTests();
    if (wasSet_)
      qputenv(NativeLib::kLibraryDirVariable, saved_);
    else
      qunsetenv(NativeLib::kLibraryDirVariable);
  }

  static void useDirectory(const QString& dir) { qputenv(NativeLib::kLibraryDirVariable, dir.toUtf8()); }
  static std::shared_ptr<TaskOutcome<void>> init() { return watch(NativeLib::instance().init()); }

  // An exception_ptr can only be read by rethrowing it. A success gives a marker text, so a failed
  // comparison shows plainly what happened.
  static QString messageOf(const std::shared_ptr<TaskOutcome<void>>& outcome) {
    if (!outcome->failed()) return "<no failure>";
    try {
      std::rethrow_exception(outcome->error);
    } catch (const std::exception& error) {
      return QString::fromUtf8(error.what());
    }
  }

  // False for a success as well as for another exception type, and true for types derived from
  // Error.
  template <typename Error>
  static bool failedWith(const std::shared_ptr<TaskOutcome<void>>& outcome) {
    if (!outcome->failed()) return false;
    try {
      std::rethrow_exception(outcome->error);
    } catch (const Error&) {
      return true;
    } catch (...) {
      return false;
    }
  }

  Script script;

 private:
  QByteArray saved_;
  bool wasSet_ = false;
};

TEST_F(NativeLibTest, OperationsBeforeInitFailWithoutCallingTheLibrary) {
  EXPECT_THROW(qen::docTitle("abc"), NativeStateError);
  EXPECT_THROW(qen::listDocIds(), NativeStateError);
  // The state check comes before any dispatch, so the library must not have seen either call.
  EXPECT_FALSE(script.events().contains("dispatch"));
}

TEST_F(NativeLibTest, InitWiresTheBridgeInOrderThenRunsInitApp) {
  auto outcome = init();
  ASSERT_TRUE(outcome->succeeded()) << messageOf(outcome).toStdString();
  EXPECT_TRUE(NativeLib::instance().initialised());
  // The shutdown hook is asked for once per process, by whichever init runs first.
  QString events = script.events();
  // The leading comma goes with the entry, so the remaining ones stay correctly joined. The number
  // after dispatch is the function id, 36 for init_app.
  events.remove(",shutdown_hook");
  EXPECT_EQ(events, "set_post_hook,init_host_api,dispatch 36");
  EXPECT_EQ(script.lastVectorLength(), 8);  // init_app: the 8-byte vector, no data
  EXPECT_EQ(script.lastArguments(), QByteArray());
}

TEST_F(NativeLibTest, SecondInitFailsAndKeepsTheFirstState) {
  ASSERT_TRUE(init()->succeeded());
  const auto second = init();
  EXPECT_TRUE(failedWith<NativeStateError>(second));
  EXPECT_TRUE(messageOf(second).contains("twice"));
  // The refused second init must leave the first one's wiring in place: a call still goes out and
  // decodes its reply.
  script.reply(QByteArray::fromHex("0003000000616263"));
  EXPECT_EQ(qen::docTitle("x"), "abc");
}

TEST_F(NativeLibTest, LibraryFromOtherCodeIsRefusedAndTheNextInitSearchesAgain) {
  useDirectory(built_paths::of(QEN_WRONG_HASH_DIR));
  const auto refused = init();
  EXPECT_TRUE(failedWith<NativeStateError>(refused));
  const QString message = messageOf(refused);
  EXPECT_TRUE(message.contains(QString::number(qen::kContentHash))) << message.toStdString();
  // This library reports the expected hash plus one. The sum is done unsigned because signed
  // overflow is undefined; the message must name both hashes.
  EXPECT_TRUE(message.contains(QString::number(int32_t(uint32_t(qen::kContentHash) + 1))))
      << message.toStdString();
  // Unlike a completed init, a refused one leaves the bridge uninitialised, which is what allows
  // the next init to try another directory.
  EXPECT_FALSE(NativeLib::instance().initialised());
  EXPECT_THROW(qen::docExists("a"), NativeStateError);

  useDirectory(built_paths::of(QEN_SCRIPTED_DIR));
  EXPECT_TRUE(init()->succeeded());
}

TEST_F(NativeLibTest, UnopenableLibraryGivesTheLoadersError) {
  QTemporaryDir dir;
  // The file exists but is no library. That must surface as a load error rather than make the
  // search move on to the copy beside the executable.
  QFile junk(dir.filePath(NativeLib::libraryFileName()));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a shared library");
  junk.close();
  useDirectory(dir.path());
  EXPECT_TRUE(failedWith<NativeLoadError>(init()));
  EXPECT_FALSE(NativeLib::instance().initialised());
}

TEST_F(NativeLibTest, WithoutADevelopmentCopyTheLibraryBesideTheExecutableIsOpened) {
  QTemporaryDir empty;
  // A name inside a fresh temporary directory is sure not to exist, so the search goes on to its
  // next path.
  useDirectory(empty.path() + "/missing");
  auto outcome = init();
  // The copy beside the test program is the real qenlib: it opens and passes
  // the hash check (what its init_app does is the library's business).
  EXPECT_FALSE(failedWith<NativeLoadError>(outcome));
  EXPECT_FALSE(failedWith<NativeStateError>(outcome));
  EXPECT_TRUE(QLibrary(libraryIn(built_paths::of(QEN_EXECUTABLE_DIR))).isLoaded());
}

TEST(NativeLibSearch, NeverTheWorkingDirectoryAndTheVariableOnlyInADevelopersBuild) {
  const QString lib = NativeLib::libraryFileName();
  struct Case {
    const char* why;
    bool developmentBuild;
    QString variable;
    QStringList paths;
  };
  const Case cases[] = {
      {"installed: beside the executable only", false, "/opt/dev", {"/opt/app/" + lib}},
      {"developer, no variable", true, "", {"/opt/app/" + lib}},
      {"developer, the variable first", true, "/opt/dev", {"/opt/dev/" + lib, "/opt/app/" + lib}},
      {"developer, a relative variable would be the working directory's", true, "build", {"/opt/app/" + lib}},
      {"developer, the working directory itself", true, ".", {"/opt/app/" + lib}},
  };
  for (const Case& c : cases) {
    // searchPaths gets the build kind, the variable and the executable's directory as arguments,
    // so this test needs neither fixture nor library. Relative values such as "build" and "." are
    // dropped, leaving just the executable's path.
    const QStringList paths = NativeLib::searchPaths(c.developmentBuild, c.variable, "/opt/app");
    EXPECT_EQ(paths, c.paths) << c.why;
    for (const QString& path : paths) EXPECT_FALSE(path.startsWith(QDir::currentPath() + "/")) << c.why;
  }
}

TEST_F(NativeLibTest, FaultBecomesThePanicExceptionAfterTheResultIsFreed) {
  ASSERT_TRUE(init()->succeeded());
  const int freesBefore = script.frees();
  // Action 3, the length 5, then the five bytes of the message.
  script.reply(QByteArray::fromHex("03") + QByteArray::fromHex("05000000") + "boom!");
  try {
    qen::noteText("n");
    FAIL() << "no panic";
  } catch (const PanicException& panic) {
    EXPECT_STREQ(panic.what(), "boom!");
  }
  // The buffer is gone by the time the exception is read, so the exception must hold its own copy
  // of the text.
  EXPECT_EQ(script.frees(), freesBefore + 1);
}

struct EnvelopeCase {
  const char* why;
  QByteArray reply;
  const char* expected;  // the exception's type and a piece of its text
};

TEST_F(NativeLibTest, EveryEnvelopeIsFreedOnceWhateverItHolds) {
  ASSERT_TRUE(init()->succeeded());
  // Each reply must end in an exception. The cut-short text claims 5 bytes and has 1, and the
  // length ffffffff reads as -1 in a signed 32-bit integer.
  const EnvelopeCase cases[] = {
      {"error result without decoder", QByteArray::fromHex("01aabb"), "without a decoder for it: 01 aa bb"},
      {"end of stream", QByteArray::fromHex("02"), "close"},
      {"unknown action", QByteArray::fromHex("09"), "unsupported message from the native library: action 9"},
      {"empty buffer has no action byte", QByteArray(), "range"},
      {"fault text that is not UTF-8", QByteArray::fromHex("0301000000ff"), "UTF-8"},
      {"text result cut short", QByteArray::fromHex("000500000061"), "range"},
      {"negative text length", QByteArray::fromHex("00ffffffff"), "negative"},
  };
  for (const auto& c : cases) {
    script.reply(c.reply);
    // init has made a call of its own by now, so the count is compared as a difference, not as a
    // total.
    const int freesBefore = script.frees();
    // Stays as it is if the call returns normally; it contains none of the expected texts, so the
    // case then fails under its own name.
    QString caught = "<nothing>";
    try {
      qen::noteText("n");
    } catch (const CloseStreamException&) {
      caught = "close";
    } catch (const NativeResultError& error) {
      caught = QString("result: ") + error.what();
    } catch (const NativeDecodeError& error) {
      caught = QString("decode: ") + error.what();
    }
    EXPECT_TRUE(caught.contains(QString::fromUtf8(c.expected))) << c.why << ": " << caught.toStdString();
    EXPECT_EQ(script.frees(), freesBefore + 1) << c.why;
  }
}

TEST_F(NativeLibTest, LongArgumentsGrowTheVectorBeforeTheyAreWritten) {
  ASSERT_TRUE(init()->succeeded());
  // Removes what init recorded, so only this call's resizes are compared.
  script.forget();
  const QString text(100, u'x');
  qen::noteSetText("abc", text, 2.0);
  // The id's 7 bytes fit; the text's length needs 11 (twice 8 is more), its
  // bytes 111 (more than twice 16), the float 119 (twice 111 is more).
  EXPECT_EQ(script.resizes(), "8>16 16>111 111>222");
  EXPECT_EQ(script.lastVectorLength(), 222);
  // The id takes 4 + 3 bytes, the text 4 + 100 and the float 8: 119 written in a vector of 222.
  EXPECT_EQ(script.lastArguments().size(), 7 + 104 + 8);
}

TEST_F(NativeLibTest, ExamplesOfTheWireGoOutAndComeBackByteForByte) {
  ASSERT_TRUE(init()->succeeded());

  script.forget();
  script.reply(QByteArray::fromHex("0003000000616263"));
  EXPECT_EQ(qen::docTitle("abc"), "abc");
  EXPECT_EQ(script.lastFunctionId(), 30);
  // The 7 bytes fit the initial vector, so it keeps its size of 8.
  EXPECT_EQ(script.lastVectorLength(), 8);
  EXPECT_EQ(script.lastArguments(), QByteArray::fromHex("03000000616263"));

  script.forget();
  qen::setFavorite("abc", true, 1.0);
  EXPECT_EQ(script.lastFunctionId(), 53);
  // 4 + 3 bytes of id, 1 of bool and 8 of float make 16, which one doubling holds exactly.
  EXPECT_EQ(script.resizes(), "8>16");
  EXPECT_EQ(script.lastArguments(), QByteArray::fromHex("0300000061626301000000000000f03f"));

  // An optional result has a presence byte between the action and the value; a zero there ends the
  // reply with no value.
  script.reply(QByteArray::fromHex("000103000000616263"));
  EXPECT_EQ(qen::docColor("abc"), "abc");
  script.reply(QByteArray::fromHex("0000"));
  EXPECT_EQ(qen::docColor("abc"), std::nullopt);
  script.reply(QByteArray::fromHex("000203000000616263"));
  EXPECT_EQ(qen::docColor("abc"), "abc");  // any non-zero presence byte
}

TEST_F(NativeLibTest, ArgumentsAreSentInTheirWireForms) {
  ASSERT_TRUE(init()->succeeded());
  // A lone surrogate has no UTF-8 form and goes out as U+FFFD, ef bf bd. The text is then 1 + 3 =
  // 4 bytes, so its length must be taken after conversion.
  const QString unpaired = QString("a") + QChar(0xD800);
  qen::noteSetText("", unpaired, 0);
  EXPECT_EQ(script.lastArguments().left(4 + 4 + 4).toHex(),
            "0000000004000000"
            "61efbfbd");
  // The id "d" takes 5 bytes, hence mid(5). -1 goes out as ffffffff, and 0x1'0000'0002 keeps only
  // its low 32 bits, 2.
  qen::sketchRemoveStrokes("d", -1, {1, 0x1'0000'0002}, 0);
  EXPECT_EQ(script.lastArguments().mid(5, 4 + 4 + 8).toHex(),
            "ffffffff"
            "02000000"
            "0100000002000000");
  qen::docImport("d", QByteArray("\x00\xff", 2));
  // The zero byte is data, not a terminator: both bytes are sent, after the length 2.
  EXPECT_EQ(script.lastArguments().mid(5).toHex(), "0200000000ff");
}

TEST_F(NativeLibTest, ListResultsAreDecodedElementByElement) {
  ASSERT_TRUE(init()->succeeded());
  script.reply(QByteArray::fromHex("0000000000"));
  EXPECT_EQ(qen::listDocIds(), QStringList{});
  script.reply(QByteArray::fromHex("0002000000010000006102000000c3a9"));
  EXPECT_EQ(qen::listDocIds(), (QStringList{"a", QString::fromUtf8("é")}));
  script.reply(QByteArray::fromHex("00ffffffff"));
  EXPECT_THROW(qen::listDocIds(), NativeDecodeError);
  // The same bytes that were a negative count above are valid as an unsigned number, so the result
  // type must be wider than 32 signed bits.
  script.reply(QByteArray::fromHex("00ffffffff"));
  EXPECT_EQ(qen::sketchPageCount("d"), 4294967295);
}

}  // namespace
