#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "kite/audio/CDAudioManager.h"
#include "kite/audio/linux/AudioDevice.h"
#include "kite/audio/linux/AudioSession.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/Scheduler.h"
#include "kite/platform/linux/ProximityReader.h"
#include "shell/MainThread.h"
#include "shell/SDKDataMgr.h"
#include "shell/ShellTestSupport.h"
#include "shell/ShellValues.h"
#include "shell/ToCallShell.h"
#include "shell/net/ShellHttp.h"
#include "shell/voice/PlayerManager.h"
#include "shell/voice/ProximitySensor.h"
#include "shell/voice/RecorderManager.h"
#include "shell/voice/VoiceQueue.h"
#include "shell/voice/VoiceServices.h"
#include "support/CapturedStdout.h"
#include "support/ChildProcess.h"
#include "support/SourcePath.h"
#include "support/StandInProximity.h"
#include "support/TestClock.h"
#include "support/Waits.h"
#include "voice/VoiceTestSupport.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A voice server written for the tests: it checks an upload with its own reading of the
// Ogg pages (capture pattern, the 80-byte header page, the 35-byte comment page), stores it
// under a name of its own and serves stored files by name. Each way of answering is a mode;
// "late" answers only when the server goes, long after any time-out of the client, and "held"
// answers as "ok" does once the test lets it (or the server goes).
class VoiceServer {
 public:
  VoiceServer() {
    _server.on("/upload", [this](const httplib::Request& request, httplib::Response& response) {
      std::string mode;
      {
        std::lock_guard lock(_mutex);
        mode = uploadMode;
      }
      if (mode == "late") _gone.waitOpen();
      if (mode == "held") _held.waitOpen();
      if (mode == "500") {
        response.status = 500;
        response.set_content(R"({"ret":-1})", "application/json");
        return;
      }
      const std::vector<uint8_t> body(request.body.begin(), request.body.end());
      const auto pages = voicetest::readOggPages(body);
      const bool valid = request.get_header_value("Content-Type") == "application/octet-stream" &&
                         pages.size() >= 2 && pages[0].bodyBytes == 80 && pages[1].bodyBytes == 35;
      if (!valid) {
        response.status = 400;
        response.set_content(R"({"ret":2})", "application/json");
        return;
      }
      std::lock_guard lock(_mutex);
      const std::string name = "v-" + std::to_string(++_count) + ".spx";
      stored[name] = request.body;
      if (mode == "nofilename") {
        response.set_content(R"({"ret":0})", "application/json");
      } else if (mode == "hostile") {
        response.set_content(R"({"ret":0,"filename":"../x"})", "application/json");
      } else if (mode == "slash") {
        response.set_content(R"({"ret":0,"filename":"a/b"})", "application/json");
      } else {
        response.set_content(R"({"ret":0,"filename":")" + name + R"("})", "application/json");
      }
    });
    _server.on(R"(/down/(.+))",
               [this](const httplib::Request& request, httplib::Response& response) {
                 std::string mode;
                 {
                   std::lock_guard lock(_mutex);
                   mode = downloadMode;
                 }
                 if (mode == "late") _gone.waitOpen();
                 if (mode == "500") {
                   response.status = 500;
                   response.set_content("<html>server error</html>", "text/html");
                   return;
                 }
                 if (mode == "big") {
                   response.set_content(std::string(3 << 20, 'O'), "application/octet-stream");
                   return;
                 }
                 std::lock_guard lock(_mutex);
                 auto found = stored.find(request.matches[1]);
                 if (found == stored.end()) {
                   response.status = 404;
                   return;
                 }
                 response.set_content(found->second, "application/octet-stream");
               });
    _server.start();
  }
  ~VoiceServer() {
    _gone.open();
    _held.open();
  }
  // The late answers come now.
  void answerLate() { _gone.open(); }

