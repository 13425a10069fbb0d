#pragma once

#include <string>
#include <vector>

namespace test {

// The ways out of a writable folder that a name can try, laid out on disk for the tests of
// each writer and deleter. Beside the writable folder it makes a folder "<writable>-outside"
// holding "keep.txt" and "deep/keep.txt"; inside the writable folder, a link "out" to that
// folder, a link "outfile" to its "keep.txt", and a plain sub-folder "sub". The outside
// folder is removed again on destruction.
class WritableFolderEscapes {
 public:
  struct Name {
    std::string name;
    const char* what;
  };

  // `writable`: the writable folder (existing), with or without a final "/".
  explicit WritableFolderEscapes(const std::string& writable);
  ~WritableFolderEscapes();
  WritableFolderEscapes(const WritableFolderEscapes&) = delete;
  WritableFolderEscapes& operator=(const WritableFolderEscapes&) = delete;

  // Names that lead to `inside` within the outside folder (a file or folder name there, such
  // as "x.png" or "keep.txt"), each of which every writer and deleter must refuse: the
  // absolute path, "..", "a/../../", the link "out", a zero byte behind which the name would
  // read as lying inside, and the empty name.
  std::vector<Name> refusedNames(const std::string& inside) const;

  // True when the outside folder holds exactly what it was made with, and the writable
  // folder's parent holds no `leaf`.
  bool outsideUntouched(const std::string& leaf) const;

  const std::string& outside() const { return _outside; }  // ends in "/"

 private:
  std::string _writable;  // without a final "/"
  std::string _outside;
};

}  // namespace test
