/*
 * Plays voice files through the real sound engine, switched to the loopback device at 8000 Hz, so
 * the test renders the mix itself and reads back what was played. Files come from the encoder. A
 * Decapsulator decodes them into PCM for its RawAudioDataPlayer, which queues buffers that the
 * player's thread refills, and the delegate hears one end per playback. The tests check buffer
 * sizes, match the sound against the reference decoder, see damaged files end and follow
 * PlayerManager as it replaces one playback with the next. The fixture restores the mixer rate and
 * device kind afterwards.
 */
#include <AL/alc.h>
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "kite/audio/CDSoundEngine.h"
#include "kite/audio/linux/AudioDevice.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "shell/voice/Decapsulator.h"
#include "shell/voice/Encapsulator.h"
#include "shell/voice/PlayerManager.h"
#include "shell/voice/RawAudioDataPlayer.h"
#include "shell/voice/VoiceQueue.h"
#include "support/SetUpPackages.h"
#include "support/Waits.h"
#include "voice/VoiceTestSupport.h"

namespace {

// Counts what it hears, from any thread.
class PlayerTestDelegate : public PlayingDelegate, public DecapsulatingDelegate {
 public:
  // Both callbacks only count, under the mutex, since they can arrive from the player's thread.
  void playingStoped() override { bump(stops); }
  void decapsulatingAndPlayingOver(Decapsulator*) override { bump(overs); }
  // Counts are read under the same lock the callbacks write them under.
  int stopCount() {
    std::lock_guard lock(mutex);
    return stops;
  }
  int overCount() {
    std::lock_guard lock(mutex);
    return overs;
  }
  std::mutex mutex;
  int stops = 0;
  int overs = 0;

