/*
 * Shared fixtures and helpers for the network tests. NetworkTest builds on the shell fixture: it
 * registers the game core's Lua bindings and points transfers at the test certificate authority,
 * and on teardown it undoes these in reverse order before the shell itself goes. HttpPeer wraps a
 * cpp-httplib server whose logger appends each answered request to a mutex-guarded list, which
 * tests read back as copies. gzipped produces gzip-framed bytes for peers that serve compressed
 * bodies.
 */
#include "network/NetworkTestSupport.h"

#include <zlib.h>

#include "game/download/MFDownloader.h"
#include "game/scripting/LuaGameCore.h"
#include "kite/network/HttpClient.h"
#include "kite/network/TransferSettings.h"
#include "support/Waits.h"

namespace test {

void NetworkTest::SetUp() {
  ShellTest::SetUp();
  // The bindings go into the Lua state that the shell fixture created, so ShellTest::SetUp must
  // run first.
  register_all_TavrinCoreLua(L);
  TEST_SKIP_WITHOUT_TEST_CERTIFICATES();
  kite::network::setCertificateAuthorityFile(testCertificates().caFile);
}

void NetworkTest::TearDown() {
  // Teardown reverses setup: the client singleton and download manager go first, then the
  // certificate path is reset to empty, and the shell fixture goes last.
  kite::network::HttpClient::destroyInstance();
  MFDownloader::fini();
  kite::network::setCertificateAuthorityFile("");
  ShellTest::TearDown();
}

std::vector<std::string> NetworkTest::luaStrings(const char* name) {
  std::vector<std::string> items;
  lua_getglobal(L, name);
  if (lua_istable(L, -1)) {
    // lua_objlen gives a border of the sequence, so any entries after a nil hole are not read.
    for (int i = 1; i <= static_cast<int>(lua_objlen(L, -1)); ++i) {
      lua_rawgeti(L, -1, i);
      // Booleans are spelled out because lua_tolstring gives NULL for them. Numbers are turned
      // into text in the pushed copy, not in the table, and any other type shows as "(nil)".
      if (lua_isboolean(L, -1)) {
        items.emplace_back(lua_toboolean(L, -1) ? "true" : "false");
      } else {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        items.emplace_back(text ? std::string(text, length) : "(nil)");
      }
      lua_pop(L, 1);
    }
  }
  // This pops the global whether or not it was a table, so the stack ends as it began.
  lua_pop(L, 1);
  return items;
}

bool NetworkTest::pumpUntilLua(const std::string& expression) {
  return pumpUntil([&] {
    lua_State* state = L;
    // The expression is compiled again on every poll. A syntax or runtime error pops the message
    // and counts as not yet true, so a bad expression keeps polling until the hang guard.
    const std::string code = "return " + expression;
    if (luaL_loadbuffer(state, code.data(), code.size(), "=condition") != 0 ||
        lua_pcall(state, 0, 1, 0) != 0) {
      lua_pop(state, 1);
      return false;
    }
    // Any Lua value other than false and nil counts as true, including 0 and the empty string.
    const bool value = lua_toboolean(state, -1) != 0;
    lua_pop(state, 1);
    return value;
  });
}

HttpPeer::HttpPeer(bool https) : _https(https) {
  if (https) {
    _server = std::make_unique<httplib::SSLServer>(testCertificates().certFile.c_str(),
                                                   testCertificates().keyFile.c_str());
  } else {
    _server = std::make_unique<httplib::Server>();
  }
  // The logger runs on the server's own threads, so each append takes the mutex that seen() also
  // takes.
  _server->set_logger([this](const httplib::Request& request, const httplib::Response&) {
    std::lock_guard lock(_mutex);
    _seen.push_back({request.method, request.path, request.body, request.headers});
  });
}

// Stops serving before the state the handlers use goes.
HttpPeer::~HttpPeer() { _serving.reset(); }

void HttpPeer::start() {
  // Without the test certificates, an HTTPS peer is never started and its port stays 0.
  if (_https && !expectTestCertificates()) return;
  _serving = std::make_unique<ServerThread>(*_server);
  _port = _serving->port();
}

std::string HttpPeer::url(const std::string& path) const {
  return std::string(_https ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(_port) +
         path;
}

std::vector<HttpPeer::Seen> HttpPeer::seen() const {
  std::lock_guard lock(_mutex);
  return _seen;
}

std::vector<HttpPeer::Seen> HttpPeer::seenAtLeast(size_t count) const {
  // This polls until the copy has reached count entries, then takes a fresh copy, which may hold
  // more than count.
  test::waitUntil([&] { return seen().size() >= count; });
  return seen();
}

std::string gzipped(const std::string& text) {
  z_stream stream{};
  // windowBits 31 is 15 plus 16, which makes zlib write a gzip header and trailer instead of its
  // own wrapper. memLevel 8 is zlib's default.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  // deflateBound bounds the compressed size of this input, so a single Z_FINISH call below can
  // finish the stream in one pass; the extra 32 bytes add slack.
  std::string output(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(output.data());
  stream.avail_out = static_cast<uInt>(output.size());
  deflate(&stream, Z_FINISH);
  // total_out counts the bytes actually written, so the buffer is trimmed to the gzip stream
  // alone.
  output.resize(stream.total_out);
  deflateEnd(&stream);
  return output;
}

}  // namespace test
