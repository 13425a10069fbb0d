/*
 * Computes MD5 through OpenSSL's EVP digest context: reset starts a fresh digest, update feeds
 * bytes, and the first toString finishes it and keeps the hex text, after which updates are
 * ignored until reset.
 */
#include "kite/base/MD5.h"

#include <openssl/evp.h>

MD5::MD5() : _context(EVP_MD_CTX_new()) { reset(); }

MD5::~MD5() { EVP_MD_CTX_free(_context); }

void MD5::reset() {
  _finished = false;
  _text.clear();
  if (_context) EVP_DigestInit_ex(_context, EVP_md5(), nullptr);
}

void MD5::update(const void* bytes, size_t length) {
  if (_finished || !_context) return;
  EVP_DigestUpdate(_context, bytes, length);
}

std::string MD5::toString() {
  if (_finished) return _text;
  _finished = true;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A null context or a failed finish leaves the text empty, and later calls keep answering that
  // empty text.
  if (!_context || EVP_DigestFinal_ex(_context, digest, &length) != 1) return _text;
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned int i = 0; i < length; ++i) {
    _text += kHex[digest[i] >> 4];
    _text += kHex[digest[i] & 15];
  }
  return _text;
}

std::string MD5::hexDigest(std::string_view bytes) {
  MD5 md5;
  md5.update(bytes);
  return md5.toString();
}
