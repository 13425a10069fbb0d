#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// HTTP requests of the shell and the application (order requests, server lists), through
// libcurl. TLS peer and host verification are always on, against the system's certificate
// authorities or the file given to `setCertificateAuthorityFile`; only http and https are
// allowed, for the request and for redirects. Any thread.
struct ShellHttpRequest {
  std::string url;
  std::string method = "POST";
  std::string body;
  long timeoutSeconds = 10;
  // A reply body longer than this ends the transfer as a transport error.
  size_t maxBodyBytes = 4 << 20;
  // The body's type (POST only).
  std::string contentType = "application/x-www-form-urlencoded";
  // The line the log shows when the program's end cuts the request (sent asynchronously)
  // before its completion has run: what was left and what follows for the player. Empty, it
  // names the request's address (kite::network::loggedAddress).
  std::string cutLine{};
};

struct ShellHttpResponse {
  // A transport error (no connection, time-out, TLS failure): `errorCode` holds libcurl's
  // code and `errorDescription` its message; status and body are empty.
  bool transportError = false;
  int errorCode = 0;
  std::string errorDescription;
  long statusCode = 0;
  std::string body;
};

class ShellHttp {
 public:
  // Blocks until the answer or the time-out.
  static ShellHttpResponse send(const ShellHttpRequest& request);
  // Sends on a new thread and calls the completion there. Completions that touch the
  // engine hop to the main thread themselves. Finished threads are joined; the program's end
  // waits for the requests still under way (`finish`).
  static void sendAsynchronous(ShellHttpRequest request,
                               std::function<void(const ShellHttpResponse&)> completion);
  // Requests sent asynchronously whose completion has not returned yet.
  static int pendingRequests();

  // How long the program's end waits for the requests still under way.
  static constexpr std::chrono::seconds kFinishLimit{2};
  // The shell's step of the program's end (kite/base/ProgramEnd.h): waits up to `limit` for
  // the requests sent asynchronously whose completion has not returned, then leaves each one
  // left to end with the process, naming it in one line (its `cutLine`). Any thread but a
  // completion's.
  static void finish(std::chrono::milliseconds limit = kFinishLimit);

  // A PEM file of certificate authorities trusted instead of the system's (tests); the
  // empty text returns to the system's.
  static void setCertificateAuthorityFile(const std::string& path);
  static std::string certificateAuthorityFile();

  // "<url>?t=<current Unix time in whole seconds>".
  static std::string urlWithTimestamp(const std::string& url);
  // application/x-www-form-urlencoded: letters, digits and "*-._" stay, space becomes "+",
  // every other byte "%XX".
  static std::string formEncode(std::string_view value);
  // "name=value&name=value…" with every value encoded (names are written as given).
  static std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields);
};
