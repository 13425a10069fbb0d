// Each subsystem's step of the program's end stops what the subsystem runs: every subsystem is
// made with its work under way, one kite::endProgram() runs the steps they asked for, as a
// script's os.exit does, and each work is found stopped. The end is the process's (the main
// thread's work and the session bus end for good), so this program holds no test that needs
// them afterwards.
#include <AL/alc.h>
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "extensions/assets-manager/AssetsManager.h"
#include "game/download/MFDownloader.h"
#include "game/net/CCSocket.h"
#include "kite/audio/CDAudioManager.h"
#include "kite/audio/SimpleAudioEngine.h"
#include "kite/audio/linux/AudioDevice.h"
#include "kite/audio/linux/AudioStreamPlayer.h"
#include "kite/base/Console.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/ProgramEnd.h"
#include "kite/base/Scheduler.h"
#include "kite/network/HttpClient.h"
#include "kite/platform/linux/CCAccelerometerDispatcher.h"
#include "kite/platform/linux/SessionBus.h"
#include "shell/LiveWork.h"
#include "shell/MainThread.h"
#include "shell/ShellTestSupport.h"
#include "shell/net/ShellHttp.h"
#include "shell/voice/VoiceQueue.h"
#include "support/SourcePath.h"
#include "support/StandInAccelerometer.h"
#include "support/Waits.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

// A loopback socket listening on a free port, closed when the object goes.
class Listener {
 public:
  Listener() {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (_fd >= 0 && ::bind(_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::listen(_fd, 4) == 0 &&
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      _port = ntohs(address.sin_port);
    }
  }
  ~Listener() {
    if (_fd >= 0) ::close(_fd);
    if (_accepted >= 0) ::close(_accepted);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int port() const { return _port; }
  // Hands the listening socket over (to a console, which closes it).
  int release() { return std::exchange(_fd, -1); }
  // Waits at most the hang guard for a connection and takes it.
  bool accept() {
    pollfd waiting{_fd, POLLIN, 0};
    if (::poll(&waiting, 1, int(std::chrono::milliseconds(test::kHangGuard).count())) <= 0) {
      return false;
    }
    _accepted = ::accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC);
    return _accepted >= 0;
  }

 private:
  int _fd = -1;
  int _accepted = -1;
  int _port = 0;
};

// A subsystem of the table: `start` makes it with its work under way, `expectStopped` checks
// it after the end.
struct Row {
  const char* name;
  std::function<void()> start;
  std::function<void()> expectStopped;
};

class EndStepsTest : public test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    kite::setLogSink([this](const char* line) {
      std::lock_guard lock(_logMutex);
      _log.emplace_back(line, std::strlen(line) - 1);
    });
    // A device of its own that sounds nowhere, whatever the machine has.
    kite::AudioDevice::setKind(kite::AudioDevice::Kind::Loopback);
  }

  // What a missing step left running is stopped here, so that a failure ends cleanly.
  void TearDown() override {
    shell::endMainThreadWork();
    if (_waiter.joinable()) _waiter.join();
    kite::extension::AssetsManager::abortAllUpdates();
    MFDownloader::fini();
    test::pumpUntil([] { return false; }, 0.05);
    if (_manager) _manager->release();
    kite::network::HttpClient::destroyInstance();
    if (_request) _request->release();
    CCSocket::destroyInstance();
    if (_console) _console->stop();
    _player.reset();
    KiteAudio::SimpleAudioEngine::destroyInstance();
    kite::AudioDevice::setKind(kite::AudioDevice::Kind::Default);
    CCAccelerometerDispatcher::destroyInstance();
    CCAccelerometerDispatcher::setSensorFolder(CCAccelerometerDispatcher::kDefaultSensorFolder);
    kite::setLogSink(nullptr);
    _holding.reset();  // lets go of the requests the end has cut
    ShellTest::TearDown();
  }

  std::vector<std::string> log() {
    std::lock_guard lock(_logMutex);
    return _log;
  }

  std::optional<test::HoldingServer> _holding{std::in_place};
  Listener _gameServer;
  Listener _consolePort;
  std::thread _waiter;
  std::atomic<int> _waited{-1};  // 1: the waiter's work ran; 0: it was let go unrun
  std::atomic<int> _busJobs{0};
  kite::extension::AssetsManager* _manager = nullptr;
  std::vector<int> _updateErrors;
  int _updateProgress = 0;
  kite::network::HttpRequest* _request = nullptr;
  std::unique_ptr<kite::Console> _console;
  std::unique_ptr<test::ConsoleClient> _consoleClient;
  std::unique_ptr<kite::AudioStreamPlayer> _player;

 private:
  std::mutex _logMutex;
  std::vector<std::string> _log;
};

