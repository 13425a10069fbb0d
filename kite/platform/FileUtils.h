#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "kite/base/Data.h"
#include "kite/base/Value.h"

namespace kite {

// The process-wide file access object. It turns relative resource names into absolute
// paths (the first search path, search paths, search resolutions order, a filename lookup
// dictionary and hashed names under "data/" and "docx/", cached per name as asked) and
// reads files, undoing the script cipher (XXTEA under a signature marker) and the resource
// scrambling on the way. The instance is always the platform subclass (FileUtilsLinux).
//
// Thread: the main thread. Other threads may only read files by absolute path, once the
// keys were set at start-up; there is no lock.
class FileUtils {
 public:
  // The instance, created and initialised on first use; null when initialisation fails
  // (tried again on the next call).
  static FileUtils* getInstance();
  static void destroyInstance();

  virtual ~FileUtils();

  // Forgets every cached full path.
  virtual void purgeCachedEntries();

  // The file's bytes with both layers undone, up to the first zero byte; "" on failure.
  virtual std::string getStringFromFile(const std::string& filename);
  // The file's bytes with both layers undone; null Data on failure.
  virtual Data getDataFromFile(const std::string& filename);
  // The stored bytes of the file, no layer undone, in a malloc'd buffer the caller frees;
  // null (with *size 0) when the file cannot be opened. `mode` is a read mode of fopen.
  // Every reader of files reads through it: a name that is not a regular file (a FIFO, a
  // device) reads as missing, with one log line, and never blocks.
  virtual unsigned char* getFileData(const std::string& filename, const char* mode, ssize_t* size);
  // One entry of a zip archive (opened by the exact path given), read whole and checked
  // against its CRC, in a malloc'd buffer the caller frees; null (with *size 0) on failure.
  virtual unsigned char* getFileDataFromZip(const std::string& zipFilePath,
                                            const std::string& filename, ssize_t* size);

  // The absolute path of a resource name, or the name itself (less a leading "local/") when
  // nothing is found. Absolute names come back unchanged.
  virtual std::string fullPathForFilename(const std::string& filename);
  // Reads a lookup dictionary file ("metadata" "version" 1, "filenames" map) and installs it.
  virtual void loadFilenameLookup(const std::string& filename);
  virtual void setFilenameLookupDictionary(const ValueMap& filenameLookupDict);
  // The folder of `relativeFile` (up to its last "/") followed by the looked-up name.
  virtual std::string fullPathFromRelativeFile(const std::string& filename,
                                               const std::string& relativeFile);

  virtual void setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder);
  virtual void addSearchResolutionsOrder(const std::string& order);
  virtual const std::vector<std::string>& getSearchResolutionsOrder();
  virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
  // Appends a search path unless an equal one is present; the cache is kept.
  void addSearchPath(const std::string& path);
  virtual const std::vector<std::string>& getSearchPaths();

  // The writable folder, ending in "/".
  virtual std::string getWritablePath() const = 0;

  virtual bool isFileExist(const std::string& filename);
  virtual bool isAbsolutePath(const std::string& path);
  virtual void setPopupNotify(bool notify);
  virtual bool isPopupNotify();

  // Property lists (dictionary root), read through both layers; an empty map on failure.
  virtual ValueMap getValueMapFromFile(const std::string& filename);
  // The most bytes writeToFile writes: a larger document is refused before it is whole.
  static constexpr std::size_t kMaxWrittenPropertyList = std::size_t(16) << 20;
  // Writes the map as a property list at `fullPath`, atomically. False when the write fails,
  // the path is refused (see writablePathFor), the list would not read back as it is (a key
  // or string holding a zero byte, a nesting deeper than the reader reads) or the document
  // would be larger than kMaxWrittenPropertyList: the file is then left as it was, with one
  // log line.
  virtual bool writeToFile(const ValueMap& dict, const std::string& fullPath);
  // Property lists with an array root, read as stored (no layer undone); empty on failure.
  virtual ValueVector getValueVectorFromFile(const std::string& filename);

  // Drops one cached full path, by the name as it was asked.
  void removePathFromPathCache(const std::string& filename);
  // The cached full paths, keyed by the name as it was asked.
  const std::unordered_map<std::string, std::string>& getFullPathCache() const {
    return _fullPathCache;
  }

  std::string getFirstSearchPath() const { return _firstSearchPath; }
  // Stored exactly as given (callers pass a folder ending in "/"); the cache is kept.
  void setFirstSearchPath(const std::string& path) { _firstSearchPath = path; }

  // The hashed copy of directory + file (see the .cpp), or "" when the plain path should be
  // used or nothing is found.
  std::string getHashedResourcePath(const std::string& directory, const std::string& file);
  // The MD5 of the text up to its first zero byte, as 32 lower-case hex digits.
  static std::string md5HexString(const std::string& text);

