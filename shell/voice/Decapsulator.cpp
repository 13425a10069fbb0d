/*
 * Plays a voice message file by decoding its Ogg/Speex pages to PCM on a worker thread. play stops
 * any earlier playback, creates the RawAudioDataPlayer once and starts it. It then launches a
 * thread that reads the file and runs convertOggToPCM with the isPlaying flag as its stop signal;
 * the thread feeds each frame to the player and finally marks its input over. stopPlaying clears
 * that flag, joins the thread and then stops the player; the player's end handler reaches the
 * delegate through playingingOver.
 */
#include "shell/voice/Decapsulator.h"

#include <ogg/ogg.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "kite/base/Log.h"
#include "shell/voice/RawAudioDataPlayer.h"
#include "shell/voice/SpeexCodec.h"
#include "shell/voice/VoiceFiles.h"

namespace {

// The file's bytes; empty (with a log line) when it is missing, unreadable or above the cap.
std::vector<uint8_t> readVoiceFile(const std::string& path) {
  std::error_code error;
  // file_size fails for a missing path, so this one check both detects absence and gets the size.
  const auto size = std::filesystem::file_size(path, error);
  if (error) {
    kite::log("要播放的文件不存在:%s", kite::loggedText(path).c_str());
    return {};
  }
  // Checked before allocating, so an oversized file never gets a buffer.
  if (size > voice::kMaxVoiceFileBytes) {
    kite::log("voice file %s of %ju bytes is too large to play", kite::loggedText(path).c_str(),
              uintmax_t(size));
    return {};
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
    kite::log("voice file %s cannot be read", kite::loggedText(path).c_str());
    return {};
  }
  return bytes;
}

}  // namespace

Decapsulator::Decapsulator(const std::string& fileName) : mFileName(fileName) {
  std::error_code error;
  // Only logs; a missing file still plays, and its end comes at once.
  if (!std::filesystem::exists(fileName, error))
    kite::log("要播放的文件不存在:%s", kite::loggedText(fileName).c_str());
}

Decapsulator::~Decapsulator() { stopPlaying(); }

void Decapsulator::play() {
  stopPlaying();
  // Set before the thread starts, because the thread decodes only while it holds.
  isPlaying = true;
  if (!_player) {
    _player = std::make_unique<RawAudioDataPlayer>();
    // Registered once, since the player is reused across plays.
    _player->setPlayingOverHandler([this] { playingingOver(); });
  }
  _player->startPlay();
  _decoding = std::thread([this] {
    const std::vector<uint8_t> data = readVoiceFile(mFileName);
    const size_t produced = convertOggToPCM(
        data,
        [this](const int16_t* samples, int count) {
          _player->inputNewDataFromBuffer(samples, size_t(count) * 2);
        },
        isPlaying);
    // However decoding ended, the player learns that no more comes.
    _player->setIsDataInputOver(true);
    kite::log("decode ogg to pcm: %zu -> %zu", data.size(), produced);
  });
}

void Decapsulator::stopPlaying() {
  isPlaying = false;
  // The thread is joined before the player stops, so no data reaches a stopped player.
  if (_decoding.joinable()) _decoding.join();
  if (_player) _player->stopPlay();
}

void Decapsulator::playingingOver() {
  if (_delegate) _delegate->decapsulatingAndPlayingOver(this);
}

size_t Decapsulator::convertOggToPCM(std::span<const uint8_t> data,
                                     const std::function<void(const int16_t*, int)>& packetDecoded,
                                     const std::atomic<bool>& keepGoing) {
  ogg_sync_state oggSyncState;
  ogg_stream_state oggStreamState;
  ogg_sync_init(&oggSyncState);
  ogg_stream_init(&oggStreamState, 0);
  int packetNo = 0;
  long pagesTaken = 0;
  size_t readBytes = 0;
  size_t produced = 0;
  bool decoding = true;
  int16_t pcm[SpeexCodec::kNarrowbandFrameSamples];
  while (decoding && keepGoing) {
    // The data is fed in 4096-byte pieces: 10000 bytes go in as 4096, 4096 and 1808, and the short
    // last piece ends the outer loop once its pages are taken. Empty data feeds nothing and
    // returns 0.
    const size_t chunk = std::min(kChunkBytes, data.size() - readBytes);
    if (chunk > 0) {
      char* buffer = ogg_sync_buffer(&oggSyncState, long(chunk));
      if (buffer) std::memcpy(buffer, data.data() + readBytes, chunk);
      if (!buffer || ogg_sync_wrote(&oggSyncState, long(chunk)) != 0) {
        kite::log(
            "error:the number of bytes written overflows the internal storage of the "
            "ogg_sync_state struct or an internal error occurred.");
        break;
      }
    }
    readBytes += chunk;
    while (decoding && keepGoing) {
      ogg_page oggPage;
      const int synced = ogg_sync_pageout(&oggSyncState, &oggPage);
      // 0 means the sync layer needs more bytes, so the next piece is fed.
      if (synced == 0) break;
      if (synced < 0) {
        kite::log("stream has not yet captured sync");
        continue;
      }
      // Counts every page pulled, including the header and comment pages and any page skipped
      // while waiting for the header.
      ++pagesTaken;
      if (packetNo == 0) {
        // The header page: only a page holding the 80-byte header packet is taken.
        if (oggPage.body_len == 80) {
          ogg_stream_reset_serialno(&oggStreamState, ogg_page_serialno(&oggPage));
          packetNo = 1;
        }
        continue;
      }
      if (packetNo == 1) {
        // The page after the header is taken as the comment page and skipped.
        packetNo = 2;
        continue;
      }
      // Sets the stream's expected page number from the count of pages taken. This matches the
      // writer's numbering (header 0, comment 1, then 2 onward) when every page pulled was taken.
      oggStreamState.pageno = pagesTaken - 1;
      if (ogg_stream_pagein(&oggStreamState, &oggPage) != 0) {
        kite::log("ogg_stream_pagein failure");
        decoding = false;
        break;
      }
      // A decoder is opened for each page and closed after that page's packets.
      SpeexCodec codec;
      codec.open(kDecoderQuality);
      ogg_packet packet;
      int out;
      while ((out = ogg_stream_packetout(&oggStreamState, &packet)) != 0) {
        if (out < 0) continue;  // a gap in the stream
        ++packetNo;
        const int samples = codec.decode(packet.packet, int(packet.bytes), pcm);
        if (samples <= 0) continue;
        produced += size_t(samples) * 2;
        packetDecoded(pcm, samples);
        // 9,600,000 bytes is 30,000 frames of 320 bytes; reaching it ends both loops.
        if (produced >= kMaxDecodedBytes) {
          kite::log("voice file decoding stops after %zu bytes", produced);
          decoding = false;
          break;
        }
      }
      codec.close();
    }
    if (chunk < kChunkBytes) break;
  }
  ogg_stream_clear(&oggStreamState);
  ogg_sync_clear(&oggSyncState);
  return produced;
}
