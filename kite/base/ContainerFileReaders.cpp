/*
 * Keeps one process-wide pair of file readers, created on first use, and fills any empty function
 * with a read that returns an empty result. Callers can therefore invoke both readers without
 * checking them first.
 */
#include "kite/base/ContainerFileReaders.h"

#include <utility>

namespace kite {

namespace {

ContainerFileReaders withEmptyReads(ContainerFileReaders readers) {
  if (!readers.getStringFromFile) {
    readers.getStringFromFile = [](const std::string&) { return std::string(); };
  }
  if (!readers.getValueVectorFromFile) {
    readers.getValueVectorFromFile = [](const std::string&) { return ValueVector(); };
  }
  return readers;
}

ContainerFileReaders& installedReaders() {
  // This is a function-local static, so it is built on the first call, before any setter runs, and
  // starts out as the two empty reads.
  static ContainerFileReaders readers = withEmptyReads({});
  return readers;
}

}  // namespace

void setContainerFileReaders(ContainerFileReaders readers) {
  installedReaders() = withEmptyReads(std::move(readers));
}

const ContainerFileReaders& getContainerFileReaders() { return installedReaders(); }

}  // namespace kite
