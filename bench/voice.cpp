// Voice messages: encoding and decoding speed in seconds of speech per CPU second, each
// beside a bare libspeex and libogg loop over the same 20 seconds of PCM (the ratio is the
// client's speed over the bare loop's). Encoding runs the recorder's encoder as a
// recording does (frames cut from 0.5-second buffers, pages appended to a file, on its
// thread); decoding runs the player's decoder over the file in memory.
#include <benchmark/benchmark.h>
#include <ogg/ogg.h>
#include <speex/speex.h>
#include <speex/speex_header.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/voice/Decapsulator.h"
#include "shell/voice/Encapsulator.h"

namespace {

// At 8000 samples per second, 160,000 samples make the 20 seconds each run is credited with.
constexpr double kSpeechSeconds = 20.0;
constexpr int kSamples = 160000;

// Built on the first call and kept for the whole program, so all four measured loops read the same
// PCM.
const std::vector<int16_t>& speechPcm() {
  static const std::vector<int16_t> pcm = [] {
    std::vector<int16_t> samples(kSamples);
    for (int i = 0; i < kSamples; ++i) {
      // A voice-like mix: a gliding fundamental, two partials and a slow envelope.
      const double t = i / 8000.0;
      // The fundamental glides between 100 and 180 Hz and the envelope between 0 and 1. The peak
      // is at most 6000 + 2500 + 1200 = 9700, well inside int16_t.
      const double f = 140 + 40 * std::sin(t * 1.3);
      const double envelope = 0.5 + 0.5 * std::sin(t * 3.1);
      samples[size_t(i)] = int16_t(envelope * (6000 * std::sin(2 * M_PI * f * t) +
                                               2500 * std::sin(2 * M_PI * 3 * f * t) +
                                               1200 * std::sin(2 * M_PI * 7 * f * t)));
    }
    return samples;
  }();
  return pcm;
}

// This counts CPU time of every thread of the process, so work done by the encoder on its own
// thread is included.
double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Speech seconds per CPU second of `run`, over enough runs to take about a CPU second.
template <class Run>
double speechPerCpuSecond(Run run) {
  // The loop runs for at least one CPU second and at least three runs. Example: 50 runs in 1.02 s
  // give 50 × 20 / 1.02 ≈ 980 seconds of speech per CPU second.
  int runs = 0;
  const double start = cpuSeconds();
  while (cpuSeconds() - start < 1.0 || runs < 3) {
    run();
    ++runs;
  }
  return runs * kSpeechSeconds / (cpuSeconds() - start);
}

// clientEncode writes this path, main reads it back for decoding and removes it at the end.
const std::string& filePath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / "bench-voice.spx").string();
  return path;
}

// The flag is atomic, so reading it here is defined whichever thread sets it.
class Finished : public EncapsulatingDelegate {
 public:
  void encapsulatingOver(const std::string&, const std::string&) override { done = true; }
  std::atomic<bool> done{false};
};

void clientEncode() {
  Finished finished;
  Encapsulator encapsulator(filePath());
  encapsulator.setDelegate(&finished);
  encapsulator.prepareForEncapsulating();
  const auto* bytes = reinterpret_cast<const uint8_t*>(speechPcm().data());
  // 160,000 samples are 320,000 bytes; each step of 8000 bytes is 4000 samples, or half a second,
  // giving 40 buffers.
  for (size_t at = 0; at < size_t(kSamples) * 2; at += 8000) {
    encapsulator.inputPCMDataFromBuffer(bytes + at, 8000);
  }
  // The run returns only after waitUntilIdle, so the timed run includes the encoder's remaining
  // work.
  encapsulator.stopEncapsulating(false);
  encapsulator.waitUntilIdle();
  benchmark::DoNotOptimize(finished.done.load());
}

