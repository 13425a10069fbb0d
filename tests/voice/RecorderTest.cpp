/*
 * Drives the recorder singleton against a fed PCM source in a throwaway writable folder and checks
 * what its delegate hears. SetUp makes a fresh temporary folder, installs the fed source before
 * taking the shared manager, and points the manager at a delegate; TearDown resets every global
 * the tests touch. A test clock and manual scheduler updates stand in for frames, so timers, level
 * reports and device-loss stops happen only when a test calls advance or update. Encoded files are
 * judged by counting Ogg packets after the two header pages.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "kite/base/Director.h"
#include "kite/base/Scheduler.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "shell/MainThread.h"
#include "shell/SDKDataMgr.h"
#include "shell/ShellAlert.h"
#include "shell/voice/RecorderManager.h"
#include "shell/voice/VoiceFiles.h"
#include "support/TestClock.h"
#include "support/Waits.h"
#include "voice/VoiceTestSupport.h"

namespace {

// Collects every callback so tests can count them; only the finished list is guarded by the mutex
// and signalled, because waitFinished and finishedCount read it while another thread may be
// appending.
class RecorderTestDelegate : public RecordingDelegate {
 public:
  void recordingFinishedWithFileNameAndData(const std::string& fileName, const std::string&,
                                            double time) override {
    std::lock_guard lock(mutex);
    finished.emplace_back(fileName, time);
    changed.notify_all();
  }
  void recordingTimeout() override { ++timeouts; }
  void recordingStopped() override { ++stops; }
  void recordingFailed(const std::string& message) override { failures.push_back(message); }
  void levelMeterChanged(float peak) override { levels.push_back(peak); }

  bool waitFinished(size_t count) {
    std::unique_lock lock(mutex);
    // Gives up after the hang guard instead of blocking forever, returning false so the calling
    // ASSERT fails.
    return changed.wait_for(lock, test::kHangGuard, [&] { return finished.size() >= count; });
  }
  size_t finishedCount() {
    std::lock_guard lock(mutex);
    return finished.size();
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, double>> finished;
  int timeouts = 0;
  int stops = 0;
  std::vector<std::string> failures;
  std::vector<float> levels;
};

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, which is why pattern itself holds the folder name
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-rec-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // The trailing slash lets tests build paths such as folder + "voice/" by plain concatenation.
    folder = pattern + "/";
    kite::FileUtilsLinux::setWritablePath(folder);
    // Creates the director, and with it the scheduler that advance drives, before the manager
    // exists.
    kite::Director::getInstance();
    feed = std::make_shared<voicetest::FedPcmFeed>();
    // Installed before sharedManager so the manager's recorder opens the fed source.
    voicetest::installFedSource(feed);
    manager = RecorderManager::sharedManager();
    manager->setDelegate(&delegate);
  }
  void TearDown() override {
    // The manager goes first, while the source factory is still in place; each later step resets a
    // global a test may have changed, so the next test starts from defaults.
    RecorderManager::destroyInstance();
    AudioQueueRecorder::setSourceFactory(nullptr);
    RecorderManager::setMicrophonePermission(true);
    shell::setAlertResponder(nullptr);
    SDKDataMgr::destroyInstance();
    kite::FileUtilsLinux::setWritablePath("");
    kite::FileUtils::destroyInstance();
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(folder, error);
  }

  // Waits until the capture thread has taken everything fed.
  bool captured(int64_t samples) {
    // An empty feed alone is not enough: the packet count shows the samples were also handed on.
    return test::waitUntil(
        [&] { return feed->pending() == 0 && manager->recorder()->capturedPackets() >= samples; });
  }
  // Moves the recorder's clock on in frames of `step` seconds.
  void advance(double seconds, double step = 0.1) {
    auto* scheduler = kite::Director::getInstance()->getScheduler();
    // The 1e-6 slack stops an extra frame when the summed steps fall just short of seconds through
    // rounding; advance(19.9) runs 199 frames of 0.1 s.
    for (double t = 0; t < seconds - 1e-6; t += step) {
      // The clock moves before the update so timers fired in that frame see the new time.
      clock.advanceSeconds(step);
      scheduler->update(float(step));
    }
  }
  static size_t audioPacketsOf(const std::string& path) {
    const auto pages = voicetest::readOggPages(voicetest::readFileBytes(path));
    size_t count = 0;
    // Pages 0 and 1 are the header and comment pages, so audio packets are counted from page 2 on.
    for (size_t i = 2; i < pages.size(); ++i) count += pages[i].packets.size();
    // A file with fewer than two pages yields size_t(-1), which no expected count can match.
    return pages.size() >= 2 ? count : size_t(-1);
  }

  std::string folder;
  std::shared_ptr<voicetest::FedPcmFeed> feed;
  RecorderManager* manager = nullptr;
  RecorderTestDelegate delegate;
  test::TestClock clock;
};

TEST_F(RecorderTest, AThreeSecondRecordingGoesToTheEncoderInHalfSecondBuffers) {
  manager->startRecording();
  ASSERT_TRUE(manager->isRecording());
  const std::string file = manager->filename();
  EXPECT_EQ(file.rfind(folder + "voice/", 0), 0u) << file;
  // 1.25 seconds captured: two full buffers (2 × 4000 samples) are handed over, the
  // quarter second waits for its buffer to fill.
  feed->feed(voicetest::sinePcm(1.25));
  ASSERT_TRUE(captured(8000));
  // The pause gives the capture thread time to hand on more if it were going to; the count must
  // still read 8000.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(manager->recorder()->capturedPackets(), 8000);
  feed->feed(voicetest::sinePcm(1.75));
  // 1.25 + 1.75 s is 24000 samples, exactly six buffers, so nothing is left waiting.
  ASSERT_TRUE(captured(24000));
  EXPECT_EQ(manager->recorder()->capturedPackets(), 24000);
  // The reported duration comes from the test clock, so it reads exactly 3.0.
  clock.advanceSeconds(3.0);
  EXPECT_EQ(manager->stopRecording(), file);
  EXPECT_FALSE(manager->isRecording());
  ASSERT_TRUE(delegate.waitFinished(1));
  manager->encapsulator()->waitUntilIdle();  // nothing more can be reported
  ASSERT_EQ(delegate.finishedCount(), 1u);
  EXPECT_EQ(delegate.finished[0].first, file);
  EXPECT_DOUBLE_EQ(delegate.finished[0].second, 3.0);
  EXPECT_EQ(delegate.stops, 1);
  // 150 packets for 3 s of audio is 50 packets per second.
  EXPECT_EQ(audioPacketsOf(file), 150u);
}

TEST_F(RecorderTest, TheTimeoutComesOnceAtTwentySecondsAndRecordingGoesOn) {
  manager->startRecording();
  // 199 frames leave the clock at 19.9 s, one frame short of the 20 s timeout.
  advance(19.9);
  EXPECT_EQ(delegate.timeouts, 0);
  advance(0.1);
  EXPECT_EQ(delegate.timeouts, 1);
  advance(5.0);
  EXPECT_EQ(delegate.timeouts, 1);
  EXPECT_TRUE(manager->isRecording());
  // 25 s of 0.1 s frames is 250 frames, one level report each.
  EXPECT_NEAR(double(delegate.levels.size()), 250, 1);
  // A frame that took long fires each timer once.
  const size_t levels = delegate.levels.size();
  clock.advanceSeconds(30);
  kite::Director::getInstance()->getScheduler()->update(30);
  EXPECT_EQ(delegate.levels.size(), levels + 1);
  EXPECT_EQ(delegate.timeouts, 1);
  manager->stopRecording();
  const size_t levelsAtStop = delegate.levels.size();
  advance(1.0);
  // After the stop the level timer no longer reports.
  EXPECT_EQ(delegate.levels.size(), levelsAtStop);
}

TEST_F(RecorderTest, LevelReportsFollowTheSignal) {
  manager->startRecording();
  const struct { double amplitude; } steps[] = {{0.8}, {0.1}, {0.0}, {0.5}};
  for (const auto& step : steps) {
    feed->feed(voicetest::sinePcm(0.2, 400, step.amplitude));
    // The capture thread has taken and metered the step.
    ASSERT_TRUE(test::waitUntil([&] {
      return feed->pending() == 0 &&
             std::abs(manager->recorder()->peakPower() - step.amplitude) <= 0.02;
    })) << "amplitude "
        << step.amplitude;
    advance(0.1);
    ASSERT_FALSE(delegate.levels.empty());
    EXPECT_NEAR(delegate.levels.back(), step.amplitude, 0.02) << "amplitude " << step.amplitude;
  }
  manager->stopRecording();
}

TEST_F(RecorderTest, AMicrophoneThatGoesAwayEndsTheRecordingAsAStopDoes) {
  manager->startRecording();
  const std::string file = manager->filename();
  feed->feed(voicetest::sinePcm(1.5));
  // 1.5 s is 12000 samples: two buffers (8000) are handed over and 4000 wait.
  ASSERT_TRUE(captured(8000));
  // The device goes with half a second captured that no buffer has taken yet.
  feed->feed(voicetest::sinePcm(0.5));
  // Clearing connected makes the fed source report the device as gone.
  feed->connected = false;
  // The loss is seen on the capture thread, but the recording stays on until a frame runs.
  ASSERT_TRUE(test::waitUntil([&] { return manager->recorder()->deviceLost(); }));
  EXPECT_TRUE(manager->isRecording());
  advance(2.0);
  EXPECT_FALSE(manager->isRecording());
  EXPECT_EQ(delegate.stops, 1);
  ASSERT_TRUE(delegate.waitFinished(1));
  manager->encapsulator()->waitUntilIdle();
  ASSERT_EQ(delegate.finishedCount(), 1u);
  EXPECT_EQ(delegate.finished[0].first, file);
  // Stopped at the first frame after the loss.
  EXPECT_NEAR(delegate.finished[0].second, 0.1, 1e-6);
  // The whole file, well formed: every sample captured before the loss is in it.
  EXPECT_EQ(manager->recorder()->capturedPackets(), 16000);
  EXPECT_EQ(audioPacketsOf(file), 100u);
  // Later frames change nothing; the next recording starts with the device back.
  advance(1.0);
  EXPECT_EQ(delegate.stops, 1);
  feed->connected = true;
  manager->startRecording();
  EXPECT_TRUE(manager->isRecording());
  advance(0.5);
  EXPECT_TRUE(manager->isRecording());
  manager->stopRecording();
}

TEST_F(RecorderTest, ACancelledRecordingIsNeverReported) {
  manager->startRecording();
  feed->feed(voicetest::sinePcm(1.0));
  ASSERT_TRUE(captured(8000));
  // Cancel reports a stop but must not reach the encoder's finished callback.
  manager->cancelRecording();
  EXPECT_EQ(delegate.stops, 1);
  // Waiting for the encoder to go idle gives any late report the chance to appear before the count
  // is checked.
  manager->encapsulator()->waitUntilIdle();
  EXPECT_EQ(delegate.finishedCount(), 0u);
}

TEST_F(RecorderTest, AStopWithoutAStartMakesNoFile) {
  // Even with nothing to stop, the delegate hears one stop and the returned name is empty.
  EXPECT_EQ(manager->stopRecording(), "");
  EXPECT_EQ(delegate.stops, 1);
  EXPECT_FALSE(std::filesystem::exists(folder + "voice"));
  EXPECT_EQ(delegate.finishedCount(), 0u);
}

TEST_F(RecorderTest, ASecondStartWhileRecordingIsIgnoredAndTwoRecordingsKeepBothFiles) {
  manager->startRecording();
  const std::string first = manager->filename();
  feed->feed(voicetest::sinePcm(0.5));
  ASSERT_TRUE(captured(4000));
  manager->startRecording();
  // The second start keeps the running recording and its filename.
  EXPECT_EQ(manager->filename(), first);
  clock.advanceSeconds(0.5);
  manager->stopRecording();
  ASSERT_TRUE(delegate.waitFinished(1));

  // At once again, within the same second.
  manager->startRecording();
  const std::string second = manager->filename();
  // Two starts in the same second must not share a file name, or the second would overwrite the
  // first.
  EXPECT_NE(second, first);
  feed->feed(voicetest::sinePcm(1.0));
  ASSERT_TRUE(captured(8000));
  clock.advanceSeconds(1.0);
  manager->stopRecording();
  ASSERT_TRUE(delegate.waitFinished(2));
  // 0.5 s and 1 s give 25 and 50 packets at 50 per second.
  EXPECT_EQ(audioPacketsOf(first), 25u);
  EXPECT_EQ(audioPacketsOf(second), 50u);
  EXPECT_EQ(delegate.finished[1].first, second);
  EXPECT_DOUBLE_EQ(delegate.finished[1].second, 1.0);
}

TEST_F(RecorderTest, RecordingNeedsThePermissionAndASource) {
  EXPECT_TRUE(RecorderManager::canRecord());
  feed->opens = false;
  // canRecord also needs the source to open, not only the permission.
  EXPECT_FALSE(RecorderManager::canRecord());
  // A start without a source fails with the message and leaves no running recording.
  manager->startRecording();
  EXPECT_FALSE(manager->isRecording());
  ASSERT_EQ(delegate.failures.size(), 1u);
  EXPECT_EQ(delegate.failures[0], RecorderManager::kRecordingFailedMessage);
  feed->opens = true;

  std::vector<AlertView> alerts;
  shell::setAlertResponder([&](const AlertView& alert) {
    alerts.push_back(alert);
    return 0;
  });
  RecorderManager::setMicrophonePermission(false);
  EXPECT_FALSE(RecorderManager::canRecord());
  // The alert appears only when a frame runs, not at the permission change itself.
  kite::Director::getInstance()->getScheduler()->update(0);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "");
  EXPECT_EQ(alerts[0].message, "app需要访问您的麦克风。\n请启用麦克风-设置/隐私/麦克风");
  EXPECT_EQ(alerts[0].cancelButtonTitle, "关闭");
}

TEST_F(RecorderTest, TheVoiceFolderTakesOnlySingleNames) {
  SDKDataMgr* store = SDKDataMgr::getInstance();
  // The server id becomes the first folder level under voice/.
  store->setSelServerId(std::string("12"));
  const struct {
    const char* playerId;
    std::string folder;
  } cases[] = {
      {"p77", "voice/12/p77/"}, {"..", ""}, {".", ""}, {"a/b", ""}, {"a\\b", ""},
  };
  for (const auto& c : cases) {
    store->setPayerInfoJson({{"playerId", kite::Value(c.playerId)}});
    // An accepted id gives folder + "voice/12/<id>/"; ids that are "." or "..", or that hold a
    // slash or backslash, give the empty string.
    EXPECT_EQ(voice::voiceDirectory(), c.folder.empty() ? "" : folder + c.folder) << c.playerId;
  }
  // The length argument keeps the NUL inside the string; a plain literal would end at it and give
  // "a".
  store->setPayerInfoJson({{"playerId", kite::Value(std::string("a\0b", 3))}});
  EXPECT_EQ(voice::voiceDirectory(), "");
  // Without a voice folder no recording starts.
  store->setPayerInfoJson({{"playerId", kite::Value("..")}});
  manager->startRecording();
  EXPECT_FALSE(manager->isRecording());
  // The refused start is reported through the delegate's failure callback, as a missing source is.
  EXPECT_EQ(delegate.failures.size(), 1u);

  // Space, slash and each UTF-8 byte of é are encoded; dots pass through unchanged.
  EXPECT_EQ(voice::percentEncode("a b/../é"), "a%20b%2F..%2F%C3%A9");
  // The scheme check ignores case; file and ftp addresses are refused.
  EXPECT_TRUE(voice::isWebAddress("HTTPS://voice.example/up"));
  EXPECT_FALSE(voice::isWebAddress("file:///etc/passwd"));
  EXPECT_FALSE(voice::isWebAddress("ftp://voice.example/"));
  EXPECT_EQ(voice::joinUrl("http://h/down/", "x.spx"), "http://h/down/x.spx");
  // joinUrl puts exactly one slash between base and name whether or not the base ends in one.
  EXPECT_EQ(voice::joinUrl("http://h/down", "x.spx"), "http://h/down/x.spx");
}

}  // namespace
