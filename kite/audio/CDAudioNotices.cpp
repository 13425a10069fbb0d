/*
 * Keeps a mutex-guarded list of named observers with increasing ids. Post copies the matching
 * callbacks under the lock and calls them after letting it go.
 */
#include "kite/audio/CDAudioNotices.h"

#include <mutex>
#include <vector>

namespace kite {

const char* const kCDN_BadAlContext = "kCDN_BadAlContext";
const char* const kCDN_AudioManagerInitialised = "kCDN_AudioManagerInitialised";
const char* const kCDN_AsynchLoadComplete = "kCDN_AsynchLoadComplete";

namespace {

struct Entry {
  int id;
  std::string name;
  CDAudioNotices::Observer observer;
};

std::mutex noticesMutex;
std::vector<Entry> observers;
int lastId = 0;

}  // namespace

int CDAudioNotices::addObserver(const std::string& name, Observer observer) {
  std::lock_guard<std::mutex> lock(noticesMutex);
  // Pre-increment makes the first id 1.
  observers.push_back({++lastId, name, std::move(observer)});
  return lastId;
}

void CDAudioNotices::removeObserver(int id) {
  std::lock_guard<std::mutex> lock(noticesMutex);
  // An unknown id removes nothing.
  std::erase_if(observers, [id](const Entry& e) { return e.id == id; });
}

void CDAudioNotices::post(const std::string& name) {
  std::vector<Observer> called;
  {
    std::lock_guard<std::mutex> lock(noticesMutex);
    for (const Entry& e : observers) {
      if (e.name == name) called.push_back(e.observer);
    }
  }
  // An observer removed during this post may still be called once, from the copy.
  for (const Observer& observer : called) observer();
}

}  // namespace kite
