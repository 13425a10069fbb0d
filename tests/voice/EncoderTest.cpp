/*
 * Records PCM through the voice encoder and reads the file back as Ogg pages, checking the header
 * and comment packets, the number of audio packets and their granule positions. The fixture is
 * also the encoder's delegate: each finished file is appended under a mutex and wakes
 * waitFinished. Tests therefore wait for that report instead of reading the file as soon as
 * stopEncapsulating returns. Within a test one Encapsulator is reused by giving it a new file
 * name. The reference tools, the default-name rule and the codec's counted opens are checked on
 * their own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "shell/voice/Encapsulator.h"
#include "shell/voice/SpeexCodec.h"
#include "support/SetUpPackages.h"
#include "voice/VoiceTestSupport.h"

namespace {

using voicetest::OggPage;

class EncoderTest : public ::testing::Test, public EncapsulatingDelegate {
 protected:
  // mkdtemp replaces the X's in place and creates the folder, so each test writes into a new
  // directory. The trailing slash lets names be appended directly.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-voice-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern + "/";
  }
  // The error_code form keeps a failed removal from throwing out of the tear-down.
  void TearDown() override {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }

  // Called by the encoder when a file is done, and it can come from another thread, hence the
  // lock. The second argument is ignored.
  void encapsulatingOver(const std::string& fileName, const std::string&) override {
    std::lock_guard lock(mutex);
    finished.push_back(fileName);
    changed.notify_all();
  }
  // Waits until at least count reports have arrived in total, since finished is never cleared
  // within a test. Returns false after the timeout, and the tests turn that into a failed
  // assertion.
  bool waitFinished(size_t count, double seconds = 10) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::duration<double>(seconds),
                            [&] { return finished.size() >= count; });
  }

  // Records `pcm` into a new file, fed in pieces as a capture would; answers the path.
  std::string encode(const std::vector<uint8_t>& pcm, const std::string& name = "message.spx") {
    const std::string path = folder + name;
    // The first encode creates the encoder and attaches the delegate. Later ones reuse it with the
    // new path.
    if (!encapsulator) {
      encapsulator = std::make_unique<Encapsulator>(path);
      encapsulator->setDelegate(this);
    } else {
      encapsulator->resetWithFileName(path);
    }
    encapsulator->prepareForEncapsulating();
    // Feeds 8000-byte pieces with a shorter last one. 32000 bytes go in as four full pieces; 33000
    // bytes as four pieces plus 1000.
    for (size_t at = 0; at < pcm.size(); at += 8000) {
      encapsulator->inputPCMDataFromBuffer(pcm.data() + at,
                                           std::min<size_t>(8000, pcm.size() - at));
    }
    // false is a normal stop; the cancel test passes true.
    encapsulator->stopEncapsulating(false);
    return path;
  }

  // The audio packets' granule positions: one per packet, read from the page ends.
  static std::vector<int64_t> audioGranules(const std::vector<OggPage>& pages) {
    std::vector<int64_t> ends;
    for (size_t i = 2; i < pages.size(); ++i) ends.push_back(pages[i].granule);
    return ends;
  }
  // Counts packets from page 2 on, leaving out the header and comment pages.
  static size_t audioPackets(const std::vector<OggPage>& pages) {
    size_t count = 0;
    for (size_t i = 2; i < pages.size(); ++i) count += pages[i].packets.size();
    return count;
  }

  std::string folder;
  std::unique_ptr<Encapsulator> encapsulator;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> finished;
};

TEST_F(EncoderTest, TwoSecondsGiveTheHeaderPagesThenOneHundredPacketsWithTheirGranules) {
  const std::string path = encode(voicetest::sinePcm(2.0));
  ASSERT_TRUE(waitFinished(1));
  EXPECT_EQ(finished[0], path);
  const std::vector<uint8_t> file = voicetest::readFileBytes(path);
  const std::vector<OggPage> pages = voicetest::readOggPages(file);
  ASSERT_GE(pages.size(), 3u);

  // Page 0: the 80-byte header alone, beginning of stream, granule 0.
  ASSERT_EQ(pages[0].packets.size(), 1u);
  const std::vector<uint8_t>& header = pages[0].packets[0];
  ASSERT_EQ(header.size(), 80u);
  EXPECT_EQ(pages[0].flags, 0x02);
  EXPECT_EQ(pages[0].granule, 0);
  EXPECT_EQ(std::string(header.begin(), header.begin() + 8), "Speex   ");
  EXPECT_EQ(header[27], 0);  // the version text is zero-padded
  // Each pair is an offset into the header and the signed 32-bit little-endian value expected
  // there.
  const std::pair<size_t, int32_t> fields[] = {{28, 1}, {32, 80}, {36, 8000}, {40, 0}, {44, 4},
                                               {48, 1}, {52, -1}, {56, 160},  {60, 1}, {64, 1},
                                               {68, 0}, {72, 0},  {76, 0}};
  for (const auto& [offset, value] : fields) {
    EXPECT_EQ(int32_t(voicetest::littleEndian32(header, offset)), value) << "offset " << offset;
  }
  EXPECT_LE(pages[0].serial, 8887u);

  // Page 1: the 35-byte comment alone.
  ASSERT_EQ(pages[1].packets.size(), 1u);
  const std::vector<uint8_t>& comment = pages[1].packets[0];
  ASSERT_EQ(comment.size(), 35u);
  // The comment is a 4-byte length of 27, then 27 bytes of text starting with "Encoded with:",
  // then a 4-byte zero at 4 + 27 = 31. That makes 35 bytes.
  EXPECT_EQ(voicetest::littleEndian32(comment, 0), 27u);
  EXPECT_EQ(std::string(comment.begin() + 4, comment.begin() + 17), "Encoded with:");
  EXPECT_EQ(voicetest::littleEndian32(comment, 31), 0u);
  EXPECT_EQ(pages[1].granule, 0);

  // Audio: 100 packets of one frame each; the last page ends at 16000 samples, each page
  // at a multiple of 160, and no page ends the stream.
  EXPECT_EQ(audioPackets(pages), 100u);
  int64_t packetsSoFar = 0;
  // Granules count samples so far at 160 per packet: pages of 5 and then 7 packets end at 800 and
  // 1920. Sequence numbers equal the page index, so no page is skipped.
  for (size_t i = 2; i < pages.size(); ++i) {
    packetsSoFar += int64_t(pages[i].packets.size());
    EXPECT_EQ(pages[i].granule, 160 * packetsSoFar) << "page " << i;
    EXPECT_EQ(pages[i].flags & 0x06, 0) << "page " << i;
    EXPECT_EQ(pages[i].serial, pages[0].serial);
    EXPECT_EQ(pages[i].sequence, i);
  }
  // 100 packets of 160 samples end at 16000.
  EXPECT_EQ(pages.back().granule, 16000);
  for (size_t i = 2; i < pages.size(); ++i) {
    // No packet exceeds 200 bytes, and the codec test shows a 201-byte packet being refused by the
    // decoder.
    for (const auto& packet : pages[i].packets) EXPECT_LE(packet.size(), 200u);
  }
}

TEST_F(EncoderTest, TwentySecondsEndAtTheThousandthPacket) {
  const std::string path = encode(voicetest::sinePcm(20.0, 300));
  ASSERT_TRUE(waitFinished(1));
  const std::vector<OggPage> pages = voicetest::readOggPages(voicetest::readFileBytes(path));
  ASSERT_GE(pages.size(), 3u);
  EXPECT_EQ(audioPackets(pages), 1000u);
  // 1000 packets of 160 samples end at 160000.
  EXPECT_EQ(pages.back().granule, 160000);
}

TEST_F(EncoderTest, OnlyWholeFramesAreEncoded) {
  const struct {
    size_t bytes;
    size_t packets;
  } cases[] = {{319, 0}, {320, 1}, {320 * 5 + 319, 5}, {320 * 6, 6}};
  int n = 0;
  for (const auto& c : cases) {
    // A new file name per case. The count passed to waitFinished grows by one each time because
    // the reports accumulate.
    const std::string path =
        encode(voicetest::pcmBytes(c.bytes), "tail" + std::to_string(n++) + ".spx");
    ASSERT_TRUE(waitFinished(size_t(n)));
    const std::vector<OggPage> pages = voicetest::readOggPages(voicetest::readFileBytes(path));
    // The two header pages are written even when no frame is.
    ASSERT_GE(pages.size(), 2u) << c.bytes;
    EXPECT_EQ(audioPackets(pages), c.packets) << c.bytes << " bytes";
  }
}

TEST_F(EncoderTest, ACancelledRecordingGetsNoLastPageAndNoReport) {
  const std::string path = folder + "cancelled.spx";
  encapsulator = std::make_unique<Encapsulator>(path);
  encapsulator->setDelegate(this);
  encapsulator->prepareForEncapsulating();
  const std::vector<uint8_t> pcm = voicetest::sinePcm(1.0);
  encapsulator->inputPCMDataFromBuffer(pcm.data(), pcm.size());
  encapsulator->stopEncapsulating(true);
  // A later normal stop does not undo the cancel.
  encapsulator->stopEncapsulating(false);
  // No report comes after a cancel, so the test waits for the encoder to go idle rather than for
  // finished.
  encapsulator->waitUntilIdle();
  EXPECT_TRUE(finished.empty());
  const std::vector<OggPage> pages = voicetest::readOggPages(voicetest::readFileBytes(path));
  ASSERT_GE(pages.size(), 2u);
  // Whatever audio made it out came on full pages only: fewer than the 50 packets fed.
  EXPECT_LT(audioPackets(pages), 50u);
}

TEST_F(EncoderTest, TheDebianToolsReadTheFiles) {
  if (!voicetest::voiceToolsInstalled()) {
    TEST_SKIP_WITHOUT_PACKAGE("speex oggz-tools") << "speex and oggz-tools are not installed";
  }
  const std::string path = encode(voicetest::sinePcm(2.0, 500));
  ASSERT_TRUE(waitFinished(1));
  // No page carries the end-of-stream flag, hence --prefix.
  const voicetest::CommandResult validated =
      voicetest::runCommand("oggz-validate --prefix '" + path + "'");
  EXPECT_EQ(validated.status, 0) << validated.output;
  const std::string raw = folder + "decoded.raw";
  const voicetest::CommandResult decoded =
      voicetest::runCommand("speexdec '" + path + "' '" + raw + "'");
  ASSERT_EQ(decoded.status, 0) << decoded.output;
  // Two seconds of 160-sample frames decode to 16000 samples of 2 bytes, which is 32000 bytes.
  EXPECT_EQ(std::filesystem::file_size(raw), 32000u);
}

TEST_F(EncoderTest, TwoRecordingsInOneSecondKeepBothFiles) {
  // Points the writable path at the temporary folder, so default names land under its voice/
  // subfolder.
  kite::FileUtilsLinux::setWritablePath(folder);
  // Names taken within one second (or across its end) never meet.
  const std::string first = Encapsulator::defaultFileName();
  // The first name now exists on disk, so the second call must choose another. The pattern allows
  // an optional -1 suffix.
  voicetest::writeFileBytes(first, {1, 2, 3});
  const std::string second = Encapsulator::defaultFileName();
  // The writable path is restored and the file utilities instance dropped right after the names
  // are taken, before any check runs.
  kite::FileUtilsLinux::setWritablePath("");
  kite::FileUtils::destroyInstance();
  EXPECT_EQ(first.rfind(folder + "voice/", 0), 0u) << first;
  EXPECT_NE(second, first);
  EXPECT_THAT(second, ::testing::MatchesRegex(".*/voice/[0-9]+(-1)?\\.spx"));
  // The file already there is left untouched.
  EXPECT_EQ(voicetest::readFileBytes(first), (std::vector<uint8_t>{1, 2, 3}));
}

