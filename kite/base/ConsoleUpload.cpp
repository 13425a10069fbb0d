// Uploads into the writable folder, each written whole or not at all.
#include <algorithm>
#include <cstdlib>

#include "kite/base/Console.h"
#include "kite/base/ConsoleInternal.h"
#include "kite/base/Log.h"
#include "kite/base/base64.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/AtomicFile.h"

namespace kite {

namespace {

// Sent with their terminating zero byte, both for uploads over a connection and for the command
// form.
constexpr char kInvalidFileName[] = "upload: invalid file name!\n";
constexpr char kCannotCreate[] = "can't create file!\n";
// Bytes an upload's name may not hold (the zero byte too).
constexpr std::string_view kBadNameBytes{":/\\?%*<>\"|\r\n\t\0", 14};

}  // namespace

// Called by takeLine once the input starts with "upload ". It reads the name after those seven
// bytes up to a space, a refused byte or the length cap, and returns false only to wait for more
// bytes.
bool Console::takeUploadName(Client& client) {
  const std::string_view input = client.pending();
  // The name follows "upload ": at most kMaxLineLength bytes up to a space.
  constexpr size_t kStart = 7;
  const size_t limit = std::min(input.size(), kStart + size_t(kMaxLineLength));
  size_t end = kStart;
  while (end < limit && input[end] != ' ' && kBadNameBytes.find(input[end]) == std::string::npos) {
    ++end;
  }
  // Input that ran out before the cap could still continue the name, so this waits. For example,
  // "upload ab" with nothing after it gives end == limit == 9.
  if (end == limit && limit < kStart + size_t(kMaxLineLength)) return false;
  const std::string name(input.substr(kStart, end - kStart));
  // The scan stopped on a refused byte rather than a space. A newline counts as refused, so
  // "upload name" followed by a newline gets the invalid name reply.
  const bool refused = end < limit && input[end] != ' ';
  const bool lineEnded = end < limit && input[end] == '\n';
  // The byte that stopped the scan is consumed with the name. A name cut at the cap consumes
  // nothing more.
  client.handled += end < limit ? end + 1 : end;

  const std::string path = refused ? "" : uploadPath(name);
  auto file = std::make_unique<AtomicFileWriter>();
  if (path.empty()) {
    console::sendWithZero(client.fd, kInvalidFileName);
  } else if (!file->open(path, kUsualFileMode)) {
    console::sendWithZero(client.fd, kCannotCreate);
  }
  // An open file means the Base64 data follows on this same line.
  if (file->isOpen()) {
    client.upload = std::move(file);
    client.reading = Reading::UPLOAD_DATA;
  } else if (lineEnded) {
    endLine(client);
  } else {
    // The rest of the line is data, never a command.
    client.reading = Reading::SKIP_LINE;
  }
  return true;
}

// Decodes whole groups of four bytes up to the newline and writes them once per call. A trailing
// group of fewer than four bytes with no newline stays pending for the next read: for example, six
// bytes give one group, and two bytes wait.
bool Console::takeUploadData(Client& client) {
  const std::string_view input = client.pending();
  const size_t newline = input.find('\n');
  size_t at = 0;
  bool lineEnded = false;
  std::string data;  // written at once
  while (true) {
    // A group of four, or fewer before the newline: an unfinished group is dropped.
    if (newline != std::string_view::npos && newline < at + 4) {
      at = newline + 1;
      lineEnded = true;
      break;
    }
    if (input.size() - at < 4) break;
    unsigned char* decoded = nullptr;
    const int length =
        base64Decode(reinterpret_cast<const unsigned char*>(input.data() + at), 4, &decoded);
    // A group that decodes to nothing adds no bytes, and each decoded buffer is freed.
    if (length > 0) data.append(reinterpret_cast<const char*>(decoded), size_t(length));
    std::free(decoded);
    at += 4;
  }
  client.upload->write(data.data(), data.size());
  client.handled += at;
  if (!lineEnded) return false;
  // The file only appears once it is committed. Whether the commit succeeds or fails, the writer
  // is released and the client goes back to reading lines.
  if (!client.upload->commit()) console::sendWithZero(client.fd, kCannotCreate);
  client.upload.reset();
  endLine(client);
  return true;
}

// Callers treat an empty result as an invalid file name.
std::string Console::uploadPath(const std::string& name) const {
  // Plain names only: the bytes refused include "/".
  if (name.empty() || name.find_first_of(kBadNameBytes) != std::string::npos) return "";
  return FileUtils::pathInsideFolder(_writablePath, name);
}

// The name runs up to the first space and the rest is decoded as one Base64 text. With no space,
// or a failed decode clamped to zero bytes, an empty file is written.
void Console::commandUploadArgs(int fd, const std::string& args) {
  const size_t space = args.find(' ');
  const std::string name = args.substr(0, space);
  const std::string path = uploadPath(name);
  if (path.empty()) {
    console::sendWithZero(fd, kInvalidFileName);
    return;
  }
  unsigned char* decoded = nullptr;
  int length = 0;
  if (space != std::string::npos) {
    const std::string text = args.substr(space + 1);
    length = base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<unsigned>(text.size()), &decoded);
  }
  if (!writeFileAtomically(path, decoded, static_cast<size_t>(std::max(length, 0)),
                           kUsualFileMode)) {
    console::sendWithZero(fd, kCannotCreate);
  }
  std::free(decoded);
}

// Releases an unfinished upload without committing it, which leaves its target as it was, as the
// log says. It does nothing when no upload is open.
void Console::abandonUpload(Client& client) {
  if (!client.upload) return;
  kite::log("Console: client %d went before the end of its upload; %s is left as it was", client.fd,
            kite::loggedText(client.upload->path()).c_str());
  client.upload.reset();
}

}  // namespace kite
