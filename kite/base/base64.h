#pragma once

namespace kite {

// Base64 with the standard alphabet (RFC 4648). Buffers handed out are allocated with
// malloc and freed by the caller with free. Any thread may call these.

// Decodes `inLength` bytes of text. Bytes outside the alphabet (line breaks, spaces) are
// skipped and the first "=" ends the text; an unfinished group is dropped unless "=" ends
// it, and a single pending character before "=" is an error. Answers the decoded length;
// on an error or when nothing decodes it answers 0 and sets `*out` to null.
int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out);

// Encodes `inLength` bytes as padded text without line breaks, ended by a zero byte that the
// answered length leaves out. Answers 0 with `*out` null when there is nothing to encode or
// the buffer cannot be allocated.
int base64Encode(const unsigned char* in, unsigned int inLength, char** out);

}  // namespace kite
