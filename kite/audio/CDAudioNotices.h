#pragma once

#include <functional>
#include <string>

namespace kite {

// The audio engine's notices, posted by name without an object: the sound engine found no
// current OpenAL context when a play failed, the audio manager was made, an asynchronous
// batch of buffers finished loading.
extern const char* const kCDN_BadAlContext;
extern const char* const kCDN_AudioManagerInitialised;
extern const char* const kCDN_AsynchLoadComplete;

// The in-process list of observers of these notices. An observer is called on the thread
// that posts, after the list's lock is let go (so it may add or remove observers).
// Any thread.
class CDAudioNotices {
 public:
  using Observer = std::function<void()>;
  // Returns an id for removeObserver; ids are never 0.
  static int addObserver(const std::string& name, Observer observer);
  static void removeObserver(int id);
  static void post(const std::string& name);
};

}  // namespace kite
