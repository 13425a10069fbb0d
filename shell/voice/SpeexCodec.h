#pragma once

#include <speex/speex_bits.h>

#include <cstdint>
#include <vector>

// Speex narrowband at 8000 Hz: one encoder and one decoder with their bit buffers, made by
// the first `open` and destroyed by the matching last `close` (opens are counted).
// Destroying the codec closes it once. One thread at a time.
class SpeexCodec {
 public:
  // Packets longer than this are never decoded.
  static constexpr int kMaxDecodedPacketBytes = 200;
  // Samples of one narrowband frame (20 ms at 8000 Hz).
  static constexpr int kNarrowbandFrameSamples = 160;

  SpeexCodec() = default;
  ~SpeexCodec();
  SpeexCodec(const SpeexCodec&) = delete;
  SpeexCodec& operator=(const SpeexCodec&) = delete;

  // Quality 1 to 10; other values do nothing.
  void open(int quality);
  void close();
  bool isOpen() const { return codecOpenedTimes > 0; }

  // Encodes one frame of `encodeFrameSize` samples; empty when the codec is not open or
  // the count is not one frame.
  std::vector<uint8_t> encode(const int16_t* samples, int count);
  // Decodes one packet into `decodeFrameSize` (160) samples of `output`; answers the sample
  // count, 0 when the codec is not open or the packet is longer than 200 bytes.
  int decode(const uint8_t* packet, int length, int16_t* output);

  int codecOpenedTimes = 0;
  int encodeFrameSize = 0;
  int decodeFrameSize = 0;

 private:
  SpeexBits encodeSpeexBits{};
  SpeexBits decodeSpeexBits{};
  void* encodeState = nullptr;
  void* decodeState = nullptr;
};
