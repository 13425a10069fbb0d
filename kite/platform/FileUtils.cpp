/*
 * Resolves resource names to files, and reads, writes and deletes them for the engine. A name
 * passes through the lookup dictionary, then the first search path, then each search path with
 * each resolution folder, with MD5-hashed storage tried inside getPathForFilename; every hit is
 * cached under the name as asked until the search settings change. getData reads the file,
 * deciphers it when it starts with the XXTEA marker, then strips the resource scrambling when its
 * header matches. Writes and deletions go only to paths that pathInsideFolder places inside the
 * writable folder.
 */
#include "kite/platform/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string_view>
#include <system_error>
#include <typeinfo>

#include "kite/base/BuildSettings.h"
#include "kite/base/ContainerFileReaders.h"
#include "kite/base/Log.h"
#include "kite/base/MD5.h"
#include "kite/base/ScriptSupport.h"
#include "kite/base/XXTEA.h"
#include "kite/base/ZipUtils.h"
#include "kite/platform/linux/FileUtilsLinux.h"

namespace kite {

namespace {

FileUtils* s_sharedFileUtils = nullptr;
// Only stored and returned in this file.
bool s_popupNotify = true;

std::string s_resourceCodeKey;
std::vector<std::string> s_resourceCodeFolders;
bool s_useResourceCode = false;

// Trailing path characters added to the XXTEA key, so a file deciphers only under a path ending
// the same way.
constexpr std::size_t kPathKeyCharacters = 8;
constexpr std::size_t kZipNameBufferLength = 260;
// First buffer for a zip entry; larger entries grow it only as their bytes actually arrive.
constexpr std::size_t kZipFirstReadBytes = 256 * 1024;
// Bodies up to this many bytes use the text key and the small header; larger ones use a one-byte
// key and the large header.
constexpr ssize_t kLargeResourceThreshold = 4096;

// Folder part (with its "/") and file part of a path split at its last "/".
std::pair<std::string, std::string> splitAtLastSlash(const std::string& path) {
  // "ui/btn.png" gives "ui/" and "btn.png"; a name with no slash has an empty folder.
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

// Reads a regular file whole into a malloc'd buffer followed by a zero byte.
unsigned char* readWholeFile(const std::string& path, const char* mode, ssize_t* size) {
  *size = 0;
  // Non-regular files fail with EINVAL, the only failure logged here; a missing file stays silent.
  const int descriptor = FileUtils::openRegularFile(path);
  if (descriptor < 0) {
    if (errno == EINVAL) log("cannot read %s: not a regular file", loggedText(path).c_str());
    return nullptr;
  }
  // Once fdopen succeeds, the FILE owns the descriptor and FileCloser closes it on every return
  // below; before that, it is closed by hand.
  FilePointer file(fdopen(descriptor, mode));
  if (!file) {
    close(descriptor);
    return nullptr;
  }
  struct stat info {};
  if (fstat(descriptor, &info) != 0) return nullptr;
  // The size comes from the open descriptor; fread may deliver fewer bytes, and the reported size
  // and the terminator follow what was actually read.
  std::size_t length = std::size_t(info.st_size);
  auto* buffer = static_cast<unsigned char*>(std::malloc(length + 1));
  if (!buffer) {
    log("cannot read %s: out of memory for %zu bytes", loggedText(path).c_str(), length);
    return nullptr;
  }
  std::size_t read = std::fread(buffer, 1, length, file.get());
  // The extra byte lets callers treat text files as C strings.
  buffer[read] = 0;
  *size = ssize_t(read);
  return buffer;
}

// The scrambling key of a file of `size` bytes: the text key with the decimal body length
// for small files, a single byte for large ones.
std::string scrambleKeyFor(ssize_t bodySize) {
  // For a 100-byte body the key is the key text followed by "100"; it is never empty, because at
  // least one digit is appended.
  if (bodySize <= kLargeResourceThreshold) return s_resourceCodeKey + std::to_string(bodySize);
  // The result lies in 1..255 and is never a zero byte: 5000 bytes gives 5000 % 255 + 1 = 156.
  return std::string(1, char(bodySize % 255 + 1));
}

void expectedHeader(ssize_t bodySize, const std::string& key, unsigned char* header) {
  const std::string& plain = bodySize <= kLargeResourceThreshold ? build::resourceSmallHeader()
                                                                 : build::resourceLargeHeader();
  for (std::size_t i = 0; i < build::kResourceHeaderLength; ++i) {
    // Header bytes use the key from its first character, as the body does, both cycling through
    // it.
    header[i] = static_cast<unsigned char>(plain[i] ^ key[i % key.size()]);
  }
}

void xorWithKey(const unsigned char* in, unsigned char* out, std::size_t length,
                const std::string& key) {
  // The one-byte key of the large-file case takes a plain loop with no index to wrap.
  if (key.size() == 1) {
    auto single = static_cast<unsigned char>(key[0]);
    for (std::size_t i = 0; i < length; ++i) out[i] = in[i] ^ single;
    return;
  }
  std::size_t k = 0;
  for (std::size_t i = 0; i < length; ++i) {
    out[i] = in[i] ^ static_cast<unsigned char>(key[k]);
    if (++k == key.size()) k = 0;
  }
}

// Undoes the scrambling in place when the data carries the expected header: the body is
// XORed where it lies, then moved to the front and followed by a zero byte. False (data
// untouched) when the header does not match.
bool descrambleInPlace(unsigned char* bytes, ssize_t size, ssize_t* outSize) {
  const auto headerLength = ssize_t(build::kResourceHeaderLength);
  // Data shorter than the header is treated as unscrambled and left alone.
  if (!bytes || size < headerLength) return false;

  ssize_t bodySize = size - headerLength;
  std::string key = scrambleKeyFor(bodySize);
  unsigned char header[build::kResourceHeaderLength];
  expectedHeader(bodySize, key, header);
  // A mismatch means the bytes were not scrambled for this body size, so callers go on with them
  // as they are.
  if (std::memcmp(bytes, header, sizeof header) != 0) return false;

  unsigned char* body = bytes + headerLength;
  xorWithKey(body, body, std::size_t(bodySize), key);
  // The body slides over the header; the zero after it fits because the buffer also held the
  // header's bytes.
  std::memmove(bytes, body, std::size_t(bodySize));
  bytes[bodySize] = 0;
  *outSize = bodySize;
  return true;
}

// The base key followed by the path's last 8 characters; the cipher keeps 16 bytes of it.
std::string perFileKey(const std::string& baseKey, const std::string& fullPath) {
  // "/res/scripts/main.lua" adds "main.lua"; a path shorter than 8 characters is appended whole.
  std::size_t tail = std::min(fullPath.size(), kPathKeyCharacters);
  return baseKey + fullPath.substr(fullPath.size() - tail);
}

// Sizes an entry's header claims that its archive cannot hold are refused before anything
// is allocated: the stored or compressed bytes must lie inside the file, a stored entry is
// as long as its bytes, and a deflated one inflates to at most 1032 times its bytes.
const char* checkZipEntrySizes(unzFile zip, const std::string& zipFilePath,
                               const unz_file_info& info) {
  std::error_code error;
  const std::uintmax_t archiveSize = std::filesystem::file_size(zipFilePath, error);
  const ZPOS64_T dataStart = unzGetCurrentFileZStreamPos64(zip);
  // Checked in this order so that archiveSize - dataStart cannot wrap: dataStart is already known
  // not to exceed archiveSize.
  if (error || dataStart > archiveSize || info.compressed_size > archiveSize - dataStart) {
    return "entry data past the end of the archive";
  }
  if (info.compression_method == 0) {
    if (info.uncompressed_size != info.compressed_size) return "stored entry of a false size";
  } else if (info.uncompressed_size / uLong(ZipUtils::kMaxDeflateRatio) > info.compressed_size) {
    return "entry size beyond what its data can inflate to";
  }
  return nullptr;
}

// Reads the open entry, `length` bytes as its header says, into a malloc'd buffer (with a
// zero byte after them) that grows with the bytes actually read.
const char* readZipEntry(unzFile zip, std::size_t length, unsigned char** out) {
  // Sizing from the header alone would let a false header force a huge allocation; for 600000
  // bytes, capacity goes 262145, then 524290, then 600001.
  std::size_t capacity = std::min<std::size_t>(length, kZipFirstReadBytes) + 1;
  auto* buffer = static_cast<unsigned char*>(std::malloc(capacity));
  if (!buffer) return "out of memory";
  std::size_t done = 0;
  while (done < length) {
    // Full: every slot except the terminator's is in use.
    if (done + 1 == capacity) {
      const std::size_t grown = std::min(capacity * 2, length + 1);
      auto* bigger = static_cast<unsigned char*>(std::realloc(buffer, grown));
      if (!bigger) {
        std::free(buffer);
        return "out of memory";
      }
      buffer = bigger;
      capacity = grown;
    }
    // Each read asks for no more than the room left before the terminator, so done never passes
    // length.
    const int read = unzReadCurrentFile(zip, buffer + done, unsigned(capacity - 1 - done));
    // 0 before length means the stream ended early; a negative value is a minizip error.
    if (read <= 0) {
      std::free(buffer);
      return "truncated or corrupt data";
    }
    done += std::size_t(read);
  }
  // The final capacity is at least length + 1, so the terminator fits; an empty entry gets a
  // one-byte buffer holding just the zero.
  buffer[length] = 0;
  *out = buffer;
  return nullptr;
}

}  // namespace

void appendFolderSlash(std::string& path) {
  // An empty path stays empty, so "" still names the folder itself when used as a resolution.
  if (!path.empty() && path.back() != '/') path += '/';
}

FileUtils* FileUtils::getInstance() {
  if (!s_sharedFileUtils) {
    // Initialised before it is published; when init fails, nothing is kept and the next call tries
    // again.
    s_sharedFileUtils = new FileUtilsLinux();
    if (!s_sharedFileUtils->init()) {
      delete s_sharedFileUtils;
      s_sharedFileUtils = nullptr;
      return nullptr;
    }
    // Registered for each instance created; the readers look up the instance at each call, so
    // after destroyInstance they make a new one.
    setContainerFileReaders(
        {[](const std::string& filename) { return getInstance()->getStringFromFile(filename); },
         [](const std::string& filename) {
           return getInstance()->getValueVectorFromFile(filename);
         }});
  }
  return s_sharedFileUtils;
}

void FileUtils::destroyInstance() {
  // Scripts may still hold the object: their user data is emptied first.
  if (s_sharedFileUtils) {
    if (ScriptEngineProtocol* scripts = ScriptEngineManager::getInstance()->getScriptEngine()) {
      scripts->removePlainObject(s_sharedFileUtils, typeid(FileUtils).name());
    }
  }
  delete s_sharedFileUtils;
  s_sharedFileUtils = nullptr;
}

FileUtils::FileUtils() = default;

FileUtils::~FileUtils() = default;

bool FileUtils::init() {
  // Searching starts with the default root alone and the empty resolution, which tries each search
  // path's own folder.
  _searchPathArray.push_back(_defaultResRootPath);
  _searchResolutionsOrderArray.push_back("");
  _firstSearchPath.clear();
  _xxteaEnabled = false;
  _xxteaKey.clear();
  _xxteaSign.clear();
  return true;
}

void FileUtils::purgeCachedEntries() { _fullPathCache.clear(); }

void FileUtils::removePathFromPathCache(const std::string& filename) {
  _fullPathCache.erase(filename);
}

// --- Reading ---

int FileUtils::openRegularFile(const std::string& path, bool followLinks) {
  // A FIFO would hold the open until a writer came, and some devices act on being opened: the
  // name is looked at first, and what is opened is looked at again.
  struct stat info {};
  // When links are not followed, lstat sees the link itself and the call fails with ELOOP;
  // O_NOFOLLOW below also fails the open if a link is swapped in.
  const int found = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (found != 0) return -1;
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISLNK(info.st_mode) ? ELOOP : EINVAL;
    return -1;
  }
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
  // O_CLOEXEC keeps the descriptor out of processes started later; O_NONBLOCK is cleared again
  // once fstat has confirmed a regular file.
  const int descriptor = ::open(path.c_str(), flags);
  if (descriptor < 0) return -1;
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(descriptor);
    errno = EINVAL;
    return -1;
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return descriptor;
}

bool FileUtils::readRegularFile(const std::string& path, std::string& text, size_t maxBytes,
                                bool followLinks) {
  const int in = openRegularFile(path, followLinks);
  if (in < 0) return false;
  char buffer[4096];
  bool read = true;
  // Appends to what text already holds and counts it toward maxBytes: with 1000 bytes present and
  // maxBytes 4096, at most 3096 more are read.
  while (text.size() < maxBytes) {
    const ssize_t got = ::read(in, buffer, std::min(sizeof buffer, maxBytes - text.size()));
    // A read interrupted by a signal is retried.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) read = false;
    // End of file (0) or an error stops the loop; bytes already appended stay in text either way.
    if (got <= 0) break;
    text.append(buffer, size_t(got));
  }
  // close may change errno, so the read's errno is restored for the caller.
  const int readError = errno;
  ::close(in);
  errno = readError;
  // True at end of file or when maxBytes is reached, in which case a longer file gives only its
  // first maxBytes; false only for a read error.
  return read;
}

Data FileUtils::getData(const std::string& filename, bool forString) {
  if (filename.empty()) return Data();
  std::string fullPath = fullPathForFilename(filename);
  ssize_t size = 0;
  unsigned char* bytes = readWholeFile(fullPath, forString ? "rt" : "rb", &size);
  if (!bytes) return Data();
  // An empty file gives null Data, the same as a missing one.
  if (size == 0) {
    std::free(bytes);
    return Data();
  }
  // The XXTEA layer is removed first, so the scrambling header is looked for in the deciphered
  // bytes.
  if (isSigned(bytes, size)) {
    ssize_t plainSize = 0;
    unsigned char* plain = decipher(bytes, size, fullPath, &plainSize);
    std::free(bytes);
    // A failed decipher gives null Data, never the enciphered bytes.
    if (!plain) return Data();
    bytes = plain;
    size = plainSize;
  }
  // Runs whether or not setUseResourceCode was called; unscrambled bytes pass through with their
  // size unchanged.
  descrambleInPlace(bytes, size, &size);
  Data data;
  data.fastSet(bytes, size);
  return data;
}

std::string FileUtils::getStringFromFile(const std::string& filename) {
  Data data = getData(filename, true);
  if (data.isNull()) return "";
  const char* text = reinterpret_cast<const char*>(data.getBytes());
  // strnlen stops at the first zero byte, so text after an embedded zero is dropped.
  return std::string(text, strnlen(text, std::size_t(data.getSize())));
}

Data FileUtils::getDataFromFile(const std::string& filename) { return getData(filename, false); }

unsigned char* FileUtils::getFileData(const std::string& filename, const char* mode,
                                      ssize_t* size) {
  *size = 0;
  if (filename.empty() || !mode) return nullptr;
  // Raw bytes, with no deciphering or descrambling, unlike getData; the caller frees the malloc'd
  // buffer.
  return readWholeFile(fullPathForFilename(filename), mode, size);
}

unsigned char* FileUtils::getFileDataFromZip(const std::string& zipFilePath,
                                             const std::string& filename, ssize_t* size) {
  *size = 0;
  if (zipFilePath.empty()) return nullptr;
  unzFile zip = unzOpen(zipFilePath.c_str());
  if (!zip) {
    log("cannot open zip archive %s", loggedText(zipFilePath).c_str());
    return nullptr;
  }
  unsigned char* buffer = nullptr;
  const char* failure = nullptr;
  unz_file_info info{};
  char name[kZipNameBufferLength];
  // The 1 asks minizip for a case-sensitive name match.
  if (unzLocateFile(zip, filename.c_str(), 1) != UNZ_OK) {
    failure = "no such entry";
  } else if (unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
             UNZ_OK) {
    failure = "unreadable entry information";
  } else if (info.uncompressed_size > uLong(std::numeric_limits<int>::max())) {
    failure = "entry too large";
  } else if (unzOpenCurrentFile(zip) != UNZ_OK) {
    failure = "cannot open the entry";
  } else {
    // The size checks follow the open because the entry data's position in the archive is known
    // only once the entry is open.
    failure = checkZipEntrySizes(zip, zipFilePath, info);
    if (!failure) failure = readZipEntry(zip, info.uncompressed_size, &buffer);
    const int closed = unzCloseCurrentFile(zip);  // checks the CRC of what was read
    if (!failure && closed != UNZ_OK) {
      failure = closed == UNZ_CRCERROR ? "CRC mismatch" : "corrupt data";
    }
    // Any failure, including a CRC mismatch found only after every byte was read, discards the
    // whole buffer.
    if (failure) {
      std::free(buffer);
      buffer = nullptr;
    } else {
      *size = ssize_t(info.uncompressed_size);
    }
  }
  // The archive is closed on every path that opened it.
  unzClose(zip);
  if (failure)
    log("cannot read %s from zip archive %s: %s", loggedText(filename).c_str(),
        loggedText(zipFilePath).c_str(), failure);
  return buffer;
}

// --- Name resolution ---

std::string FileUtils::getNewFilename(const std::string& filename) {
  const Value* replacement = findValue(_filenameLookupDict, filename);
  // Names absent from the lookup dictionary are used as given.
  return replacement ? replacement->asString() : filename;
}

std::string FileUtils::fullPathForFilename(const std::string& filename) {
  if (filename.empty()) return "";
  // Absolute names are returned without checking that they exist, and are not cached.
  if (isAbsolutePath(filename)) return filename;

  auto cached = _fullPathCache.find(filename);
  // The cache is keyed by the name as asked, "local/" prefix included, and cleared by the search
  // and lookup setters.
  if (cached != _fullPathCache.end()) return cached->second;

  std::string name = filename;
  bool local = false;
  // "local/x.png" is searched as "x.png" but skips the first search path, both here and, through
  // _resolvingLocalName, inside the hashed lookup.
  if (name.compare(0, 6, "local/") == 0) {
    name.erase(0, 6);
    local = true;
  }
  std::string newFilename = getNewFilename(name);

  // A first search path counts only with at least two characters.
  if (!local && _firstSearchPath.size() >= 2) {
    std::string fullPath = getPathForFilename(newFilename, "", _firstSearchPath);
    if (!fullPath.empty()) {
      _fullPathCache.emplace(filename, fullPath);
      return fullPath;
    }
  }
  _resolvingLocalName = local;
  // Search paths form the outer loop and resolutions the inner one: paths A and B with resolutions
  // "hd/" and "" try A with hd/, then A, then B with hd/, then B.
  for (const std::string& searchPath : _searchPathArray) {
    for (const std::string& resolution : _searchResolutionsOrderArray) {
      std::string fullPath = getPathForFilename(newFilename, resolution, searchPath);
      if (!fullPath.empty()) {
        // Cleared on both exits so that a later lookup is not taken as local.
        _resolvingLocalName = false;
        _fullPathCache.emplace(filename, fullPath);
        return fullPath;
      }
    }
  }
  _resolvingLocalName = false;
  // When nothing is found, the name comes back without "local/" and without the lookup
  // replacement, uncached, so a later call searches again.
  return name;
}

bool FileUtils::isFileExist(const std::string& filename) {
  if (isAbsolutePath(filename)) return isFileExistInternal(filename);
  // A cached name counts as existing without a new check; hits found here are also cached for
  // fullPathForFilename.
  if (_fullPathCache.count(filename)) return true;
  std::string newFilename = getNewFilename(filename);
  for (const std::string& searchPath : _searchPathArray) {
    for (const std::string& resolution : _searchResolutionsOrderArray) {
      std::string fullPath = getPathForFilename(newFilename, resolution, searchPath);
      if (!fullPath.empty()) {
        _fullPathCache.emplace(filename, fullPath);
        return true;
      }
    }
  }
  return false;
}

bool FileUtils::isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string FileUtils::fullPathFromRelativeFile(const std::string& filename,
                                                const std::string& relativeFile) {
  // "ui/a.plist" and "b.png" give "ui/b.png"; the result is neither searched for nor checked.
  return splitAtLastSlash(relativeFile).first + getNewFilename(filename);
}

void FileUtils::setFilenameLookupDictionary(const ValueMap& filenameLookupDict) {
  // Cached paths were built with the old replacements, so they are dropped.
  _fullPathCache.clear();
  _filenameLookupDict = filenameLookupDict;
}

void FileUtils::loadFilenameLookup(const std::string& filename) {
  std::string fullPath = fullPathForFilename(filename);
  if (fullPath.empty()) return;
  ValueMap dict = getValueMapFromFile(fullPath);
  if (dict.empty()) return;
  const Value* metadata = findValue(dict, "metadata");
  const Value* version = metadata ? findValue(metadata->asValueMap(), "version") : nullptr;
  // Only version 1 files are used; anything else leaves the current dictionary as it was, while a
  // version 1 file without "filenames" empties it.
  if (!version || version->asInt() != 1) return;
  const Value* filenames = findValue(dict, "filenames");
  setFilenameLookupDictionary(filenames ? filenames->asValueMap() : ValueMap());
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder) {
  _fullPathCache.clear();
  _searchResolutionsOrderArray.clear();
  bool hasEmpty = false;
  for (std::string order : searchResolutionsOrder) {
    if (order.empty()) hasEmpty = true;
    appendFolderSlash(order);
    _searchResolutionsOrderArray.push_back(std::move(order));
  }
  // The plain folder stays the last resolution tried unless the caller placed "" elsewhere.
  if (!hasEmpty) _searchResolutionsOrderArray.push_back("");
}

void FileUtils::addSearchResolutionsOrder(const std::string& order) {
  std::string entry = order;
  appendFolderSlash(entry);
  // Appended after the existing entries, "" included, so it is tried after the plain folder; there
  // is no duplicate check, and the path cache is kept.
  _searchResolutionsOrderArray.push_back(std::move(entry));
}

const std::vector<std::string>& FileUtils::getSearchResolutionsOrder() {
  return _searchResolutionsOrderArray;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& searchPaths) {
  _fullPathCache.clear();
  _searchPathArray.clear();
  bool hasDefaultRoot = false;
  for (const std::string& path : searchPaths) {
    // Relative entries live under the default root: "hd" becomes the root followed by "hd/".
    std::string entry = isAbsolutePath(path) ? path : _defaultResRootPath + path;
    appendFolderSlash(entry);
    if (entry == _defaultResRootPath) hasDefaultRoot = true;
    _searchPathArray.push_back(std::move(entry));
  }
  // The default root is appended last when not given, so it is always searched.
  if (!hasDefaultRoot) _searchPathArray.push_back(_defaultResRootPath);
}

void FileUtils::addSearchPath(const std::string& path) {
  std::string entry = isAbsolutePath(path) ? path : _defaultResRootPath + path;
  appendFolderSlash(entry);
  for (const std::string& existing : _searchPathArray) {
    // Duplicates are ignored; unlike setSearchPaths, this keeps the path cache.
    if (existing == entry) return;
  }
  _searchPathArray.push_back(std::move(entry));
}

const std::vector<std::string>& FileUtils::getSearchPaths() { return _searchPathArray; }

void FileUtils::setPopupNotify(bool notify) { s_popupNotify = notify; }

bool FileUtils::isPopupNotify() { return s_popupNotify; }

// The base class answers an empty map, an empty vector, or false for writing.
ValueMap FileUtils::getValueMapFromFile(const std::string&) { return ValueMap(); }

bool FileUtils::writeToFile(const ValueMap&, const std::string&) { return false; }

ValueVector FileUtils::getValueVectorFromFile(const std::string&) { return ValueVector(); }

std::string FileUtils::getPathForFilename(const std::string& filename,
                                          const std::string& resolutionDirectory,
                                          const std::string& searchPath) {
  auto [folder, file] = splitAtLastSlash(filename);
  // The resolution folder goes after the name's own folder: search path "res/", name "ui/btn.png"
  // and resolution "hd/" look in "res/ui/hd/" for "btn.png".
  std::string directory = searchPath + folder + resolutionDirectory;
  std::string hashed = getHashedResourcePath(directory, file);
  // A hashed hit wins; the hashed lookup answers empty when the plain file exists and the first
  // search path has no copy, so the check below then finds it.
  if (!hashed.empty()) return hashed;
  return getFullPathForDirectoryAndFilename(directory, file);
}

std::string FileUtils::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                          const std::string& filename) {
  std::string path = directory;
  appendFolderSlash(path);
  path += filename;
  return isFileExistInternal(path) ? path : "";
}