// Opens are counted: open(0) does not open, two opens need two closes, and after the last close
// decoding yields 0 samples.
TEST(SpeexCodecTest, OpensAreCountedAndLongPacketsAreNotDecoded) {
  SpeexCodec codec;
  codec.open(0);
  EXPECT_FALSE(codec.isOpen());
  int16_t frame[160] = {};
  // Nothing is encoded while the codec is closed.
  EXPECT_TRUE(codec.encode(frame, 160).empty());
  codec.open(8);
  codec.open(4);
  EXPECT_EQ(codec.encodeFrameSize, 160);
  EXPECT_EQ(codec.decodeFrameSize, 160);
  const std::vector<uint8_t> packet = codec.encode(frame, 160);
  EXPECT_FALSE(packet.empty());
  // Only a whole 160-sample frame is encoded; 159 samples give an empty result.
  EXPECT_TRUE(codec.encode(frame, 159).empty());
  int16_t out[160];
  EXPECT_EQ(codec.decode(packet.data(), int(packet.size()), out), 160);
  std::vector<uint8_t> longPacket(201, 0x55);
  // A 201-byte packet, one byte over the longest the encoder writes, decodes to 0 samples.
  EXPECT_EQ(codec.decode(longPacket.data(), 201, out), 0);
  codec.close();
  EXPECT_TRUE(codec.isOpen());
  codec.close();
  EXPECT_FALSE(codec.isOpen());
  EXPECT_EQ(codec.decode(packet.data(), int(packet.size()), out), 0);
}

}  // namespace
