#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "kite/base/Ref.h"

namespace kite {

class Image;
class Scheduler;
class Texture2D;

// One Texture2D per image file, keyed by the file's full path, so that every node naming
// the same file shares one GL texture. The cache holds one reference to each texture.
// Files load synchronously (`addImage`) or on a loader thread (`addImageAsync`), which only
// reads and decodes; the main thread uploads one decoded image per frame from a scheduled
// tick and then calls the requester back. A file that cannot be decoded, on either path,
// gives a texture showing "NO IMG", cached under the file's path.
// Owned by the director. Every public operation runs on the main thread.
class TextureCache : public Ref {
 public:
  using Callback = std::function<void(Texture2D*)>;

  // Keys of the built-in textures.
  static const char* const FPS_IMAGES_KEY;   // "/cc_fps_images"
  static const char* const WHITE_IMAGE_KEY;  // "/cc_2x2_white_image"
  static const char* const FIRE_IMAGE_KEY;   // "/__firePngData"

  // The director's cache, for older callers.
  static TextureCache* getInstance();

  TextureCache();
  ~TextureCache() override;

  virtual std::string getDescription() const;

  // The texture of the file, loaded now when not cached. A file that cannot be decoded
  // gives the "NO IMG" placeholder (cached under its path). Null for an empty path.
  // Not retained for the caller.
  Texture2D* addImage(const std::string& path);
  // The texture cached under key, or a new one made from the decoded image and cached.
  Texture2D* addImage(Image* image, const std::string& key);
  // Loads the file on the loader thread; the callback runs on the main thread with the
  // texture, from a scheduled tick (one result per frame, in the order of the requests),
  // or at once when the file is cached already. A file that cannot be decoded answers
  // with the "NO IMG" placeholder.
  virtual void addImageAsync(const std::string& path, const Callback& callback);

  // Decodes the file again into its cached texture (or loads it when not cached).
  bool reloadTexture(const std::string& fileName);

  // By the key as given, then by its full path. Not retained for the caller.
  Texture2D* getTextureForKey(const std::string& key) const;

  void removeAllTextures();
  // Drops every texture that only the cache holds.
  void removeUnusedTextures();
  void removeTexture(Texture2D* texture);
  void removeTextureForKey(const std::string& key);

  // One line per texture and a total, for the debug console.
  std::string getCachedTextureInfo() const;

  // Lets the loader thread finish the requests it has and joins it. Later asynchronous
  // requests start a new thread.
  void waitForQuit();

  // Built-in textures, made at first use and cached under their keys: the statistics
  // labels' characters ('.' to DEL in 12 × 32 cells, drawn with the system font into a
  // 999 × 54 image), a 2 × 2 white texture, and a 32 × 32 soft round particle dot.
  Texture2D* getFPSImagesTexture();
  Texture2D* getWhiteTexture();
  Texture2D* getFireTexture();

  // Pending asynchronous requests (accepted, not yet answered).
  int getAsyncRefCount() const { return _asyncRefCount; }

 protected:
  // A request: the file to load and who to answer. `image` is made on the main thread
  // and filled by the loader; null when the loader need not decode.
  struct AsyncStruct {
    std::string filename;
    Callback callback;
    Image* image = nullptr;
    bool decoded = false;
  };

  // The scheduled tick: uploads one decoded result and answers its request.
  void addImageAsyncCallBack(float dt);
  // The loader thread's loop.
  void loadImage();
  // The placeholder for a file that cannot be decoded, cached under fullpath when it
  // could be made.
  Texture2D* addPlaceholder(const std::string& fullpath);
  Texture2D* insertTexture(const std::string& key, Texture2D* texture);

  std::unique_ptr<std::thread> _loadingThread;
  std::deque<std::unique_ptr<AsyncStruct>> _asyncStructQueue;
  std::deque<std::unique_ptr<AsyncStruct>> _imageInfoQueue;
  std::mutex _asyncStructQueueMutex;
  std::mutex _imageInfoMutex;
  std::mutex _sleepMutex;
  std::condition_variable _sleepCondition;
  // Requests pushed since the loader last looked; guarded by _sleepMutex.
  int _wakeups = 0;
  std::atomic<bool> _needQuit{false};

  int _asyncRefCount = 0;
  // The scheduler the tick runs on, retained while it is scheduled.
  Scheduler* _tickScheduler = nullptr;
  // Paths of requests on their way through the loader (main thread only); a request for
  // a path already on its way is not decoded twice.
  std::unordered_map<std::string, int> _pendingPaths;

  std::unordered_map<std::string, Texture2D*> _textures;
};

}  // namespace kite
