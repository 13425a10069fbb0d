#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>

class RawAudioDataPlayer;
class Decapsulator;

// Told once the file has been decoded and its sound has played (or could not play).
// Called on the decoding or the playing thread; must not block.
class DecapsulatingDelegate {
 public:
  virtual ~DecapsulatingDelegate() = default;
  virtual void decapsulatingAndPlayingOver(Decapsulator* decapsulator) = 0;
};

// Plays a voice message file: decodes its Ogg/Speex pages on a thread of its own and
// feeds the PCM to a RawAudioDataPlayer. The whole file is read (files above the voice
// size cap are not played: the end comes at once). Whatever stops the decoding (the end
// of the file, a damaged page, a stop), the player is told that input is over, so the end
// is always reported. Made, played and stopped on one thread at a time; destroying it
// stops it and joins its threads.
class Decapsulator {
 public:
  static constexpr size_t kChunkBytes = 4096;
  static constexpr int kDecoderQuality = 4;
  // Decoding ends after this much PCM (10 minutes of speech).
  static constexpr size_t kMaxDecodedBytes = 600 * 8000 * 2;

  explicit Decapsulator(const std::string& fileName);
  ~Decapsulator();
  Decapsulator(const Decapsulator&) = delete;
  Decapsulator& operator=(const Decapsulator&) = delete;

  // Not owned; may be null.
  void setDelegate(DecapsulatingDelegate* delegate) { _delegate = delegate; }
  void play();
  void stopPlaying();
  const std::string& fileName() const { return mFileName; }
  // The player (null before the first play).
  RawAudioDataPlayer* player() const { return _player.get(); }

  // Decodes an Ogg/Speex file held in memory, handing each decoded frame (160 samples)
  // to `packetDecoded`, while `keepGoing` holds. Never reads outside `data`. Answers the
  // PCM bytes produced.
  static size_t convertOggToPCM(std::span<const uint8_t> data,
                                const std::function<void(const int16_t*, int)>& packetDecoded,
                                const std::atomic<bool>& keepGoing);

 private:
  void playingingOver();

  std::string mFileName;
  std::atomic<bool> isPlaying{false};
  std::unique_ptr<RawAudioDataPlayer> _player;
  DecapsulatingDelegate* _delegate = nullptr;
  std::thread _decoding;
};
