// Resource downloads on loopback: the throughput of a 64 MiB file fetched by MFDownloader
// (probe, three ranged parts, join) as a ratio to one bare libcurl transfer of the same file
// to disk, measured in the same run, and the round trip of a small XMLHttpRequest.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "game/download/MFDownloader.h"
#include "kite/base/Director.h"
#include "kite/base/Scheduler.h"
#include "kite/network/HttpClient.h"
#include "kite/network/TransferSettings.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "kite/scripting/lua/manual/LuaMinXmlHttpRequest.h"
#include "network/RangedFileServer.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kFileSize = 64u << 20;

// State shared by all three benchmarks through bench(): a loopback server holding the two served
// files, a scratch folder, and the mean seconds per transfer of each large-file benchmark, which
// main turns into a throughput ratio after the run.
struct DownloadBench {
  test::RangedFileServer server;
  fs::path folder;
  double bareSeconds = 0;
  double managerSeconds = 0;

  DownloadBench() {
    server.setFile("big.bin", test::RangedFileServer::pattern(kFileSize, 3));
    server.setFile("small.txt", "a small answer");
    // The process id in the folder name keeps two runs on one machine from writing into the same
    // folder; the dl subfolder is where the downloader's write path "dl/" lands.
    folder = fs::temp_directory_path() / ("tavrin-bench-downloads-" + std::to_string(::getpid()));
    fs::create_directories(folder / "dl");
    kite::FileUtilsLinux::setWritablePath(folder.string() + "/");
    kite::FileUtils::getInstance();
  }
  ~DownloadBench() {
    MFDownloader::fini();
    kite::network::HttpClient::destroyInstance();
    fs::remove_all(folder);
  }
};

// Function-local static, so the server and folder are built on the first call by whichever
// benchmark runs first and torn down at exit by the destructor.
DownloadBench& bench() {
  static DownloadBench instance;
  return instance;
}

// libcurl write callback; libcurl passes a size of 1, so fwrite's item count equals the byte count
// libcurl expects back, and a short write ends the transfer with an error.
size_t writeToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

void BM_BareCurlTransfer(benchmark::State& state) {
  DownloadBench& b = bench();
  kite::network::initialiseCurl();
  const std::string target = (b.folder / "bare.bin").string();
  double total = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    std::FILE* file = std::fopen(target.c_str(), "wb");
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, b.server.url("big.bin").c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    std::fclose(file);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Either a libcurl error or a file of any size other than the full 64 MiB marks the benchmark
    // as failed.
    if (result != CURLE_OK || fs::file_size(target) != kFileSize)
      state.SkipWithError("transfer failed");
    // With UseManualTime only this wall-clock span is reported, so the time libcurl spends is
    // measured directly.
    state.SetIterationTime(seconds);
    total += seconds;
  }
  // Kept for main's ratio; it stays zero when this benchmark is filtered out.
  b.bareSeconds = total / double(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

void BM_MFDownloaderTransfer(benchmark::State& state) {
  DownloadBench& b = bench();
  MFDownloader* downloader = MFDownloader::getInstance();
  downloader->setWritePath("dl/");
  const fs::path target = b.folder / "dl" / "big.bin";
  double total = 0;
  for (auto _ : state) {
    // Removing last iteration's file first makes the exists() poll below wait for this iteration's
    // download.
    fs::remove(target);
    const auto started = std::chrono::steady_clock::now();
    downloader->addTaskFile(b.server.url("big.bin"));
    downloader->start(1);
    // The file is in place once its parts are joined and renamed.
    while (!fs::exists(target) && downloader->isDownloading()) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::error_code error;
    // The error_code overload returns the all-ones value for a missing file instead of throwing,
    // so a download that stopped early fails the size check.
    if (fs::file_size(target, error) != kFileSize) state.SkipWithError("download failed");
    state.SetIterationTime(seconds);
    total += seconds;
    downloader->cancel();
  }
  b.managerSeconds = total / double(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

void BM_XmlHttpRequestRoundTrip(benchmark::State& state) {
  DownloadBench& b = bench();
  kite::Scheduler* scheduler = kite::Director::getInstance()->getScheduler();
  for (auto _ : state) {
    auto* request = new LuaMinXmlHttpRequest();
    request->open("GET", b.server.url("small.txt"), true);
    request->send(nullptr);
    while (request->_readyState != LuaMinXmlHttpRequest::ReadyState::DONE) scheduler->update(0);
    request->release();
  }
}

BENCHMARK(BM_BareCurlTransfer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MFDownloaderTransfer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_XmlHttpRequestRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Bare seconds over downloader seconds equals downloader throughput over bare throughput: 0.10 s
  // bare and 0.125 s downloader print 0.80.
  if (bench().bareSeconds > 0 && bench().managerSeconds > 0) {
    std::printf("MFDownloader throughput / bare libcurl throughput (64 MiB, loopback): %.2f\n",
                bench().bareSeconds / bench().managerSeconds);
  }
  benchmark::Shutdown();
  return 0;
}
