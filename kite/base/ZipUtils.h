#pragma once

#include <sys/types.h>

#include <cstdint>

namespace kite {

// Turns stored bytes into usable bytes: zlib and gzip inflation and the CCZ container
// (a 16-byte big-endian header over a zlib stream, "CCZ!" plain or "CCZp" enciphered).
// Every buffer handed out is allocated with malloc and freed by the caller with free.
// Any thread may call these; the only shared state is the "CCZp" key stream, kept under a
// lock.
class ZipUtils {
 public:
  // Largest output accepted from a stream or a CCZ header, far above any real resource;
  // bigger data is refused rather than allowed to exhaust memory.
  static constexpr ssize_t kMaxInflatedLength = ssize_t(256) * 1024 * 1024;
  // The most output one byte of a deflate stream can give (a 258-byte match in under two
  // bits): no input is trusted to inflate to more than this many times its length.
  static constexpr ssize_t kMaxDeflateRatio = 1032;
  // First output buffer of `inflateMemory`; it doubles as the output grows.
  static constexpr ssize_t kDefaultInflateHint = 256 * 1024;

  // Inflates a zlib or gzip stream (the header tells which) into a new buffer, starting
  // with `outLengthHint` bytes (the default when 0 or below) but never with more than the
  // input can inflate to, and doubling as inflated output fills it. Answers the output
  // length; on failure, on an empty output, on a stream that ends early and on output
  // past kMaxInflatedLength it answers 0 and sets `*out` to null.
  static ssize_t inflateMemoryWithHint(const unsigned char* in, ssize_t inLength,
                                       unsigned char** out, ssize_t outLengthHint);
  static ssize_t inflateMemory(const unsigned char* in, ssize_t inLength, unsigned char** out);

  // True for at least 2 bytes starting with the gzip magic 0x1F 0x8B.
  static bool isGZipBuffer(const unsigned char* buffer, ssize_t len);
  // True for at least 16 bytes starting with "CCZ!" or "CCZp".
  static bool isCCZBuffer(const unsigned char* buffer, ssize_t len);

  // Unpacks a CCZ container into a new buffer of the length its header declares. Answers
  // that length, or -1 with `*out` null on a bad header, a declared length above
  // kMaxInflatedLength or above what the body could inflate to, or a body that does not
  // inflate to exactly that length. The buffer grows with the inflated output, so a
  // header that lies costs no more memory than its body gives. The input is left as it
  // is, "CCZp" too.
  static int inflateCCZBuffer(const unsigned char* buffer, ssize_t len, unsigned char** out);

  // Deciphers (or, being an XOR, enciphers) `len` words in place with the "CCZp" key
  // stream: the first 512 words, then every 64th.
  static void ccDecodeEncodedPvr(unsigned int* data, ssize_t len);
  // Sets the four key parts of the "CCZp" cipher (all zero at start); they must be those
  // of the tool that made the files.
  static void setPvrEncryptionKey(uint32_t k1, uint32_t k2, uint32_t k3, uint32_t k4);
};

}  // namespace kite