std::string FileUtils::existingPath(const std::string& candidate) {
  // Absolute candidates are checked as they are; relative ones are split and rejoined through the
  // directory rule.
  if (isAbsolutePath(candidate)) return isFileExistInternal(candidate) ? candidate : "";
  auto [folder, file] = splitAtLastSlash(candidate);
  return getFullPathForDirectoryAndFilename(folder, file);
}

// Resources may be stored under the MD5 of their name below the root of the tree they
// belong to (the part of the path up to "assets/" or "BremRes/"). The order is: the name
// under the first search path, the plain path, the hashed name under the first search path,
// the hashed name under the root.
std::string FileUtils::getHashedResourcePath(const std::string& directory,
                                             const std::string& file) {
  std::string path = directory;
  appendFolderSlash(path);
  path += file;

  std::string root;
  std::string name = path;
  // The last "assets/" is used, and "BremRes/" is looked for only when there is none; with
  // neither, the whole path is the name and the root is empty.
  std::size_t marker = path.rfind("assets/");
  std::size_t markerLength = 7;
  if (marker == std::string::npos) {
    marker = path.rfind("BremRes/");
    markerLength = 8;
  }
  if (marker != std::string::npos) {
    root = path.substr(0, marker + markerLength);
    name = path.substr(marker + markerLength);
  }

  // Same two-character rule as fullPathForFilename; local names skip the first search path.
  bool hasFirstSearchPath = _firstSearchPath.size() >= 2 && !_resolvingLocalName;
  if (hasFirstSearchPath) {
    std::string found = existingPath(_firstSearchPath + name);
    if (!found.empty()) return found;
  }

  std::size_t dot = name.rfind('.');
  // Names with no extension, or ending in a dot, have no hashed form.
  if (dot == std::string::npos || dot + 1 == name.size()) return "";
  // A plain file that exists is left for the caller's plain check.
  if (isFileExistInternal(path)) return "";

  std::string extension = name.substr(dot);
  // The digest covers the name below the root, folders included: for "ui/btn.png", the whole of
  // that string.
  std::string digest = md5HexString(name);
  std::string hashedName;
  if (extension == ".mp3" || extension == ".m4a" || extension == ".ogg" || extension == ".mp4" ||
      extension == ".ttf" || extension == ".html") {
    // Media, fonts and pages keep their extension under "docx/", filed by the digest's first hex
    // character; everything else goes under "data/" without an extension. The comparison is
    // case-sensitive, so ".MP3" lands under "data/".
    hashedName = "docx/" + digest.substr(0, 1) + "/" + digest + extension;
  } else {
    hashedName = "data/" + digest.substr(0, 1) + "/" + digest;
  }

  if (hasFirstSearchPath) {
    std::string found = existingPath(_firstSearchPath + hashedName);
    if (!found.empty()) return found;
  }
  return existingPath(root + hashedName);
}