  std::string url(const std::string& path) const { return _server.url(path); }
  size_t requestCount(const std::string& path = "") const { return _server.requests(path).size(); }
  std::vector<test::LoopbackServer::Request> requests() const { return _server.requests(); }
  // Lets the uploads of the "held" mode be answered.
  void answerHeldUploads() { _held.open(); }
  void setUploadMode(const std::string& mode) {
    std::lock_guard lock(_mutex);
    uploadMode = mode;
  }
  void setDownloadMode(const std::string& mode) {
    std::lock_guard lock(_mutex);
    downloadMode = mode;
  }
  void store(const std::string& name, const std::string& bytes) {
    std::lock_guard lock(_mutex);
    stored[name] = bytes;
  }
  std::string storedFile(const std::string& name) {
    std::lock_guard lock(_mutex);
    return stored[name];
  }

 private:
  std::mutex _mutex;
  test::Gate _gone;  // open once the server goes
  test::Gate _held;  // open once the test lets the held uploads be answered
  std::string uploadMode = "ok";
  std::string downloadMode = "ok";
  std::map<std::string, std::string> stored;
  int _count = 0;
  // Last: it stops (waiting for its handlers) before the state they use goes.
  test::LoopbackServer _server;
};

class VoiceMessageTest : public test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    registerEventHandler();
    clearEvents();  // the start-up event of the registration
    feed = std::make_shared<voicetest::FedPcmFeed>();
    voicetest::installFedSource(feed);
    SDKDataMgr* store = SDKDataMgr::getInstance();
    store->setSelServerId(std::string("3"));
    store->setPayerInfoJson({{"playerId", kite::Value("p9")}});
    voiceFolder = _root + "writable/voice/3/p9/";
    // The machine's own sensors stay out of the tests: the proximity sensor is the test's.
    sensorFolder = _root + "devices";
    std::filesystem::create_directories(sensorFolder);
    ProximitySensor::setSensorFolder(sensorFolder);
  }
  void TearDown() override {
    voice::shutdown();
    kite::CDAudioManager::end();
    kite::AudioDevice::setKind(kite::AudioDevice::Kind::Default);
    AudioQueueRecorder::setSourceFactory(nullptr);
    ProximitySensor::shared()->setProximityMonitoringEnabled(false);
    ProximitySensor::setSensorFolder(ProximitySensor::kDefaultSensorFolder);
    kite::setLogSink(nullptr);
    ShellTest::TearDown();
  }

  // Records `seconds` of a sine through the scripts' calls and ends the recording with
  // the jsonParams given; answers the local file.
  std::string record(double seconds, const std::string& endParams) {
    EXPECT_EQ(callShellFromLua("ToShell_RecorderStart", ""), "");
    RecorderManager* manager = RecorderManager::sharedManager();
    EXPECT_TRUE(manager->isRecording());
    const std::string file = manager->filename();
    feed->feed(voicetest::sinePcm(seconds));
    EXPECT_TRUE(test::waitUntil([this] { return feed->pending() == 0; }));
    clock.advanceSeconds(seconds);
    EXPECT_EQ(callShellFromLua("ToShell_RecorderEnd", endParams), "");
    return file;
  }
  std::string endParams() const { return R"({"voiceUrl":")" + server.url("/upload") + R"("})"; }
  // Waits until the encoder has finished and every request has been answered.
  void settleVoice() {
    RecorderManager::sharedManager()->encapsulator()->waitUntilIdle();
    EXPECT_TRUE(test::pumpUntil([] { return ShellHttp::pendingRequests() == 0; }));
    for (int i = 0; i < 3; ++i) kite::Director::getInstance()->getScheduler()->update(0);
  }
  // Waits for the voice queue, running the main thread's work meanwhile.
  void voiceIdle() {
    EXPECT_TRUE(test::pumpUntil([] { return VoiceQueue::shared()->isIdle(); }));
    for (int i = 0; i < 3; ++i) kite::Director::getInstance()->getScheduler()->update(0);
  }
  bool waitForEvents(size_t count) {
    return test::pumpUntil([&] { return events().size() >= count; });
  }
  std::string storedMessage(const std::string& name, double seconds) {
    std::filesystem::create_directories(voiceFolder);
    voicetest::writeSpeech(voiceFolder + name, seconds);
    const std::vector<uint8_t> bytes = voicetest::readFileBytes(voiceFolder + name);
    return std::string(bytes.begin(), bytes.end());
  }
  std::string playParams(const std::string& name) const {
    return R"({"local":"","server":")" + name + R"(","voiceDownUrl":")" + server.url("/down") +
           R"("})";
  }

  // Keeps the log lines of the proximity sensor and of the player's answers to it.
  void watchProximityLog() {
    kite::setLogSink([this](const char* line) {
      const std::string_view text(line);
      if (text.starts_with("Proximity") || text.starts_with("Device is")) {
        std::lock_guard lock(logMutex);
        proximityLog.emplace_back(text.substr(0, text.find('\n')));
      }
    });
  }
  std::vector<std::string> proximityLines() {
    std::lock_guard lock(logMutex);
    return proximityLog;
  }
  // Lets the proximity reader look at the clock as it is now, then runs a frame, which runs
  // what it queued.
  void settleProximity() {
    ASSERT_TRUE(test::waitForProximityReader());
    kite::Director::getInstance()->getScheduler()->update(0);
  }

  VoiceServer server;
  std::shared_ptr<voicetest::FedPcmFeed> feed;
  test::TestClock clock;
  std::string voiceFolder;
  std::string sensorFolder;
  std::mutex logMutex;
  std::vector<std::string> proximityLog;
};