 private:
  void bump(int& counter) {
    std::lock_guard lock(mutex);
    ++counter;
  }
};

// The sound engine mixes at 8000 Hz through the loopback device, so that what the voice
// player plays can be rendered and compared sample by sample.
class VoicePlayerTest : public ::testing::Test, public EncapsulatingDelegate {
 protected:
  // The skip comes before the folder is made. The tear-down, which gtest still runs, then finds an
  // empty folder and a null engine and touches neither.
  void SetUp() override {
    if (!kite::AudioDevice::loopbackAvailable()) {
      GTEST_SKIP() << "this OpenAL has no loopback device: playback cannot be checked";
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-play-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern + "/";
    kite::Director::getInstance();
    // The device kind and mixer rate are set before the engine is constructed, so the engine is
    // built with them.
    kite::AudioDevice::setKind(kite::AudioDevice::Kind::Loopback);
    kite::CDSoundEngine::setMixerSampleRate(8000);
    engine = new kite::CDSoundEngine();
    ASSERT_TRUE(engine->functioning());
  }
  // The voice singletons are destroyed before the engine is released and pending autoreleased
  // objects are freed. The mixer rate and device kind then go back to their defaults for later
  // tests.
  void TearDown() override {
    PlayerManager::destroyInstance();
    VoiceQueue::destroyInstance();
    if (engine) engine->release();
    kite::PoolManager::getInstance()->getCurrentPool()->clear();
    kite::CDSoundEngine::setMixerSampleRate(float(kite::kCDSampleRateDefault));
    kite::AudioDevice::setKind(kite::AudioDevice::Kind::Default);
    std::error_code error;
    if (!folder.empty()) std::filesystem::remove_all(folder, error);
  }

  void encapsulatingOver(const std::string&, const std::string&) override {
    std::lock_guard lock(encodedMutex);
    encoded = true;
    encodedChanged.notify_all();
  }
  // A voice file of `seconds` of a sine, made by the encoder.
  std::string makeVoiceFile(const std::string& name, double seconds, double hertz = 440) {
    const std::string path = folder + name;
    {
      // encoded is cleared under the lock before each file, so an earlier file's report cannot
      // satisfy this file's check.
      std::lock_guard lock(encodedMutex);
      encoded = false;
    }
    Encapsulator encapsulator(path);
    encapsulator.setDelegate(this);
    encapsulator.prepareForEncapsulating();
    const std::vector<uint8_t> pcm = voicetest::sinePcm(seconds, hertz);
    encapsulator.inputPCMDataFromBuffer(pcm.data(), pcm.size());
    encapsulator.stopEncapsulating(false);
    // Waiting until idle lets the file be complete, and reported as the next line checks, before
    // the local encoder is destroyed at the end of the function.
    encapsulator.waitUntilIdle();
    EXPECT_TRUE(encoded);
    return path;
  }

  // Renders the mix in small steps (the player's thread refills between them) until the
  // condition holds; the left channel of what was rendered.
  std::vector<int16_t> renderUntil(
      const std::function<bool()>& done,
      double seconds = std::chrono::duration<double>(test::kHangGuard).count()) {
    std::vector<int16_t> left;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // 200 frames is 25 ms at 8000 Hz, and the 3 ms pause gives the player's thread time to queue
    // more. The loop also stops at the deadline, so a playback that never ends fails its check
    // instead of hanging.
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      renderInto(left, 200);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return left;
  }

  // Renders what `player` has queued, never more, until the condition holds: the player's
  // thread may be late to queue the next buffer on a busy machine, and rendering past the
  // queue would play a gap that the file does not have. The left channel of what was rendered.
  std::vector<int16_t> renderPlayback(RawAudioDataPlayer* player,
                                      const std::function<bool()>& done) {
    std::vector<int16_t> left;
    const bool ended = test::pumpUntil(
        [&] {
          size_t queued = 0;
          // Queued samples are the queued bytes halved, two bytes a sample. With 2000 samples
          // queued and 1900 rendered the step is 100, and with nothing new queued nothing is
          // rendered.
          for (size_t bytes : player->queuedBufferSizes()) queued += bytes / 2;
          const int step = int(std::min<size_t>(200, queued - left.size()));
          if (step > 0) renderInto(left, step);
        },
        done);
    EXPECT_TRUE(ended) << "the playback never ended";
    return left;
  }

  // Renders `count` frames of the mix and keeps their left channel in `left`.
  void renderInto(std::vector<int16_t>& left, int count) {
    // The device renders interleaved stereo, two samples per frame, and the even positions are the
    // left channel.
    std::vector<int16_t> frames(size_t(2 * count));
    EXPECT_TRUE(kite::AudioDevice::render(engine->openALDevice(), frames.data(), count));
    for (int i = 0; i < count; ++i) left.push_back(frames[size_t(2 * i)]);
  }

  std::string folder;
  kite::CDSoundEngine* engine = nullptr;
  std::mutex encodedMutex;
  std::condition_variable encodedChanged;
  bool encoded = false;
};

// The best normalised correlation of `a` against `b` shifted by 0..maxLag samples.
double bestCorrelation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int maxLag) {
  // Starts at -1, which is also the result when no lag has energy in both signals.
  double best = -1;
  for (int lag = 0; lag <= maxLag; ++lag) {
    double ab = 0, aa = 0, bb = 0;
    // At lag 3, a[3], a[4], ... are set against b[0], b[1], ..., for as far as both vectors reach.
    for (size_t i = 0; i + size_t(lag) < a.size() && i < b.size(); ++i) {
      const double x = a[i + size_t(lag)], y = b[i];
      ab += x * y;
      aa += x * x;
      bb += y * y;
    }
    // The normalised value lies between -1 and 1; 1 means a, shifted by lag, is b scaled.
    if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
  }
  return best;
}

// Two seconds encode to 100 packets, which become 32000 stored bytes queued as 32 buffers of 1000
// bytes.
TEST_F(VoicePlayerTest, AHundredPacketFilePlaysInThirtyTwoBuffersThenEndsOnce) {
  const std::string path = makeVoiceFile("two.spx", 2.0);
  PlayerTestDelegate delegate;
  Decapsulator decapsulator(path);
  decapsulator.setDelegate(&delegate);
  decapsulator.play();
  renderUntil([&] { return delegate.overCount() > 0; });
  ASSERT_EQ(delegate.overCount(), 1);
  EXPECT_EQ(decapsulator.player()->storedBytes(), 32000u);
  EXPECT_EQ(decapsulator.player()->queuedBufferSizes(), std::vector<size_t>(32, 1000));
  // A further tenth of a second of rendering checks that the end is not reported a second time.
  renderUntil([] { return false; }, 0.1);
  EXPECT_EQ(delegate.overCount(), 1);
}

TEST_F(VoicePlayerTest, TheRenderedSoundMatchesTheReferenceDecoder) {
  if (!voicetest::voiceToolsInstalled())
    TEST_SKIP_WITHOUT_PACKAGE("speex oggz-tools") << "speex or oggz-tools is not installed";
  const std::string path = makeVoiceFile("reference.spx", 1.0, 350);
  const std::string raw = folder + "reference.raw";
  ASSERT_EQ(voicetest::runCommand("speexdec '" + path + "' '" + raw + "'").status, 0);
  const std::vector<uint8_t> bytes = voicetest::readFileBytes(raw);
  std::vector<int16_t> reference(bytes.size() / 2);
  std::memcpy(reference.data(), bytes.data(), reference.size() * 2);
  // 8000 samples is one second at 8000 Hz.
  ASSERT_EQ(reference.size(), 8000u);

  PlayerTestDelegate delegate;
  Decapsulator decapsulator(path);
  decapsulator.setDelegate(&delegate);
  decapsulator.play();
  // Rendering starts once the player has queued its first buffers.
  ASSERT_TRUE(
      test::waitUntil([&] { return decapsulator.player()->queuedBufferSizes().size() >= 4; }));
  const std::vector<int16_t> rendered =
      renderPlayback(decapsulator.player(), [&] { return delegate.overCount() > 0; });
  ASSERT_EQ(delegate.overCount(), 1);
  ASSERT_GE(rendered.size(), reference.size());
  // Lags up to 400 samples, 50 ms at 8000 Hz, absorb any delay before playback starts.
  EXPECT_GT(bestCorrelation(rendered, reference, 400), 0.97);
  // Not silence: the level is that of the sine, panned to the middle.
  double energy = 0;
  for (int16_t v : rendered) energy += double(v) * v;
  EXPECT_GT(std::sqrt(energy / double(rendered.size())), 2000);
}

TEST_F(VoicePlayerTest, AReferenceEncodedFilePlays) {
  if (!voicetest::voiceToolsInstalled())
    TEST_SKIP_WITHOUT_PACKAGE("speex oggz-tools") << "speex or oggz-tools is not installed";
  const std::string raw = folder + "input.raw";
  voicetest::writeFileBytes(raw, voicetest::sinePcm(1.5, 600));
  const std::string path = folder + "reference-encoder.spx";
  // speexenc -n at 8000 Hz writes the reference encoder's version of a 600 Hz sine.
  ASSERT_EQ(voicetest::runCommand("speexenc -n --rate 8000 '" + raw + "' '" + path + "'").status,
            0);
  std::vector<uint8_t> file = voicetest::readFileBytes(path);
  std::atomic<bool> keepGoing{true};
  // The callback discards the PCM and only the returned byte count is kept. keepGoing stays true,
  // so the conversion is never told to stop.
  size_t produced = Decapsulator::convertOggToPCM(
      file, [](const int16_t*, int) {}, keepGoing);
  // 1.5 s is 12000 samples, or 24000 bytes. Up to two extra 320-byte frames are allowed above
  // that.
  EXPECT_GE(produced, 24000u);
  EXPECT_LE(produced, 24000u + 2 * 320u);

  PlayerTestDelegate delegate;
  Decapsulator decapsulator(path);
  decapsulator.setDelegate(&delegate);
  decapsulator.play();
  renderUntil([&] { return delegate.overCount() > 0; });
  EXPECT_EQ(delegate.overCount(), 1);
  // Played through the Decapsulator, the stored bytes must equal what the converter produced.
  EXPECT_EQ(decapsulator.player()->storedBytes(), produced);
}

TEST_F(VoicePlayerTest, DamagedOrForeignFilesStillEnd) {
  const std::string good = makeVoiceFile("good.spx", 1.0);
  const std::vector<uint8_t> goodBytes = voicetest::readFileBytes(good);
  const std::vector<voicetest::OggPage> pages = voicetest::readOggPages(goodBytes);
  ASSERT_GE(pages.size(), 3u);

  // A page whose one packet is 300 bytes long, after the good header pages.
  std::vector<uint8_t> longPacket(goodBytes.begin(), goodBytes.begin() + 28 + 80 + 28 + 35);
  {
    ogg_stream_state stream;
    ogg_stream_init(&stream, int(pages[0].serial));
    // Page and packet numbers continue after the two header pages under the good file's serial, so
    // only the packet's length is out of line.
    stream.pageno = 2;
    stream.packetno = 2;
    std::vector<uint8_t> body(300, 0x5a);
    ogg_packet packet{};
    packet.packet = body.data();
    packet.bytes = 300;
    packet.granulepos = 160;
    packet.packetno = 2;
    ogg_stream_packetin(&stream, &packet);
    ogg_page page;
    ASSERT_NE(ogg_stream_flush(&stream, &page), 0);
    longPacket.insert(longPacket.end(), page.header, page.header + page.header_len);
    longPacket.insert(longPacket.end(), page.body, page.body + page.body_len);
    ogg_stream_clear(&stream);
  }
  std::vector<uint8_t> flipped = goodBytes;
  // Flips every 97th byte from 200 on, past the 171 bytes of header pages, so the headers stay
  // intact.
  for (size_t i = 200; i < flipped.size(); i += 97) flipped[i] ^= 0xa5;

  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    // An upper bound on the converter's output in bytes. 16000 is the whole good file's one
    // second.
    size_t maxPcm;
  } cases[] = {
      {"empty.spx", {}, 0},
      {"text.spx", std::vector<uint8_t>(5000, 'x'), 0},
      {"headers-only.spx",
       std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + 28 + 80 + 28 + 35), 0},
      {"truncated.spx",
       std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + long(goodBytes.size() / 2)),
       16000},
      {"long-packet.spx", longPacket, 0},
      {"flipped.spx", flipped, 16000},
      {"no-header.spx", std::vector<uint8_t>(goodBytes.begin() + 28 + 80, goodBytes.end()), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + c.name;
    voicetest::writeFileBytes(path, c.bytes);
    std::atomic<bool> keepGoing{true};
    // The converter is checked on the bytes in memory; the same bytes are then played from disk
    // and must end exactly once.
    EXPECT_LE(Decapsulator::convertOggToPCM(
                  c.bytes, [](const int16_t*, int) {}, keepGoing),
              c.maxPcm);
    PlayerTestDelegate delegate;
    Decapsulator decapsulator(path);
    decapsulator.setDelegate(&delegate);
    decapsulator.play();
    renderUntil([&] { return delegate.overCount() > 0; });
    EXPECT_EQ(delegate.overCount(), 1);
  }
  // A missing file and one above the size cap end too.
  for (const std::string name : {"missing.spx", "huge.spx"}) {
    SCOPED_TRACE(name);
    if (name == "huge.spx") {
      std::vector<uint8_t> huge = goodBytes;
      huge.resize(3 << 20, 0);
      voicetest::writeFileBytes(folder + name, huge);
    }
    PlayerTestDelegate delegate;
    Decapsulator decapsulator(folder + name);
    decapsulator.setDelegate(&delegate);
    decapsulator.play();
    renderUntil([&] { return delegate.overCount() > 0; });
    EXPECT_EQ(delegate.overCount(), 1);
    EXPECT_EQ(decapsulator.player()->storedBytes(), 0u);
  }
}