std::string FileUtils::md5HexString(const std::string& text) {
  // The view built from c_str ends at the first zero byte, so a name holding one is hashed only up
  // to it.
  return MD5::hexDigest(std::string_view(text.c_str()));
}

// --- Writing and deleting ---

namespace {

// The path without trailing separators ("/" stays "/").
std::filesystem::path withoutTrailingSlash(std::filesystem::path path) {
  while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  // "a/b/" becomes "a/b"; "/" keeps its slash because it has no relative part.
  return path;
}

}  // namespace

std::string FileUtils::pathInsideFolder(const std::string& folder, const std::string& path) {
  namespace fs = std::filesystem;
  if (path.empty()) {
    log("refusing to write or delete an empty path");
    return "";
  }
  // The system calls would stop at a zero byte that the checks below read past.
  const std::string_view printable(path.c_str());
  if (printable.size() != path.size()) {
    log("refusing to write or delete %s: the name holds a zero byte", loggedText(path).c_str());
    return "";
  }
  std::error_code error;
  // Canonicalising the folder makes it comparable with targets that resolve through links inside
  // the writable path.
  const fs::path root = withoutTrailingSlash(fs::weakly_canonical(fs::path(folder), error));
  if (folder.empty() || error) {
    log("refusing to write or delete %s: the writable folder %s cannot be resolved",
        loggedText(path).c_str(), folder.c_str());
    return "";
  }
  const fs::path given =
      withoutTrailingSlash(path[0] == '/' ? fs::path(path) : fs::path(folder) / path);
  const fs::path leaf = given.filename();
  fs::path resolved;
  // ".", ".." or an empty last part is resolved in full, so it cannot step out unchecked.
  if (leaf.empty() || leaf == "." || leaf == "..") {
    resolved = fs::weakly_canonical(given, error);
  } else {
    // The last component is kept as written: a link there is replaced or removed by the
    // writers and deleters, never followed.
    resolved = withoutTrailingSlash(fs::weakly_canonical(given.parent_path(), error)) / leaf;
  }
  const fs::path relative = error ? fs::path() : resolved.lexically_relative(root);
  // Refuses the folder itself (an empty or "." relative path) and anything starting with "..".
  // With folder "/w", "saves/a.json" gives "/w/saves/a.json"; "../x" resolves to "/x", relative
  // "../x", and is refused, as is a "saves" link that points elsewhere.
  if (relative.empty() || relative == "." || *relative.begin() == "..") {
    log("refusing to write or delete %s: it lies outside the writable folder %s",
        loggedText(path).c_str(), root.c_str());
    return "";
  }
  // Absolute and canonical up to the last component, which stays as written.
  return resolved.string();
}

