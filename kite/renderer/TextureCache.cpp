/*
 * Keeps one texture per key in `_textures`, with the cache owning one reference to each, and loads
 * image files either at once on the calling thread or through a loader thread. An asynchronous
 * request goes from `addImageAsync` onto `_asyncStructQueue` and wakes the loader, which decodes
 * the image and moves the request to `_imageInfoQueue`. The scheduled `addImageAsyncCallBack` then
 * takes one result per call, makes the texture on the main thread and calls the requester back.
 * The loader touches only the two queues and the wake-up count, each under its own mutex, while
 * `_pendingPaths`, `_textures` and `_asyncRefCount` stay on the main thread.
 */
#include "kite/renderer/TextureCache.h"

#include <cstdint>
#include <vector>

#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/Scheduler.h"
#include "kite/base/StringUtils.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/Image.h"
#include "kite/renderer/Texture2D.h"

namespace kite {

const char* const TextureCache::FPS_IMAGES_KEY = "/cc_fps_images";
const char* const TextureCache::WHITE_IMAGE_KEY = "/cc_2x2_white_image";
const char* const TextureCache::FIRE_IMAGE_KEY = "/__firePngData";

TextureCache* TextureCache::getInstance() { return Director::getInstance()->getTextureCache(); }

TextureCache::TextureCache() = default;

TextureCache::~TextureCache() {
  // The loader must be joined before the queues it writes are emptied below; it decodes every
  // queued request before it stops.
  waitForQuit();
  if (_tickScheduler) {
    _tickScheduler->unschedule(scheduleSelector(&TextureCache::addImageAsyncCallBack), this);
    _tickScheduler->release();
    _tickScheduler = nullptr;
  }
  // Requests never answered: the loader is gone, so no lock is needed.
  for (auto* queue : {&_asyncStructQueue, &_imageInfoQueue}) {
    for (auto& request : *queue) {
      // Each request's image still holds the reference it was created with in addImageAsync; the
      // textures in the map are released next.
      if (request->image) request->image->release();
    }
    queue->clear();
  }
  for (auto& [key, texture] : _textures) texture->release();
}

std::string TextureCache::getDescription() const {
  return StringUtils::format("<TextureCache | Number of textures = %d>", int(_textures.size()));
}

// The texture's reference from `new` becomes the cache's; every caller looks the key up first and
// only inserts when it is absent.
Texture2D* TextureCache::insertTexture(const std::string& key, Texture2D* texture) {
  _textures[key] = texture;
  return texture;
}

Texture2D* TextureCache::addPlaceholder(const std::string& fullpath) {
  auto* texture = new Texture2D();
  if (texture->initWithString("NO IMG", "Arial", 24, Size(0, 0), TextHAlignment::CENTER,
                              TextVAlignment::TOP)) {
    return insertTexture(fullpath, texture);
  }
  texture->autorelease();
  return texture;
}

Texture2D* TextureCache::addImage(const std::string& path) {
  const std::string fullpath = FileUtils::getInstance()->fullPathForFilename(path);
  // An empty full path means the file was not found; such a call is neither cached nor given a
  // placeholder.
  if (fullpath.empty()) return nullptr;
  if (const auto found = _textures.find(fullpath); found != _textures.end()) {
    return found->second;
  }

  auto* image = new Image();
  Texture2D* texture = nullptr;
  // When decoding fails `texture` stays null, and the placeholder is cached under the path, so
  // later calls for this file return it without reading the file again.
  if (image->initWithImageFile(fullpath)) {
    texture = new Texture2D();
    if (texture->initWithImage(image)) {
      insertTexture(fullpath, texture);
    } else {
      log("TextureCache: no texture from \"%s\"; showing the placeholder",
          loggedText(fullpath).c_str());
      texture->release();
      texture = nullptr;
    }
  }
  image->release();
  return texture ? texture : addPlaceholder(fullpath);
}

Texture2D* TextureCache::addImage(Image* image, const std::string& key) {
  if (!image || key.empty()) return nullptr;
  if (const auto found = _textures.find(key); found != _textures.end()) return found->second;
  auto* texture = new Texture2D();
  texture->initWithImage(image);
  insertTexture(key, texture);
  // One reference comes from `new` and belongs to the cache; the extra one is given back by the
  // autorelease, so the caller can use the texture until the pool drains even if the cache drops
  // it meanwhile.
  texture->retain();
  texture->autorelease();
  return texture;
}

void TextureCache::addImageAsync(const std::string& path, const Callback& callback) {
  const std::string fullpath = FileUtils::getInstance()->fullPathForFilename(path);
  Texture2D* cached = nullptr;
  // A path that does not resolve is answered at once with null, without starting the loader or the
  // tick.
  if (fullpath.empty()) {
    if (callback) callback(nullptr);
    return;
  }
  if (const auto found = _textures.find(fullpath); found != _textures.end()) {
    cached = found->second;
  }
  if (cached) {
    if (callback) callback(cached);
    return;
  }

  // The thread starts at the first request and again after waitForQuit has joined it; `_needQuit`
  // is cleared first, or the new loader would leave at once on an empty queue.
  if (!_loadingThread) {
    _needQuit = false;
    _loadingThread = std::make_unique<std::thread>(&TextureCache::loadImage, this);
  }
  // The tick and the retained scheduler exist only while requests are pending: the first request
  // schedules the tick, and the callback unschedules it when the count returns to zero.
  if (_asyncRefCount == 0) {
    _tickScheduler = Director::getInstance()->getScheduler();
    _tickScheduler->retain();
    _tickScheduler->schedule(scheduleSelector(&TextureCache::addImageAsyncCallBack), this, 0,
                             false);
  }
  ++_asyncRefCount;

  // Two requests for a.png work like this: the first finds the count at 0 and gets an Image, and
  // the second raises the count to 2 with a null image. Since they are answered in order, the
  // first caches the texture and the second finds it in `_textures`.
  auto request = std::make_unique<AsyncStruct>();
  request->filename = fullpath;
  request->callback = callback;
  // The first request for a path decodes it; later ones take its texture from the cache.
  if (_pendingPaths[fullpath]++ == 0) request->image = new Image();

  {
    std::lock_guard<std::mutex> lock(_asyncStructQueueMutex);
    _asyncStructQueue.push_back(std::move(request));
  }
  {
    std::lock_guard<std::mutex> lock(_sleepMutex);
    ++_wakeups;
  }
  // The notification is sent after the lock is dropped; the loader's wait predicate reads the
  // count, so a notification that arrives before the wait is not lost.
  _sleepCondition.notify_one();
}

// Runs on the loader thread. It takes requests in order, decodes only those that carry an image,
// and leaves on `_needQuit` only once the queue is empty, so requests queued before waitForQuit
// are still decoded.
void TextureCache::loadImage() {
  for (;;) {
    std::unique_ptr<AsyncStruct> request;
    {
      std::lock_guard<std::mutex> lock(_asyncStructQueueMutex);
      if (!_asyncStructQueue.empty()) {
        request = std::move(_asyncStructQueue.front());
        _asyncStructQueue.pop_front();
      }
    }
    if (!request) {
      if (_needQuit) break;
      // A request pushed after the check above has raised `_wakeups` under the sleep
      // mutex, so the wait returns at once.
      std::unique_lock<std::mutex> lock(_sleepMutex);
      _sleepCondition.wait(lock, [this] { return _wakeups > 0 || _needQuit; });
      // The count is cleared after waking because the loop reads the queue itself; several pushes
      // during one sleep need only one pass.
      _wakeups = 0;
      continue;
    }

    if (request->image) {
      // Only the file read and decode happen here; the texture is made later from this image on
      // the main thread.
      request->decoded = request->image->initWithImageFileThreadSafe(request->filename);
    }
    std::lock_guard<std::mutex> lock(_imageInfoMutex);
    _imageInfoQueue.push_back(std::move(request));
  }
}

void TextureCache::addImageAsyncCallBack(float /*dt*/) {
  std::unique_ptr<AsyncStruct> result;
  {
    std::lock_guard<std::mutex> lock(_imageInfoMutex);
    // At most one result is handled per call; an empty queue leaves the pending count and the
    // schedule untouched.
    if (_imageInfoQueue.empty()) return;
    result = std::move(_imageInfoQueue.front());
    _imageInfoQueue.pop_front();
  }

  const std::string& fullpath = result->filename;
  // Counts down the requests for this path. Once the last one is answered the entry goes, so a
  // later request decodes the file again if its texture has been removed.
  if (const auto pending = _pendingPaths.find(fullpath);
      pending != _pendingPaths.end() && --pending->second <= 0) {
    _pendingPaths.erase(pending);
  }

  Texture2D* texture = nullptr;
  if (const auto found = _textures.find(fullpath); found != _textures.end()) {
    // Loaded meanwhile, by an earlier request for the same path or synchronously.
    texture = found->second;
  } else if (result->image && result->decoded) {
    texture = new Texture2D();
    if (texture->initWithImage(result->image)) {
      insertTexture(fullpath, texture);
      // The references are the same as in addImage(Image*, key): the cache's own, plus one that
      // the autorelease gives back.
      texture->retain();
      texture->autorelease();
    } else {
      log("TextureCache: no texture from \"%s\"; showing the placeholder",
          loggedText(fullpath).c_str());
      texture->release();
      texture = addPlaceholder(fullpath);
    }
  } else if (result->image) {
    // The decoder has logged why.
    texture = addPlaceholder(fullpath);
  } else {
    // The earlier request's texture was removed before this one was answered.
    texture = addImage(fullpath);
  }

  // The callback runs before the count drops, so a callback that queues another request keeps the
  // tick scheduled instead of rescheduling it.
  if (result->callback) result->callback(texture);
  if (result->image) result->image->release();

  if (--_asyncRefCount == 0 && _tickScheduler) {
    _tickScheduler->unschedule(scheduleSelector(&TextureCache::addImageAsyncCallBack), this);
    _tickScheduler->release();
    _tickScheduler = nullptr;
  }
}

// `_needQuit` is set under the sleep mutex so that a loader about to wait sees it in its
// predicate; the join returns once the loader has drained its queue.
void TextureCache::waitForQuit() {
  {
    std::lock_guard<std::mutex> lock(_sleepMutex);
    _needQuit = true;
  }
  _sleepCondition.notify_all();
  if (_loadingThread) {
    if (_loadingThread->joinable()) _loadingThread->join();
    _loadingThread.reset();
  }
}

// Re-initialises the cached Texture2D in place, so nodes already holding it show the new pixels. A
// file that is not cached is loaded through addImage, which returns the placeholder rather than
// null when decoding fails, so this gives true.
bool TextureCache::reloadTexture(const std::string& fileName) {
  const std::string fullpath = FileUtils::getInstance()->fullPathForFilename(fileName);
  if (fullpath.empty()) return false;
  const auto found = _textures.find(fullpath);
  if (found == _textures.end()) return addImage(fileName) != nullptr;

  auto* image = new Image();
  bool ok = image->initWithImageFile(fullpath);
  if (ok) ok = found->second->initWithImage(image);
  image->release();
  return ok;
}

// Built-in keys are stored as given and file keys as full paths, hence the second lookup.
Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
  auto found = _textures.find(key);
  if (found == _textures.end()) {
    found = _textures.find(FileUtils::getInstance()->fullPathForFilename(key));
  }
  return found == _textures.end() ? nullptr : found->second;
}