// Replacing a playback stops the first with one report to its delegate, and the first's natural
// end is never reported.
TEST_F(VoicePlayerTest, TheManagerEndsOnePlaybackBeforeTheNextAndSkipsOtherKinds) {
  const std::string first = makeVoiceFile("first.spx", 2.0);
  const std::string second = makeVoiceFile("second.spx", 0.5);
  PlayerManager* manager = PlayerManager::sharedManager();
  PlayerTestDelegate a, b, c;
  manager->playAudioWithFileName(first, &a);
  EXPECT_TRUE(manager->isPlaying());
  EXPECT_EQ(a.stopCount(), 0);
  // A second play stops the first (its delegate hears it) before starting.
  manager->playAudioWithFileName(second, &b);
  EXPECT_EQ(a.stopCount(), 1);
  EXPECT_EQ(b.stopCount(), 0);
  // The half-second file plays to its end, which b hears as its one stop, and the manager is left
  // idle.
  renderUntil([&] { return b.stopCount() > 0; });
  EXPECT_EQ(b.stopCount(), 1);
  EXPECT_FALSE(manager->isPlaying());
  // The first playback's end is never reported: it was replaced.
  renderUntil([] { return false; }, 0.2);
  // Waiting for the voice queue after the extra render lets any late report arrive before the
  // count is checked.
  VoiceQueue::shared()->waitUntilIdle();
  EXPECT_EQ(a.stopCount(), 1);

  // Not ".spx" nor ".mp3": not played; the current delegate hears a stop, the new one not.
  const std::string ogg = folder + "message.ogg";
  voicetest::writeFileBytes(ogg, voicetest::readFileBytes(second));
  // An unsupported extension stops the current playback, b's second stop, but c hears nothing. The
  // name is still recorded.
  manager->playAudioWithFileName(ogg, &c);
  EXPECT_EQ(b.stopCount(), 2);
  EXPECT_EQ(c.stopCount(), 0);
  EXPECT_FALSE(manager->isPlaying());
  EXPECT_EQ(manager->filename(), ogg);

  // A delegate that goes away is not called again.
  manager->forgetDelegate(&b);
  // After forgetDelegate, the stop reaches no delegate, so b's count stays at 2.
  manager->stopPlaying();
  EXPECT_EQ(b.stopCount(), 2);
}

// With no current audio context the player queues nothing. startPlay reports the end at once, and
// later input neither queues buffers nor reports again.
TEST(VoiceOutputTest, WithoutASoundDeviceTheEndComesAtOnce) {
  if (alcGetCurrentContext()) GTEST_SKIP() << "a sound engine of another test is still current";
  int overs = 0;
  RawAudioDataPlayer player;
  player.setPlayingOverHandler([&] { ++overs; });
  player.startPlay();
  EXPECT_EQ(overs, 1);
  player.inputNewDataFromBuffer(std::vector<uint8_t>(4000).data(), 4000);
  player.setIsDataInputOver(true);
  EXPECT_EQ(overs, 1);
  EXPECT_TRUE(player.queuedBufferSizes().empty());
}

}  // namespace
