#pragma once

#include <functional>
#include <string>

#include "kite/base/Value.h"

namespace kite {

// The two file reads that the legacy containers need (`__String::createWithContentsOfFile`,
// `__Array::createWithContentsOfFile`). The file layer installs its own readers when it is
// set up; until then both reads give empty results. Main thread only.
struct ContainerFileReaders {
  // The whole file as text (empty when it cannot be read), like FileUtils::getStringFromFile.
  std::function<std::string(const std::string& filename)> getStringFromFile;
  // The array of a property-list file, like FileUtils::getValueVectorFromFile.
  std::function<ValueVector(const std::string& filename)> getValueVectorFromFile;
};

// Replaces the installed readers; an empty function restores the empty read.
void setContainerFileReaders(ContainerFileReaders readers);
const ContainerFileReaders& getContainerFileReaders();

}  // namespace kite