std::string FileUtils::writablePathFor(const std::string& path) const {
  return pathInsideFolder(getWritablePath(), path);
}

bool FileUtils::isSafeWritePath(const std::string& path) const {
  // Applies the same check that every writer and deleter here makes.
  return !writablePathFor(path).empty();
}

bool FileUtils::createDirectory(const std::string& path) {
  std::string target = writablePathFor(path);
  if (target.empty()) return false;
  std::error_code error;
  std::filesystem::create_directories(target, error);
  // An already existing folder counts as success; a file in its place fails.
  if (error || !std::filesystem::is_directory(target, error)) {
    log("cannot create folder %s: %s", loggedText(target).c_str(), error.message().c_str());
    return false;
  }
  return true;
}

bool FileUtils::removeFile(const std::string& path) {
  std::string target = writablePathFor(path);
  if (target.empty()) return false;
  std::error_code error;
  // symlink_status looks at the entry itself: a link to a folder is removed as a file, while a
  // real folder is refused.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(target, error))) {
    log("cannot remove %s: it is a folder", loggedText(target).c_str());
    return false;
  }
  if (!std::filesystem::remove(target, error)) {
    // remove answers false without an error for a missing file.
    log("cannot remove %s: %s", loggedText(target).c_str(),
        error ? error.message().c_str() : "no such file");
    return false;
  }
  return true;
}

