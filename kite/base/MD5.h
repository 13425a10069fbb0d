#pragma once

#include <cstddef>
#include <string>
#include <string_view>

typedef struct evp_md_ctx_st EVP_MD_CTX;

// An MD5 digest (RFC 1321) built up in pieces; its text is 32 lower-case hex digits.
// Any thread; one object per thread.
class MD5 {
 public:
  MD5();
  ~MD5();
  MD5(const MD5&) = delete;
  MD5& operator=(const MD5&) = delete;

  void reset();
  void update(const void* bytes, size_t length);
  void update(std::string_view text) { update(text.data(), text.size()); }
  // Finishes the digest on the first call; later calls answer the same text.
  std::string toString();

  // The digest text of some bytes.
  static std::string hexDigest(std::string_view bytes);

 private:
  EVP_MD_CTX* _context;
  bool _finished = false;
  std::string _text;
};