// libspeex and libogg alone: the same header, the same packets and pages, into memory.
std::vector<uint8_t> bareEncode() {
  std::vector<uint8_t> out;
  ogg_stream_state stream;
  // The identification header is the first packet, marked beginning of stream.
  ogg_stream_init(&stream, 1234);
  SpeexHeader header;
  speex_init_header(&header, 8000, 1, &speex_nb_mode);
  header.vbr = 1;
  header.frames_per_packet = 1;
  int headerBytes = 0;
  char* headerPacket = speex_header_to_packet(&header, &headerBytes);
  ogg_packet packet{};
  packet.packet = reinterpret_cast<unsigned char*>(headerPacket);
  packet.bytes = headerBytes;
  packet.b_o_s = 1;
  ogg_stream_packetin(&stream, &packet);
  speex_header_free(headerPacket);
  ogg_page page;
  // An Ogg call that returned 0 produced no page, so nothing is appended.
  auto take = [&](int got) {
    if (!got) return;
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  // The flush puts the header alone on the first page, before any audio.
  take(ogg_stream_flush(&stream, &page));
  void* encoder = speex_encoder_init(&speex_nb_mode);
  int quality = 8;
  speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
  SpeexBits bits;
  speex_bits_init(&bits);
  std::vector<spx_int16_t> frame(160);
  char encoded[200];
  // 160,000 samples give 1000 frames of 160 samples, 20 ms each.
  for (int k = 0; k < kSamples / 160; ++k) {
    std::copy_n(speechPcm().begin() + k * 160, 160, frame.begin());
    speex_bits_reset(&bits);
    speex_encode_int(encoder, frame.data(), &bits);
    const int n = speex_bits_write(&bits, encoded, sizeof encoded);
    packet = ogg_packet{};
    packet.packet = reinterpret_cast<unsigned char*>(encoded);
    packet.bytes = n;
    // The granule position counts samples up to the end of this frame; data packets are numbered
    // from 2.
    packet.granulepos = 160 * (k + 1);
    packet.packetno = k + 2;
    ogg_stream_packetin(&stream, &packet);
    // pageout returns a page only once enough packets are buffered; the flush after the loop emits
    // the rest.
    take(ogg_stream_pageout(&stream, &page));
  }
  take(ogg_stream_flush(&stream, &page));
  speex_bits_destroy(&bits);
  speex_encoder_destroy(encoder);
  ogg_stream_clear(&stream);
  return out;
}

size_t clientDecode(const std::vector<uint8_t>& file) {
  // The flag never becomes false, so the whole file is decoded.
  const std::atomic<bool> keepGoing{true};
  size_t sum = 0;
  // The callback adds the low bit of each block's last sample, so the produced PCM is actually
  // read.
  const size_t produced = Decapsulator::convertOggToPCM(
      file, [&sum](const int16_t* samples, int count) { sum += size_t(samples[count - 1] & 1); },
      keepGoing);
  return produced + sum;
}

// libogg and libspeex alone: sync, one stream, one decoder for the whole file.
size_t bareDecode(const std::vector<uint8_t>& file) {
  ogg_sync_state sync;
  ogg_stream_state stream;
  ogg_sync_init(&sync);
  // The whole file goes into the sync buffer at once, so no further reads are needed.
  char* buffer = ogg_sync_buffer(&sync, long(file.size()));
  std::copy(file.begin(), file.end(), buffer);
  ogg_sync_wrote(&sync, long(file.size()));
  void* decoder = speex_decoder_init(&speex_nb_mode);
  SpeexBits bits;
  speex_bits_init(&bits);
  spx_int16_t out[160];
  size_t produced = 0;
  int pages = 0;
  ogg_page page;
  ogg_packet packet;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    // The stream takes its serial number from the first page.
    if (pages++ == 0) ogg_stream_init(&stream, ogg_page_serialno(&page));
    ogg_stream_pagein(&stream, &page);
    while (ogg_stream_packetout(&stream, &packet) == 1) {
      // libogg numbers decoded packets from 0; the first two are skipped as headers.
      if (packet.packetno < 2) continue;
      speex_bits_read_from(&bits, reinterpret_cast<char*>(packet.packet), int(packet.bytes));
      speex_decode_int(decoder, &bits, out);
      benchmark::DoNotOptimize(out[159]);
      // 320 is one frame of 160 samples at 2 bytes each, so `produced` counts bytes.
      produced += 320;
    }
  }
  speex_bits_destroy(&bits);
  speex_decoder_destroy(decoder);
  // With no page there is no initialised stream to clear.
  if (pages) ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  return produced;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Encoding runs first because it leaves the file that both decoding loops read.
  const double encode = speechPerCpuSecond(clientEncode);
  const double bareEncodeSpeed = speechPerCpuSecond([] { benchmark::DoNotOptimize(bareEncode()); });
  std::ifstream in(filePath(), std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  const double decode = speechPerCpuSecond([&] { benchmark::DoNotOptimize(clientDecode(file)); });
  const double bareDecodeSpeed =
      speechPerCpuSecond([&] { benchmark::DoNotOptimize(bareDecode(file)); });
  std::printf("voice encoding: %.0f s of speech per CPU second, bare loop %.0f, ratio %.2f\n",
              encode, bareEncodeSpeed, encode / bareEncodeSpeed);
  std::printf("voice decoding: %.0f s of speech per CPU second, bare loop %.0f, ratio %.2f\n",
              decode, bareDecodeSpeed, decode / bareDecodeSpeed);
  std::filesystem::remove(filePath());
  benchmark::Shutdown();
  return 0;
}
