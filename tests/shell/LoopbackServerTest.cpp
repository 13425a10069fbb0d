// The loopback servers the tests talk to stop at any moment, also right after they start.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "ShellTestSupport.h"
#include "support/Waits.h"

namespace {

// A test that never talks to its server stops it as soon as it has started: before its
// thread listens, unless starting waits for that (which the first round nearly always shows).
TEST(LoopbackServerTest, AServerStoppedRightAfterItStartedEnds) {
  for (const bool https : {false, true}) {
    SCOPED_TRACE(https ? "https" : "http");
    auto rounds = std::make_shared<std::atomic<int>>(0);
    // On a thread of its own, so that a server that never ends fails the test instead of
    // hanging it.
    std::thread churn([https, rounds] {
      for (int i = 0; i < 20; ++i) {
        {
          test::LoopbackServer server(https);
          server.start();
        }
        ++*rounds;
      }
    });
    if (!test::waitUntil([&] { return *rounds == 20; })) {
      churn.detach();
      FAIL() << "a server stopped after " << *rounds << " rounds never ended";
    }
    churn.join();
  }
}

}  // namespace
