/*
 * Wraps one Speex narrowband encoder and decoder pair behind an open count. The first valid `open`
 * creates both states and bit buffers and reads their frame sizes, and only the matching last
 * `close` destroys them. `encode` and `decode` handle one frame or packet at a time and return
 * nothing while the count is zero.
 */
#include "shell/voice/SpeexCodec.h"

#include <speex/speex.h>

#include <climits>
#include <cstddef>

SpeexCodec::~SpeexCodec() {
  // Setting the count to 1 makes the single `close` below destroy everything, however many opens
  // are still unmatched.
  if (codecOpenedTimes > 0) {
    codecOpenedTimes = 1;
    close();
  }
}

void SpeexCodec::open(int quality) {
  // An out-of-range quality returns before the count is raised, so it needs no matching close.
  if (quality < 1 || quality > 10) return;
  if (codecOpenedTimes++ > 0) return;
  speex_bits_init(&encodeSpeexBits);
  speex_bits_init(&decodeSpeexBits);
  encodeState = speex_encoder_init(&speex_nb_mode);
  decodeState = speex_decoder_init(&speex_nb_mode);
  speex_encoder_ctl(encodeState, SPEEX_SET_QUALITY, &quality);
  speex_encoder_ctl(encodeState, SPEEX_GET_FRAME_SIZE, &encodeFrameSize);
  speex_decoder_ctl(decodeState, SPEEX_GET_FRAME_SIZE, &decodeFrameSize);
}

void SpeexCodec::close() {
  if (codecOpenedTimes <= 0 || --codecOpenedTimes > 0) return;
  speex_bits_destroy(&encodeSpeexBits);
  speex_bits_destroy(&decodeSpeexBits);
  speex_encoder_destroy(encodeState);
  speex_decoder_destroy(decodeState);
  encodeState = nullptr;
  decodeState = nullptr;
}

std::vector<uint8_t> SpeexCodec::encode(const int16_t* samples, int count) {
  if (!isOpen() || count != encodeFrameSize) return {};
  // The encoder takes non-const input (it does not change it).
  std::vector<spx_int16_t> frame(samples, samples + count);
  // Reset for each frame, so each packet carries exactly one frame's bits.
  speex_bits_reset(&encodeSpeexBits);
  speex_encode_int(encodeState, frame.data(), &encodeSpeexBits);
  std::vector<uint8_t> bytes(static_cast<std::size_t>(speex_bits_nbytes(&encodeSpeexBits)));
  const int written =
      speex_bits_write(&encodeSpeexBits, reinterpret_cast<char*>(bytes.data()), int(bytes.size()));
  // Trimmed to the byte count `speex_bits_write` reports.
  bytes.resize(static_cast<std::size_t>(written));
  return bytes;
}

int SpeexCodec::decode(const uint8_t* packet, int length, int16_t* output) {
  if (!isOpen() || length < 0 || length > kMaxDecodedPacketBytes) return 0;
  // The bit reader copies the packet: it never reads past `length` bytes.
  speex_bits_read_from(&decodeSpeexBits, reinterpret_cast<const char*>(packet), length);
  speex_decode_int(decodeState, &decodeSpeexBits, output);
  return decodeFrameSize;
}