bool FileUtils::removeDirectory(const std::string& path) {
  std::string target = writablePathFor(path);
  if (target.empty()) return false;
  std::error_code error;
  // A link to a folder does not count as a folder here, so it is refused and never followed.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(target, error))) {
    log("cannot remove folder %s: no such folder", loggedText(target).c_str());
    return false;
  }
  std::filesystem::remove_all(target, error);
  if (error) {
    log("cannot remove folder %s: %s", loggedText(target).c_str(), error.message().c_str());
    return false;
  }
  return true;
}

// --- Script cipher ---

void FileUtils::setXXTEAKeyAndSign(const char* key, int keyLength, const char* sign,
                                   int signLength) {
  if (!key || keyLength <= 0 || !sign || signLength <= 0) {
    _xxteaEnabled = false;
    return;
  }
  std::size_t markerLength = 0;
  // The marker is the sign enciphered with itself as the key; enciphered files start with that
  // marker.
  unsigned char* marker = xxteaEncrypt(
      reinterpret_cast<const unsigned char*>(sign), std::size_t(signLength),
      reinterpret_cast<const unsigned char*>(sign), std::size_t(signLength), &markerLength);
  // Bad input or a failed encipher switches the cipher off; any earlier key and marker strings
  // remain but go unused while it is disabled.
  if (!marker) {
    _xxteaEnabled = false;
    return;
  }
  _xxteaKey.assign(key, std::size_t(keyLength));
  _xxteaSign.assign(reinterpret_cast<const char*>(marker), markerLength);
  std::free(marker);
  _xxteaEnabled = true;
}