void TextureCache::removeAllTextures() {
  for (auto& [key, texture] : _textures) texture->release();
  _textures.clear();
}

void TextureCache::removeUnusedTextures() {
  for (auto it = _textures.begin(); it != _textures.end();) {
    // A count of 1 is the cache's own reference, so nothing else retains this texture.
    if (it->second->getReferenceCount() == 1) {
      it->second->release();
      it = _textures.erase(it);
    } else {
      ++it;
    }
  }
}

void TextureCache::removeTexture(Texture2D* texture) {
  if (!texture) return;
  for (auto it = _textures.begin(); it != _textures.end(); ++it) {
    if (it->second == texture) {
      // The entry is erased before the release, so the map never points to a released texture.
      _textures.erase(it);
      texture->release();
      return;
    }
  }
}

void TextureCache::removeTextureForKey(const std::string& key) {
  auto found = _textures.find(key);
  if (found == _textures.end()) {
    found = _textures.find(FileUtils::getInstance()->fullPathForFilename(key));
  }
  if (found == _textures.end()) return;
  Texture2D* texture = found->second;
  _textures.erase(found);
  texture->release();
}

std::string TextureCache::getCachedTextureInfo() const {
  std::string info;
  uint32_t count = 0;
  uint32_t totalBytes = 0;
  for (const auto& [key, texture] : _textures) {
    const uint32_t bpp = texture->getBitsPerPixelForFormat();
    const uint32_t bits =
        uint32_t(texture->getPixelsWide()) * uint32_t(texture->getPixelsHigh()) * bpp;
    // For a 256 × 256 texture at 32 bpp, `bits` is 2 097 152: `bits / 8` adds 262 144 bytes to the
    // total, and `bits >> 13` prints 256 KB.
    totalBytes += bits / 8;
    ++count;
    info += StringUtils::format("\"%s\" rc=%lu id=%lu %lu x %lu @ %ld bpp => %lu KB\n", key.c_str(),
                                static_cast<unsigned long>(texture->getReferenceCount()),
                                static_cast<unsigned long>(texture->getName()),
                                static_cast<unsigned long>(texture->getPixelsWide()),
                                static_cast<unsigned long>(texture->getPixelsHigh()),
                                static_cast<long>(bpp), static_cast<unsigned long>(bits >> 13));
  }
  info += StringUtils::format(
      "TextureCache dumpDebugInfo: %ld textures, for %lu KB (%.2f MB)\n", static_cast<long>(count),
      static_cast<unsigned long>(totalBytes / 1024), totalBytes / (1024.0 * 1024.0));
  return info;
}

}  // namespace kite
