#pragma once

#include <cstddef>
#include <cstdint>

// The XXTEA block cipher (corrected block TEA, delta 0x9E3779B9, 6 + 52/n rounds over n
// little-endian 32-bit words) with a length word: the enciphered form carries the plain byte
// length in one extra word. Keys shorter than 16 bytes are padded with zeros; only the first
// 16 bytes of longer keys count. Pure functions; any thread.
namespace kite {

// Enciphers `length` bytes. Returns a malloc'd buffer of 4 * (ceil(length / 4) + 1) bytes,
// followed by a zero byte that *outLength does not count; the caller frees it. Null, with
// *outLength 0, for empty input or when memory runs out.
unsigned char* xxteaEncrypt(const unsigned char* data, std::size_t length, const unsigned char* key,
                            std::size_t keyLength, std::size_t* outLength);

// Deciphers `length` bytes read as ceil(length / 4) words. Returns the plain bytes in a new
// malloc'd buffer followed by a zero byte that *outLength does not count. Null, with
// *outLength 0, when there are fewer than two words or the length word does not lie in
// [4n - 7, 4n - 4].
unsigned char* xxteaDecrypt(const unsigned char* data, std::size_t length, const unsigned char* key,
                            std::size_t keyLength, std::size_t* outLength);

// The block cipher alone, in place on n >= 2 words, under a key as above.
void xxteaEncipherWords(std::uint32_t* words, std::size_t n, const unsigned char* key,
                        std::size_t keyLength);
void xxteaDecipherWords(std::uint32_t* words, std::size_t n, const unsigned char* key,
                        std::size_t keyLength);

}  // namespace kite