bool FileUtils::isSigned(const unsigned char* bytes, ssize_t size) const {
  // A prefix match on the marker; always false while the cipher is off.
  return _xxteaEnabled && size >= ssize_t(_xxteaSign.size()) &&
         std::memcmp(bytes, _xxteaSign.data(), _xxteaSign.size()) == 0;
}

unsigned char* FileUtils::decipher(const unsigned char* bytes, ssize_t size,
                                   const std::string& fullPath, ssize_t* outSize) const {
  // Same per-path key as encipherData, so the full path at read time must end in the same 8
  // characters as at write time.
  std::string key = perFileKey(_xxteaKey, fullPath);
  std::size_t plainLength = 0;
  unsigned char* plain =
      xxteaDecrypt(bytes + _xxteaSign.size(), std::size_t(size) - _xxteaSign.size(),
                   reinterpret_cast<const unsigned char*>(key.data()), key.size(), &plainLength);
  if (!plain) {
    log("cannot decipher %s: the file is truncated, corrupt or enciphered for another path",
        loggedText(fullPath).c_str());
  }
  *outSize = ssize_t(plainLength);
  return plain;
}

bool FileUtils::decryptIfSigned(Data& data, const std::string& fullPath) const {
  // Unsigned data is left as it is and counts as success.
  if (!isSigned(data.getBytes(), data.getSize())) return true;
  ssize_t plainSize = 0;
  unsigned char* plain = decipher(data.getBytes(), data.getSize(), fullPath, &plainSize);
  if (!plain) {
    // On failure the data is emptied, never left enciphered.
    data.clear();
    return false;
  }
  data.fastSet(plain, plainSize);
  return true;
}