  // Writing and deleting, confined to the writable folder. Every writer and deleter that may
  // be handed a name from a script, a download or an archive asks writablePathFor first: a
  // relative path is taken inside the writable folder, an absolute one as it is; the path is
  // made canonical (".", ".." and the links of its folder part resolved, the last component
  // kept as written) and must then lie inside the writable folder, itself made canonical.
  // The answer is that canonical path, or "" with one log line. Writers must not follow a
  // link in the last component: they replace or remove it.
  std::string writablePathFor(const std::string& path) const;
  bool isSafeWritePath(const std::string& path) const;
  // The same check against a given folder, for threads that must not ask the instance.
  static std::string pathInsideFolder(const std::string& folder, const std::string& path);
  // Opens a file for reading without waiting on what is not a regular file: a FIFO, a device
  // or a folder at `path` gives -1 with errno EINVAL (a link, unless `followLinks`, ELOOP), and
  // nothing else is opened. The descriptor (close-on-exec) blocks as usual once open. Any
  // thread; logs nothing.
  static int openRegularFile(const std::string& path, bool followLinks = true);
  // Reads at most `maxBytes` of the regular file at `path` (opened as openRegularFile opens
  // it) into `text`; false, with openRegularFile's errno, when it could not be opened, and
  // false with the read's errno when a read failed (`text` then holds what came before).
  static bool readRegularFile(const std::string& path, std::string& text,
                              size_t maxBytes = std::string::npos, bool followLinks = true);
  bool createDirectory(const std::string& path);
  bool removeFile(const std::string& path);
  // Removes the folder and everything in it.
  bool removeDirectory(const std::string& path);

  // --- Script cipher ---

  // Sets the base key and computes the marker (the signature enciphered under itself);
  // with any argument null or zero the cipher is switched off instead.
  void setXXTEAKeyAndSign(const char* key, int keyLength, const char* sign, int signLength);
  bool isXXTEAEnabled() const { return _xxteaEnabled; }
  // Enciphers bytes as they must be stored at `fullPath` (marker, then the ciphertext under
  // the base key followed by the path's last 8 characters). Null Data when the cipher is
  // off or the input is empty. Used by the packing tool and tests.
  Data encipherData(const unsigned char* bytes, ssize_t size, const std::string& fullPath) const;
  // Undoes the cipher when `data` starts with the marker, keyed by `fullPath` as above.
  // False when the marked data does not decipher (the data is then cleared).
  bool decryptIfSigned(Data& data, const std::string& fullPath) const;

  // --- Resource scrambling (process-wide) ---

  static void setResourceCodeKey(const std::string& key);
  static void addResourceCodeFolder(const std::string& folder);
  static const std::vector<std::string>& getResourceCodeFolders();
  static void setUseResourceCode(bool use);
  static bool isUseResourceCode();
  // Undoes the scrambling of a malloc'd buffer, which it consumes, and returns the buffer to
  // use next with its size in *outSize. When the header matches, the plain bytes are
  // written over the buffer (in place) and followed by a zero byte; otherwise the buffer is
  // returned as it was.
  static unsigned char* decodeResourceData(unsigned char* bytes, ssize_t size, ssize_t* outSize);
  // The scrambled form of `size` bytes (7-byte header, then the body), in a new malloc'd
  // buffer; null for a negative size. Used by the packing tool and tests.
  static unsigned char* encodeResourceData(const unsigned char* bytes, ssize_t size,
                                           ssize_t* outSize);

 protected:
  FileUtils();

  virtual bool init();
  // The lookup dictionary's replacement for the name, or the name itself.
  virtual std::string getNewFilename(const std::string& filename);
  virtual bool isFileExistInternal(const std::string& path) const = 0;
  virtual std::string getPathForFilename(const std::string& filename,
                                         const std::string& resolutionDirectory,
                                         const std::string& searchPath);
  virtual std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                         const std::string& filename);

  // The shared reader: both layers undone; null Data on failure.
  Data getData(const std::string& filename, bool forString);
  bool isSigned(const unsigned char* bytes, ssize_t size) const;
  // The plain bytes of marked data in a new malloc'd buffer; null (logged) on failure.
  unsigned char* decipher(const unsigned char* bytes, ssize_t size, const std::string& fullPath,
                          ssize_t* outSize) const;
  ValueMap _filenameLookupDict;
  std::vector<std::string> _searchResolutionsOrderArray;
  std::vector<std::string> _searchPathArray;
  std::string _defaultResRootPath;
  std::unordered_map<std::string, std::string> _fullPathCache;

  bool _xxteaEnabled = false;
  std::string _xxteaKey;
  std::string _xxteaSign;

  std::string _firstSearchPath;

 private:
  // Set while a "local/" name is resolved: the first search path is left out entirely.
  bool _resolvingLocalName = false;

  // The absolute path of an existing candidate (a relative one is looked up by the platform
  // like a search-path entry), or "".
  std::string existingPath(const std::string& candidate);
};

// Ends a non-empty folder path with "/" when it does not already.
void appendFolderSlash(std::string& path);

}  // namespace kite
