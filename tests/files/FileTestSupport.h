#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kite/platform/FileUtils.h"

namespace test {

// A fresh bundle folder and writable folder per test, installed in the file layer, and every
// file-layer singleton destroyed afterwards.
class FileLayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes bytes to a path (absolute, or relative to the temporary root), creating folders.
  std::string writeFile(const std::string& path, const std::string& bytes);
  std::string readFile(const std::string& path);
  std::string bundlePath(const std::string& name) const { return _bundle + name; }
  std::string writablePath(const std::string& name) const { return _writable + name; }
  // The temporary files of atomic writes (named "<file>.tmp-XXXXXX") in the writable folder.
  std::vector<std::string> temporaryFiles() const;

  // Keys as the start-up sets them: this build's settings.
  void useBuildKeys();

  std::string _root;      // ends in "/"
  std::string _bundle;    // _root + "bundle/"
  std::string _writable;  // _root + "writable/"
  kite::FileUtils* _files = nullptr;
};

std::string toString(const kite::Data& data);

// The bytes of a string, as the file layer's C-style entry points take them.
inline const unsigned char* bytesOf(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace test