TEST_F(EndStepsTest, EachStepStopsTheWorkOfItsSubsystem) {
  const std::string sensors = _root + "devices";
  auto* scheduler = kite::Director::getInstance()->getScheduler();

  // In the order of the steps, but for the main thread's work, which is begun last: starting
  // the others runs the main thread's queue.
  const Row rows[] = {
      {"reminders",
       [&] {
         kite::SessionBus::getInstance()->post("a reminder",
                                               [this](sd_bus*, const std::string&) { ++_busJobs; });
         ASSERT_TRUE(kite::SessionBus::getInstance()->waitUntilIdle(test::kHangGuard));
         ASSERT_EQ(_busJobs, 1);
       },
       [&] {
         // Refused at once, with its line: the bus's thread has been stopped.
         kite::SessionBus::getInstance()->post("a late reminder",
                                               [this](sd_bus*, const std::string&) { ++_busJobs; });
         EXPECT_THAT(log(),
                     Contains("session bus: \"a late reminder\" dropped, the client is ending"));
       }},
      {"voice",
       [] {
         VoiceQueue::shared()->async("a voice job", [] {});
         VoiceQueue::shared()->waitUntilIdle();
       },
       [] { EXPECT_EQ(VoiceQueue::existing(), nullptr); }},
      {"downloads",
       [&] {
         std::filesystem::create_directories(_root + "writable/update");
         _manager = kite::extension::AssetsManager::create(
             _holding->url("/package.zip").c_str(), "default", (_root + "writable/update/").c_str(),
             [this](int code) { _updateErrors.push_back(code); },
             [this](int percent) { _updateProgress = percent; }, nullptr);
         _manager->retain();
         _manager->update();
         ASSERT_TRUE(test::pumpUntil([this] { return _updateProgress > 0; }));
       },
       [&] {
         // The worker was joined: its last notice waits for the next frame.
         scheduler->update(0);
         EXPECT_THAT(_updateErrors, ElementsAre(kite::extension::AssetsManager::NETWORK));
         EXPECT_FALSE(_manager->isDownloading());
         EXPECT_THAT(log(), Contains("the update of " + _holding->url("/package.zip") +
                                     " is cut while downloading: the client is ending"));
       }},
      {"the game's downloads",
       [&] {
         MFDownloader* downloader = MFDownloader::getInstance();
         downloader->setWritePath(_root + "writable/");
         // Its size probe is held: an end that waited for it would see it time out.
         downloader->addTaskFile(_holding->url("/hold"));
         downloader->start(1);
         ASSERT_TRUE(test::waitUntil([this] { return _holding->requests("/hold") == 1; }));
       },
       [&] {
         EXPECT_EQ(MFDownloader::getInstance()->workerCount(), 0u);
         // The probe was stopped by the cut, not by its own time-out.
         EXPECT_EQ(MFDownloader::getInstance()->errorCode(), CURLE_ABORTED_BY_CALLBACK);
         EXPECT_FALSE(MFDownloader::getInstance()->isDownloading());
         EXPECT_THAT(log(), Contains("download: the batch is cut with 0 of 1 files fetched: the "
                                     "client is ending"));
       }},
      {"the scripts' HTTP client",
       [&] {
         _request = new kite::network::HttpRequest();
         _request->setUrl(_holding->url("/hold"));
         _request->setRequestType(kite::network::HttpRequest::Type::GET);
         kite::network::HttpClient::getInstance()->send(_request);
         ASSERT_TRUE(test::waitUntil([this] { return _holding->requests("/hold") == 2; }));
       },
       [&] {
         // The client has gone, its worker joined, and the request it held let go.
         EXPECT_EQ(_request->getReferenceCount(), 1u);
         EXPECT_THAT(log(), Contains("HTTP client: the request to " + _holding->url("/hold") +
                                     " is cut: the client is ending"));
       }},
      {"the shell's requests",
       [&] {
         ShellHttpRequest request;
         request.url = _holding->url("/hold");
         request.method = "GET";
         ShellHttp::sendAsynchronous(request, nullptr);
         ASSERT_TRUE(test::waitUntil([this] { return _holding->requests("/hold") == 3; }));
       },
       [&] {
         // Waited for, then named and left behind.
         EXPECT_THAT(log(), Contains("the HTTP request to " + _holding->url("/hold") +
                                     " is cut: the client is ending"));
       }},
      {"the server connection",
       [&] {
         CCSocket::getInstance()->connect("127.0.0.1", uint16_t(_gameServer.port()), true);
         ASSERT_TRUE(_gameServer.accept());
       },
       [&] {
         EXPECT_FALSE(CCSocket::getInstance()->hasDescriptor());
         EXPECT_THAT(log(), Contains("CCSocket: the connection to 127.0.0.1 port " +
                                     std::to_string(_gameServer.port()) + " is closed at the end"));
       }},
      {"the console",
       [&] {
         _console = std::make_unique<kite::Console>();
         ASSERT_TRUE(_console->listenOnFileDescriptor(_consolePort.release()));
         _consoleClient = std::make_unique<test::ConsoleClient>(_consolePort.port());
         ASSERT_TRUE(_consoleClient->connected());
       },
       [&] {
         EXPECT_FALSE(_console->isRunning());
         // Its client was closed with it (an open one would hold the wait to the hang guard).
         if (!_console->isRunning()) {
           EXPECT_TRUE(_consoleClient->closedByTheConsole());
         }
       }},
      {"the sound device",
       [] {
         kite::CDAudioManager::sharedManager();
         ASSERT_NE(alcGetCurrentContext(), nullptr);
       },
       [] { EXPECT_EQ(alcGetCurrentContext(), nullptr); }},
      {"the music streams",
       [&] {
         // A player the sound engine does not own, alive past the engine's step.
         _player = kite::AudioStreamPlayer::create(
             test::sourcePath("tests/fixtures/audio/music_ramp.wav"));
         ASSERT_NE(_player, nullptr);
         _player->play();
         ASSERT_TRUE(kite::AudioStreamPlayer::isRefilling());
       },
       [] { EXPECT_FALSE(kite::AudioStreamPlayer::isRefilling()); }},
      {"the accelerometer",
       [&] {
         test::writeStandInAccelerometer(sensors, "0", "-500", "1000");
         CCAccelerometerDispatcher::setSensorFolder(sensors);
         CCAccelerometerDispatcher::sharedAccelerometerDispather()->setAccelerometerEnabled(true);
         ASSERT_NE(CCAccelerometerDispatcher::sharedAccelerometerDispather()->getReader(), nullptr);
       },
       [] {
         // The one there now is a new one, reading nothing.
         EXPECT_EQ(CCAccelerometerDispatcher::sharedAccelerometerDispather()->getReader(), nullptr);
       }},
      {"the main thread's work",
       [&] {
         _waiter = std::thread([this] { _waited = shell::runInMainThreadAndWait([] {}) ? 1 : 0; });
         ASSERT_TRUE(test::waitUntil([] { return shell::mainThreadQueue().waiting() == 1; }));
       },
       [&] {
         EXPECT_TRUE(shell::mainThreadQueue().hasEnded());
         shell::endMainThreadWork();  // lets the waiter go all the same
         _waiter.join();
         EXPECT_EQ(_waited, 0);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.start();
    if (HasFatalFailure()) return;
  }

  kite::endProgram();

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.expectStopped();
  }
}

}  // namespace