Data FileUtils::encipherData(const unsigned char* bytes, ssize_t size,
                             const std::string& fullPath) const {
  Data result;
  // A disabled cipher or empty input gives empty Data.
  if (!_xxteaEnabled || !bytes || size <= 0) return result;
  std::string key = perFileKey(_xxteaKey, fullPath);
  std::size_t cipherLength = 0;
  unsigned char* cipher =
      xxteaEncrypt(bytes, std::size_t(size), reinterpret_cast<const unsigned char*>(key.data()),
                   key.size(), &cipherLength);
  if (!cipher) return result;
  // Marker then ciphertext: the layout that isSigned and decipher expect.
  std::size_t total = _xxteaSign.size() + cipherLength;
  auto* out = static_cast<unsigned char*>(std::malloc(total));
  if (out) {
    std::memcpy(out, _xxteaSign.data(), _xxteaSign.size());
    std::memcpy(out + _xxteaSign.size(), cipher, cipherLength);
    result.fastSet(out, ssize_t(total));
  }
  std::free(cipher);
  return result;
}

// --- Resource scrambling ---

void FileUtils::setResourceCodeKey(const std::string& key) { s_resourceCodeKey = key; }

void FileUtils::addResourceCodeFolder(const std::string& folder) {
  s_resourceCodeFolders.push_back(folder);
}

