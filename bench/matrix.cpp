// Our matrix multiply, inverse and point transform beside GLM's, with the ratio of the
// times (ours / GLM) printed at the end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <map>
#include <string>
#include <vector>

#include "kite/math/Mat4.h"

namespace {

// General matrices (no zero pattern to exploit); both invertible.
const kmMat4 kA = {{0.9f, 0.2f, -0.3f, 0.01f, -0.1f, 1.1f, 0.4f, 0.02f, 0.25f, -0.35f, 0.8f, 0.03f,
                    5, -6, 7, 1.2f}};
// kB is only the right operand of the two multiply benchmarks; inverse and transform use kA alone.
const kmMat4 kB = {
    {1.2f, -0.4f, 0.1f, 0.0f, 0.3f, 0.7f, -0.2f, 0.01f, -0.5f, 0.6f, 1.3f, 0.0f, -2, 3, 4, 1}};

void multiplyOurs(benchmark::State& state) {
  // Passing the inputs through DoNotOptimize each pass stops the compiler from treating them as
  // constants and hoisting the product out of the loop, and marking out keeps the result from
  // being dropped.
  kmMat4 a = kA, b = kB, out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    kmMat4Multiply(&out, &a, &b);
    benchmark::DoNotOptimize(out);
  }
}

void multiplyGlm(benchmark::State& state) {
  // make_mat4 fills each glm matrix from the same 16 floats as the kmMat4 constants, so both sides
  // start from the same data.
  glm::mat4 a = glm::make_mat4(kA.mat), b = glm::make_mat4(kB.mat), out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    out = a * b;
    benchmark::DoNotOptimize(out);
  }
}

void inverseOurs(benchmark::State& state) {
  kmMat4 a = kA, out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(kmMat4Inverse(&out, &a));
    benchmark::DoNotOptimize(out);
  }
}

void inverseGlm(benchmark::State& state) {
  glm::mat4 a = glm::make_mat4(kA.mat), out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    out = glm::inverse(a);
    benchmark::DoNotOptimize(out);
  }
}

void transformOurs(benchmark::State& state) {
  kmMat4 m = kA;
  kmVec3 point = {3, -4, 5}, out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m);
    benchmark::DoNotOptimize(point);
    kmVec3Transform(&out, &point, &m);
    benchmark::DoNotOptimize(out);
  }
}

void transformGlm(benchmark::State& state) {
  glm::mat4 m = glm::make_mat4(kA.mat);
  glm::vec3 point(3, -4, 5), out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m);
    benchmark::DoNotOptimize(point);
    // The point is widened with w = 1 so the matrix's fourth column is added in, then cut back to
    // three components with no division by w.
    out = glm::vec3(m * glm::vec4(point, 1));
    benchmark::DoNotOptimize(out);
  }
}

// Prints the usual table and keeps the fastest time per iteration of each benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Several iteration runs can share a name, as with repetitions, so each name keeps its minimum:
  // runs of 3.1 ns and 2.9 ns leave 2.9. Aggregate rows and failed runs are skipped.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      const double time = run.GetAdjustedCPUTime();
      auto [it, inserted] = times.emplace(name, time);
      if (!inserted) it->second = std::min(it->second, time);
    }
  }

  // Keyed by the registered name, such as "inverse/glm"; only ReportRuns fills it.
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  // Each entry must match the prefix of a pair registered below, since the ratio lookup appends
  // "/ours" and "/glm".
  const char* operations[] = {"multiply", "inverse", "transform"};
  benchmark::RegisterBenchmark("multiply/ours", multiplyOurs);
  benchmark::RegisterBenchmark("multiply/glm", multiplyGlm);
  benchmark::RegisterBenchmark("inverse/ours", inverseOurs);
  benchmark::RegisterBenchmark("inverse/glm", inverseGlm);
  benchmark::RegisterBenchmark("transform/ours", transformOurs);
  benchmark::RegisterBenchmark("transform/glm", transformGlm);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  // A pair that a command-line filter leaves out has no entries in times, and its ratio is skipped
  // below.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  for (const char* operation : operations) {
    const auto ours = reporter.times.find(std::string(operation) + "/ours");
    const auto glm = reporter.times.find(std::string(operation) + "/glm");
    // A missing side or a zero GLM time skips the ratio rather than dividing by it; ours at 12 ns
    // against GLM at 8 ns prints 1.50.
    if (ours == reporter.times.end() || glm == reporter.times.end() || glm->second <= 0) continue;
    std::printf("%s: ours/glm = %.2f\n", operation, ours->second / glm->second);
  }
  return 0;
}
