// tavrin-pack: enciphers and scrambles game files the way the client's file layer reads
// them, with the keys of this build (or those of the TAVRIN_* environment variables), and
// undoes both layers to check a file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kite/base/BuildSettings.h"
#include "kite/base/Data.h"
#include "kite/platform/FileUtils.h"

namespace {

// Printed to stderr whenever parse fails, and the program then exits with status 2.
const char kUsage[] =
    "usage: tavrin-pack [--scramble] [--encipher] [--path PATH] INPUT OUTPUT\n"
    "       tavrin-pack --decode [--path PATH] INPUT OUTPUT\n"
    "\n"
    "  --scramble   add the scrambling layer (7-byte header, XOR body)\n"
    "  --encipher   add the cipher layer (signature marker, XXTEA body); its key takes the\n"
    "               last 8 characters of the path the client will read the file from:\n"
    "               PATH when given, else OUTPUT\n"
    "  With both, the file is scrambled first and then enciphered, as the client deciphers\n"
    "  first and then descrambles.\n"
    "  --decode     undo both layers as the client does (the cipher keyed by PATH, else INPUT)\n";

struct Options {
  bool scramble = false;
  bool encipher = false;
  bool decode = false;
  std::string path;
  std::string input;
  std::string output;
};

// Any argument that is not an option counts as a file name, and exactly two are required. A lone
// "-" counts as a file. A trailing --path with no value falls through to the unknown-option
// branch. --decode cannot be combined with the two layer options, and at least one mode must be
// given.
bool parse(int argc, char** argv, Options& options) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--scramble") {
      options.scramble = true;
    } else if (arg == "--encipher") {
      options.encipher = true;
    } else if (arg == "--decode") {
      options.decode = true;
    } else if (arg == "--path" && i + 1 < argc) {
      options.path = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "tavrin-pack: unknown option %s\n", arg.c_str());
      return false;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return false;
  if (options.decode && (options.scramble || options.encipher)) return false;
  if (!options.decode && !options.scramble && !options.encipher) return false;
  options.input = files[0];
  options.output = files[1];
  return true;
}

bool readFile(const std::string& path, kite::Data& data) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  // Reads the whole file. Only a failed open or a bad stream make this return false, so a
  // zero-length file passes and is caught by main.
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  data.copy(reinterpret_cast<const unsigned char*>(bytes.data()), ssize_t(bytes.size()));
  return !file.bad();
}

bool writeFile(const std::string& path, const kite::Data& data) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data.getBytes()), data.getSize());
  // The stream state after the write tells whether every byte was written.
  return bool(file);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  kite::Data data;
  if (!readFile(options.input, data)) {
    std::fprintf(stderr, "tavrin-pack: cannot read %s\n", options.input.c_str());
    return 1;
  }
  // A zero-length input is refused, because there is nothing to pack.
  if (data.isNull()) {
    std::fprintf(stderr, "tavrin-pack: %s is empty; empty files are stored as they are\n",
                 options.input.c_str());
    return 1;
  }

  kite::FileUtils* files = kite::FileUtils::getInstance();
  const std::string& key = kite::build::scriptCipherKey();
  const std::string& tag = kite::build::signatureTag();
  // Both the cipher key with its signature tag and the scrambling key have to be set on FileUtils
  // before any encode or decode call below.
  files->setXXTEAKeyAndSign(key.data(), int(key.size()), tag.data(), int(tag.size()));
  kite::FileUtils::setResourceCodeKey(kite::build::resourceCodeKey());

  if (options.decode) {
    // The cipher key comes from the last 8 characters of this path, as kUsage says: --path when
    // given, otherwise the input name.
    std::string keyPath = options.path.empty() ? options.input : options.path;
    // The cipher layer is undone first, the reverse of packing, where it is applied last.
    if (!files->decryptIfSigned(data, keyPath)) {
      std::fprintf(stderr, "tavrin-pack: %s does not decipher with this build's keys\n",
                   options.input.c_str());
      return 1;
    }
    // The descrambler consumes a malloc'd block of its own.
    ssize_t size = data.getSize();
    auto* bytes = static_cast<unsigned char*>(std::malloc(std::size_t(size)));
    if (!bytes) return 1;
    std::memcpy(bytes, data.getBytes(), std::size_t(size));
    ssize_t plainSize = 0;
    // The copied block is passed in, which leaves data's own buffer untouched until fastSet
    // replaces it with the plain bytes.
    unsigned char* plain = kite::FileUtils::decodeResourceData(bytes, size, &plainSize);
    data.fastSet(plain, plainSize);
  } else {
    // Scrambling runs before enciphering, so the client, which deciphers and then descrambles,
    // undoes the layers in the right order.
    if (options.scramble) {
      ssize_t size = 0;
      unsigned char* scrambled =
          kite::FileUtils::encodeResourceData(data.getBytes(), data.getSize(), &size);
      if (!scrambled) return 1;
      data.fastSet(scrambled, size);
    }
    if (options.encipher) {
      // When the file will be read from a path other than OUTPUT, --path must name that path, or
      // the key will not match.
      std::string keyPath = options.path.empty() ? options.output : options.path;
      data = files->encipherData(data.getBytes(), data.getSize(), keyPath);
      // A null result means enciphering failed, and nothing is written.
      if (data.isNull()) return 1;
    }
  }
  // Output is written only after every requested layer has succeeded, so an early failure leaves
  // OUTPUT untouched.
  if (!writeFile(options.output, data)) {
    std::fprintf(stderr, "tavrin-pack: cannot write %s\n", options.output.c_str());
    return 1;
  }
  return 0;
}
