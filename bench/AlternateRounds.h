#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>

// Seconds per call of each of `work...`, each the best of `rounds` rounds that run them in
// turn, `calls` timed calls of one after one untimed call of it, so that a busy or throttled
// machine slows all of them alike.
template <class... Work>
std::array<double, sizeof...(Work)> bestSecondsOfAlternateRounds(int rounds, int calls,
                                                                 Work&&... work) {
  std::array<double, sizeof...(Work)> best;
  best.fill(1e9);
  for (int round = 0; round < rounds; ++round) {
    size_t which = 0;
    auto timeOne = [&](auto& one) {
      one();
      const auto start = std::chrono::steady_clock::now();
      for (int n = 0; n < calls; ++n) one();
      const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
      best[which] = std::min(best[which], spent.count() / calls);
      ++which;
    };
    (timeOne(work), ...);
  }
  return best;
}