const std::vector<std::string>& FileUtils::getResourceCodeFolders() {
  return s_resourceCodeFolders;
}

// Only stored; getData and decodeResourceData descramble whenever the header matches, whatever
// this flag says.
void FileUtils::setUseResourceCode(bool use) { s_useResourceCode = use; }

bool FileUtils::isUseResourceCode() { return s_useResourceCode; }

unsigned char* FileUtils::decodeResourceData(unsigned char* bytes, ssize_t size, ssize_t* outSize) {
  *outSize = size;
  descrambleInPlace(bytes, size, outSize);
  return bytes;
}

unsigned char* FileUtils::encodeResourceData(const unsigned char* bytes, ssize_t size,
                                             ssize_t* outSize) {
  *outSize = 0;
  // A negative size, or missing bytes for a non-empty input, gives null; a size of 0 yields the
  // header alone.
  if (size < 0 || (size > 0 && !bytes)) return nullptr;
  const auto headerLength = ssize_t(build::kResourceHeaderLength);
  std::string key = scrambleKeyFor(size);
  auto* out = static_cast<unsigned char*>(std::malloc(std::size_t(size + headerLength) + 1));
  if (!out) return nullptr;
  // Same key and header choice as descrambleInPlace, both made from the body size, so the result
  // reads back through getData.
  expectedHeader(size, key, out);
  xorWithKey(bytes, out + headerLength, std::size_t(size), key);
  // The trailing zero matches the one that readWholeFile adds.
  out[size + headerLength] = 0;
  *outSize = size + headerLength;
  return out;
}

}  // namespace kite
