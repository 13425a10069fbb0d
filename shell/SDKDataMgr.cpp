/*
 * getInstance creates the store on first use; after destroyInstance the next call makes a fresh,
 * empty one.
 */
#include "shell/SDKDataMgr.h"

namespace {

SDKDataMgr* s_sharedStore = nullptr;

}  // namespace

SDKDataMgr* SDKDataMgr::getInstance() {
  if (!s_sharedStore) s_sharedStore = new SDKDataMgr();
  return s_sharedStore;
}

void SDKDataMgr::destroyInstance() {
  delete s_sharedStore;
  s_sharedStore = nullptr;
}