TEST_F(VoiceMessageTest, ARecordingIsUploadedRenamedAndReported) {
  const std::string local = record(5.7, endParams());
  ASSERT_TRUE(waitForEvents(1));
  settleVoice();
  ASSERT_THAT(events(), ::testing::SizeIs(1));
  const std::string prefix = "ToGame_RecorderSendToServer@BR@";
  ASSERT_EQ(events()[0].rfind(prefix, 0), 0u) << events()[0];
  const std::string json = events()[0].substr(prefix.size());
  EXPECT_THAT(json, HasSubstr("\n"));  // pretty-printed
  const auto payload = shell::parseJsonObject(json);
  ASSERT_TRUE(payload);
  EXPECT_EQ(shell::member(*payload, "server"), "v-1.spx");
  EXPECT_EQ(shell::member(*payload, "local"), voiceFolder + "v-1.spx");
  EXPECT_EQ(payload->at("time").getType(), kite::Value::Type::STRING);
  EXPECT_EQ(shell::member(*payload, "time"), "5");
  EXPECT_FALSE(std::filesystem::exists(local));
  const std::vector<uint8_t> kept = voicetest::readFileBytes(voiceFolder + "v-1.spx");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), server.storedFile("v-1.spx"));
  EXPECT_EQ(server.requests()[0].contentType, "application/octet-stream");
}

// An upload answered once the main loop has ended (the program's end) leaves the recording under
// its local name, and the log names it with the name it was to take. Its own entry: the end is
// the process's.
TEST_F(VoiceMessageTest, AFileTheEndLeavesUnrenamedIsNamedInTheLog) {
  server.setUploadMode("held");
  const std::string local = record(5.7, endParams());
  ASSERT_TRUE(test::pumpUntil([&] { return server.requestCount("/upload") == 1; }));
  shell::endMainThreadWork();
  test::CapturedStdout captured;
  server.answerHeldUploads();
  ASSERT_TRUE(test::waitUntil([] { return ShellHttp::pendingRequests() == 0; }));
  EXPECT_THAT(captured.take(), HasSubstr("voice file " + local +
                                         " is not renamed to v-1.spx: the client is ending"));
  EXPECT_TRUE(std::filesystem::exists(local));
  EXPECT_FALSE(std::filesystem::exists(voiceFolder + "v-1.spx"));
}

TEST_F(VoiceMessageTest, ShortRecordingsAreNeitherUploadedNorReported) {
  record(0.8, endParams());
  settleVoice();
  EXPECT_THAT(events(), ::testing::IsEmpty());
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(VoiceMessageTest, FailedUploadsSendTheEmptyResultAndKeepTheFile) {
  // The server list's address stands in when the scripts give none.
  SDKDataMgr::getInstance()->setServerMap(
      {{"3", kite::Value(kite::ValueMap{{"voiceUrl", kite::Value(server.url("/upload"))}})}});
  const struct {
    const char* mode;
    std::string params;
    bool event;
  } cases[] = {
      {"500", endParams(), true},  {"nofilename", endParams(), true}, {"hostile", "", true},
      {"slash", "not json", true}, {"late", endParams(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    clearEvents();
    server.setUploadMode(c.mode);
    const size_t before = server.requestCount("/upload");
    const std::string local = record(1.5, c.params);
    // Counted from the request's arrival: the late answer fails at the 3 s time-out of an
    // upload, well before the 10 s default.
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount("/upload") == before + 1; }));
    const test::Stopwatch watch;
    settleVoice();
    EXPECT_TRUE(watch.within(std::chrono::seconds(8)));
    EXPECT_EQ(server.requestCount("/upload"), before + 1);
    if (c.event) {
      EXPECT_THAT(events(), ElementsAre("ToGame_RecorderSendToServer@BR@"));
    } else {
      EXPECT_TRUE(events().empty());
    }
    EXPECT_TRUE(std::filesystem::exists(local));
  }
  EXPECT_FALSE(std::filesystem::exists(_root + "writable/voice/3/x"));
  EXPECT_FALSE(std::filesystem::exists(voiceFolder + "a"));
}

TEST_F(VoiceMessageTest, AnUploadTheEndCutsIsNamedAndTheFileKeepsItsLocalName) {
  server.setUploadMode("late");
  test::CapturedStdout captured;
  const std::string local = record(1.5, endParams());
  ASSERT_TRUE(test::waitUntil([&] { return server.requestCount("/upload") == 1; }));
  ShellHttp::finish(std::chrono::milliseconds(0));
  const std::string log = captured.take();
  server.answerLate();
  EXPECT_THAT(log, HasSubstr("the upload of voice file " + local +
                             " is cut: the client is ending; the file keeps its local name\n"));
  EXPECT_TRUE(std::filesystem::exists(local));
  settleVoice();
}

TEST_F(VoiceMessageTest, ACancelledRecordingIsNotUploaded) {
  EXPECT_EQ(callShellFromLua("ToShell_RecorderStart", ""), "");
  // The listener that uploads is the recorder's delegate, as after an earlier end.
  auto* uploader = dynamic_cast<RecordingDelegate*>(
      ToCallShell::getInstance()->handlerFor("ToShell_RecorderEnd"));
  ASSERT_NE(uploader, nullptr);
  RecorderManager* manager = RecorderManager::sharedManager();
  manager->setDelegate(uploader);
  feed->feed(voicetest::sinePcm(2.0));
  ASSERT_TRUE(test::waitUntil([this] { return feed->pending() == 0; }));
  clock.advanceSeconds(2.0);
  // What the launch's background handler does.
  manager->cancelRecording();
  settleVoice();
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_TRUE(events().empty());
}

TEST_F(VoiceMessageTest, StoredMessagesPlayAtOnceAndMissingOnesAreDownloadedFirst) {
  storedMessage("here.spx", 0.3);
  EXPECT_EQ(callShellFromLua("ToShell_RecorderPlay", playParams("here.spx")), "");
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_THAT(events(),
              ElementsAre("ToGame_RecorderPlayStart@BR@nil", "ToGame_RecorderPlayEnd@BR@nil"));
  EXPECT_EQ(server.requestCount(), 0u);

  // Not stored here: downloaded under its name (percent-encoded on the way), then played.
  clearEvents();
  const std::string bytes = storedMessage("elsewhere.spx", 0.3);
  std::filesystem::remove(voiceFolder + "elsewhere.spx");
  server.store("my voice.spx", bytes);
  EXPECT_EQ(callShellFromLua("ToShell_RecorderPlay", playParams("my voice.spx")), "");
  ASSERT_TRUE(waitForEvents(3));
  // The listener stays the player's delegate: the new play first ends the last one.
  EXPECT_THAT(events(),
              ElementsAre("ToGame_RecorderPlayEnd@BR@nil", "ToGame_RecorderPlayStart@BR@nil",
                          "ToGame_RecorderPlayEnd@BR@nil"));
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].method, "GET");
  const std::vector<uint8_t> saved = voicetest::readFileBytes(voiceFolder + "my voice.spx");
  EXPECT_EQ(std::string(saved.begin(), saved.end()), bytes);
}

// A message asked for once the program's end has begun (the main thread's work has ended, the
// reminders may still be handed over) never starts playing, and is named as dropped. Its own
// entry: the end is the process's.
TEST_F(VoiceMessageTest, NoMessageStartsOnceTheEndHasBegun) {
  storedMessage("late.spx", 0.3);
  shell::endMainThreadWork();
  test::CapturedStdout captured;
  EXPECT_EQ(callShellFromLua("ToShell_RecorderPlay", playParams("late.spx")), "");
  ASSERT_TRUE(test::waitUntil([] { return VoiceQueue::shared()->isIdle(); }));
  const std::string log = captured.take();
  EXPECT_THAT(log, HasSubstr("voice: the voice message " + voiceFolder +
                             "late.spx dropped, the client is ending\n"));
  EXPECT_THAT(log, Not(HasSubstr("playAudioWithFileName")));
  EXPECT_EQ(PlayerManager::sharedManager()->currentDecapsulator(), nullptr);
}

TEST_F(VoiceMessageTest, FailedDownloadsAreReportedAndTheNextRequestRuns) {
  storedMessage("here.spx", 0.2);
  EXPECT_EQ(callShellFromLua("ToShell_RecorderPlay", playParams("here.spx")), "");
  ASSERT_TRUE(waitForEvents(2));
  const struct {
    const char* mode;
    const char* name;
    size_t requests;
  } cases[] = {
      {"ok", "absent.spx", 1},  // 404
      {"late", "late.spx", 1},  // beyond the 3-second time-out
      {"500", "error.spx", 1},  // an error page is not kept
      {"big", "big.spx", 1},    // over the size cap
      {"ok", "../x.spx", 0},    // not a single name: no request
      {"ok", "..", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearEvents();
    server.setDownloadMode(c.mode);
    const size_t before = server.requestCount();
    const test::Stopwatch watch;
    EXPECT_EQ(callShellFromLua("ToShell_RecorderPlay", playParams(c.name)), "");
    EXPECT_EQ(callShellFromLua("ToShell_RecorderPlay", playParams("here.spx")), "");
    ASSERT_TRUE(waitForEvents(4));
    // The late answer fails at the 3 s time-out of a download, well before the 10 s default.
    EXPECT_TRUE(watch.within(std::chrono::seconds(8)));
    EXPECT_THAT(events(),
                ElementsAre("ToGame_DownloadRecorderFailed@BR@nil", "ToGame_RecorderPlayEnd@BR@nil",
                            "ToGame_RecorderPlayStart@BR@nil", "ToGame_RecorderPlayEnd@BR@nil"));
    EXPECT_EQ(server.requestCount(), before + c.requests);
  }
  for (const auto& entry : std::filesystem::directory_iterator(voiceFolder)) {
    EXPECT_EQ(entry.path().filename(), "here.spx");
  }
}

// What is planted where a download writes, beside the voice file or at its own name: a link
// to a file outside the voice folder, or a FIFO. None is written through or waited on: the
// outside file stays as it was, the voice file is a regular file with the served bytes and
// plays, and the queue goes on to its end.
TEST_F(VoiceMessageTest, LinksAndFifosWhereADownloadWritesAreReplaced) {
  const std::string outside = _root + "outside.bin";
  const std::string outsideBytes = "the outside file";
  const std::string bytes = storedMessage("served.spx", 0.2);
  std::filesystem::remove(voiceFolder + "served.spx");
  const struct {
    const char* name;
    const char* planted;  // added to the name
    bool fifo;            // else a link to the outside file
  } cases[] = {
      {"partial-link.spx", ".download", false},
      {"partial-fifo.spx", ".download", true},
      {"link.spx", "", false},
      {"fifo.spx", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(outside, std::ios::binary | std::ios::trunc) << outsideBytes;
    server.store(c.name, bytes);
    const std::string planted = voiceFolder + c.name + c.planted;
    if (c.fifo) {
      ASSERT_EQ(mkfifo(planted.c_str(), 0600), 0);
    } else {
      std::filesystem::create_symlink(outside, planted);
    }
    clearEvents();
    EXPECT_EQ(callShellFromLua("ToShell_RecorderPlay", playParams(c.name)), "");
    const bool started = test::pumpUntil([this] {
      const auto seen = events();
      return std::find(seen.begin(), seen.end(), "ToGame_RecorderPlayStart@BR@nil") != seen.end();
    });
    // A writer held at the FIFO goes on once a reader comes, so that the queue can end.
    const int reader = started || !c.fifo ? -1 : ::open(planted.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_TRUE(started);
    voiceIdle();
    if (reader >= 0) ::close(reader);
    const std::vector<uint8_t> kept = voicetest::readFileBytes(outside);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), outsideBytes);
    const bool regular =
        std::filesystem::is_regular_file(std::filesystem::symlink_status(voiceFolder + c.name));
    EXPECT_TRUE(regular);
    if (regular) {
      const std::vector<uint8_t> saved = voicetest::readFileBytes(voiceFolder + c.name);
      EXPECT_EQ(std::string(saved.begin(), saved.end()), bytes);
    }
    EXPECT_FALSE(std::filesystem::exists(
        std::filesystem::symlink_status(voiceFolder + c.name + ".download")));
    EXPECT_THAT(events(),
                ::testing::Not(::testing::Contains("ToGame_DownloadRecorderFailed@BR@nil")));
  }
}

TEST_F(VoiceMessageTest, StopsEndThePlaybackThroughItsListener) {
  // The sound engine mixes through the loopback device, which plays only what a test
  // renders: this playback ends by the stop alone, however loaded the machine is.
  if (!kite::AudioDevice::loopbackAvailable()) GTEST_SKIP() << "no loopback device";
  kite::AudioDevice::setKind(kite::AudioDevice::Kind::Loopback);
  storedMessage("long.spx", 3.0);
  EXPECT_EQ(callShellFromLua("ToShell_RecorderPlay", playParams("long.spx")), "");
  ASSERT_TRUE(waitForEvents(1));
  voiceIdle();

  // Near and away again switch the session's category.
  ProximitySensor::shared()->setProximityState(true);
  EXPECT_EQ(kite::AudioSession::sharedInstance()->category(),
            kite::AVAudioSessionCategoryPlayAndRecord);
  ProximitySensor::shared()->setProximityState(false);
  EXPECT_EQ(kite::AudioSession::sharedInstance()->category(), kite::AVAudioSessionCategoryPlayback);

  // "ToShell_RecorderPlayStop" without "server".
  EXPECT_EQ(callShellFromLua("ToShell_RecorderPlayStop", "{}"), "");
  ASSERT_TRUE(waitForEvents(3));
  voiceIdle();
  EXPECT_THAT(events(), ElementsAre("ToGame_RecorderPlayStart@BR@nil", "ToGame_AudioNormal@BR@nil",
                                    "ToGame_RecorderPlayEnd@BR@nil"));
  EXPECT_EQ(kite::AudioSession::sharedInstance()->category(), kite::AVAudioSessionCategoryAmbient);

  // A recording start stops playback too: the last delegate hears it again.
  clearEvents();
  EXPECT_EQ(callShellFromLua("ToShell_RecorderStart", ""), "");
  EXPECT_THAT(events(), ElementsAre("ToGame_RecorderPlayEnd@BR@nil"));
  RecorderManager::sharedManager()->cancelRecording();
}

TEST_F(VoiceMessageTest,
       NearAndAwayWhileAMessagePlaysAreLoggedSwitchTheCategoryAndAwaySendsAudioNormal) {
  // Through the loopback device the playback ends by the stop alone.
  if (!kite::AudioDevice::loopbackAvailable()) GTEST_SKIP() << "no loopback device";
  kite::AudioDevice::setKind(kite::AudioDevice::Kind::Loopback);
  test::writeStandInProximity(sensorFolder, "0", "100");
  watchProximityLog();
  storedMessage("long.spx", 3.0);
  EXPECT_EQ(callShellFromLua("ToShell_RecorderPlay", playParams("long.spx")), "");
  ASSERT_TRUE(waitForEvents(1));
  voiceIdle();
  settleProximity();
  EXPECT_TRUE(proximityLines().empty()) << "far from the start: nothing changes";

  test::writeStandInProximity(sensorFolder, "150", "100");
  clock.advanceSeconds(kite::ProximityReader::kInterval);
  settleProximity();
  EXPECT_THAT(proximityLines(), ElementsAre("Device is close to user"));
  EXPECT_EQ(kite::AudioSession::sharedInstance()->category(),
            kite::AVAudioSessionCategoryPlayAndRecord);

  test::writeStandInProximity(sensorFolder, "3", "100");
  clock.advanceSeconds(kite::ProximityReader::kInterval);
  settleProximity();
  EXPECT_THAT(proximityLines(),
              ElementsAre("Device is close to user", "Device is not close to user"));
  EXPECT_THAT(events(),
              ElementsAre("ToGame_RecorderPlayStart@BR@nil", "ToGame_AudioNormal@BR@nil"));
  EXPECT_EQ(kite::AudioSession::sharedInstance()->category(), kite::AVAudioSessionCategoryPlayback);
  EXPECT_TRUE(PlayerManager::sharedManager()->isPlaying());

  EXPECT_EQ(callShellFromLua("ToShell_RecorderPlayStop", "{}"), "");
  ASSERT_TRUE(waitForEvents(3));
  voiceIdle();
  EXPECT_EQ(ProximitySensor::shared()->getReader(), nullptr);
}

TEST_F(VoiceMessageTest, TheProximitySensorIsHeardOnlyWhileAMessagePlays) {
  if (!kite::AudioDevice::loopbackAvailable()) GTEST_SKIP() << "no loopback device";
  kite::AudioDevice::setKind(kite::AudioDevice::Kind::Loopback);
  watchProximityLog();
  const auto frames = [] {
    for (int i = 0; i < 3; ++i) kite::Director::getInstance()->getScheduler()->update(0);
  };
  // Covered before any message plays: not read.
  test::writeStandInProximity(sensorFolder, "1");
  frames();
  EXPECT_EQ(ProximitySensor::shared()->getReader(), nullptr);

  storedMessage("long.spx", 3.0);
  EXPECT_EQ(callShellFromLua("ToShell_RecorderPlay", playParams("long.spx")), "");
  ASSERT_TRUE(waitForEvents(1));
  voiceIdle();
  settleProximity();
  EXPECT_THAT(proximityLines(), ElementsAre("Device is close to user"));
  EXPECT_EQ(callShellFromLua("ToShell_RecorderPlayStop", "{}"), "");
  ASSERT_TRUE(waitForEvents(2));
  voiceIdle();

  // Stopped: uncovering and covering again tell nobody.
  EXPECT_EQ(ProximitySensor::shared()->getReader(), nullptr);
  test::writeStandInProximity(sensorFolder, "0");
  clock.advanceSeconds(1.0);
  frames();
  test::writeStandInProximity(sensorFolder, "1");
  clock.advanceSeconds(1.0);
  frames();
  EXPECT_THAT(proximityLines(), ElementsAre("Device is close to user"));
  EXPECT_THAT(events(),
              ElementsAre("ToGame_RecorderPlayStart@BR@nil", "ToGame_RecorderPlayEnd@BR@nil"));
}

TEST_F(VoiceMessageTest, WithoutAProximitySensorOneLineAndThePlaybackGoesOn) {
  if (!kite::AudioDevice::loopbackAvailable()) GTEST_SKIP() << "no loopback device";
  kite::AudioDevice::setKind(kite::AudioDevice::Kind::Loopback);
  watchProximityLog();
  storedMessage("long.spx", 3.0);
  EXPECT_EQ(callShellFromLua("ToShell_RecorderPlay", playParams("long.spx")), "");
  ASSERT_TRUE(waitForEvents(1));
  voiceIdle();
  const kite::ProximityReader* reader = ProximitySensor::shared()->getReader();
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return reader->hasEnded(); }));
  clock.advanceSeconds(1.0);
  voiceIdle();
  ASSERT_THAT(proximityLines(), ::testing::SizeIs(1));
  EXPECT_THAT(proximityLines()[0], HasSubstr(sensorFolder));
  EXPECT_THAT(events(), ElementsAre("ToGame_RecorderPlayStart@BR@nil"));
  EXPECT_TRUE(PlayerManager::sharedManager()->isPlaying());
  EXPECT_EQ(kite::AudioSession::sharedInstance()->category(), kite::AVAudioSessionCategoryPlayback);
}

TEST_F(VoiceMessageTest, ARefusedMicrophoneSendsTheEmptyResult) {
  RecorderManager::setMicrophonePermission(false);
  EXPECT_EQ(callShellFromLua("ToShell_RecorderStart", ""), "");
  RecorderManager::setMicrophonePermission(true);
  EXPECT_THAT(events(), ElementsAre("ToGame_RecorderSendToServer@BR@"));
  EXPECT_FALSE(RecorderManager::sharedManager()->isRecording());
  // No capture source opens: the same.
  clearEvents();
  feed->opens = false;
  EXPECT_EQ(callShellFromLua("ToShell_RecorderStart", ""), "");
  EXPECT_THAT(events(), ElementsAre("ToGame_RecorderSendToServer@BR@"));
}

}  // namespace

namespace {

// The program records from a WAV file, and its scripts make the whole round trip against
// the voice server (tests/voice/voice_round_trip.lua).
TEST(VoiceRoundTripProgramTest, TheScriptsRecordUploadPlayAndDownload) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-trip-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path root(pattern);
  std::filesystem::create_directories(root / "writable");

  const std::string wav = (root / "microphone.wav").string();
  {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(wav.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    const std::vector<uint8_t> pcm = voicetest::sinePcm(4.0, 330);
    sf_write_short(file, reinterpret_cast<const short*>(pcm.data()), sf_count_t(pcm.size() / 2));
    sf_close(file);
  }
  VoiceServer server;
  {
    const std::string made = (root / "remote.spx").string();
    voicetest::writeSpeech(made, 1.0);
    const std::vector<uint8_t> bytes = voicetest::readFileBytes(made);
    server.store("remote.spx", std::string(bytes.begin(), bytes.end()));
  }

  const std::string log = (root / "trip.log").string();
  const std::string command =
      "ALSOFT_DRIVERS=null TAVRIN_VOICE_UPLOAD='" + server.url("/upload") +
      "' TAVRIN_VOICE_DOWN='" + server.url("/down") + "' '" + test::programPath() +
      "' --headless --bundle '" + test::sourcePath("tests/voice/") + "' --writable '" +
      (root / "writable").string() + "/' --voice-input '" + wav + "' --script '" +
      test::sourcePath("tests/voice/voice_round_trip.lua") + "' --timeout " +
      std::to_string(test::kHangGuard.count()) + " >'" + log + "' 2>&1";
  const int status = test::runCommand(command).status;
  const std::vector<uint8_t> logBytes = voicetest::readFileBytes(log);
  const std::string output(logBytes.begin(), logBytes.end());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_THAT(output, HasSubstr("voice round trip done"));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/upload");
  EXPECT_EQ(requests[1].path, "/down/remote.spx");
  EXPECT_EQ(requests[2].path, "/down/absent.spx");
  // The uploaded recording is kept under the server's name.
  EXPECT_TRUE(std::filesystem::exists(root / "writable/voice/v-1.spx"));
  std::error_code error;
  std::filesystem::remove_all(root, error);
}

}  // namespace
