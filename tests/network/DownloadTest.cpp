// The download manager and its ranged transfers against the ranged file server on loopback,
// driven from Lua as the scripts drive it.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "game/download/CurlDownload.h"
#include "game/download/MFDownloader.h"
#include "kite/network/TransferSettings.h"
#include "network/NetworkTestSupport.h"
#include "network/RangedFileServer.h"
#include "support/ScratchDir.h"
#include "support/TestClock.h"
#include "support/Waits.h"

namespace {

namespace fs = std::filesystem;
using Fault = test::RangedFileServer::Fault;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string downloadedBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DownloadTest : public test::NetworkTest {
 protected:
  void SetUp() override {
    test::NetworkTest::SetUp();
    fs::create_directories(writable() + "dl");
    ASSERT_EQ(run(R"(
      completed, failures, bytes = {}, {}, {}
      MFDownloader:registerLuaFileComplete(function(path) completed[#completed + 1] = path end)
      MFDownloader:registerLuaDownLoadBytes(function(current, size)
        bytes[#bytes + 1] = current .. '/' .. size
      end)
      MFDownloader:registerLuaDownloadFailed(function(code, text, path)
        failures[#failures + 1] = code .. '|' .. text .. '|' .. path
      end)
      MFDownloader:setWritePath('dl/')
    )"),
              "");
  }

  // Queues the URLs, starts the workers and ticks until the batch is over; false after the
  // hang guard.
  // `settled`, when given, is waited for before the first tick (a tick that sees a failure
  // ends the batch, stopping the transfers still running).
  bool runBatch(const std::vector<std::string>& urls, int workers = 1,
                const std::function<bool()>& settled = {},
                std::chrono::milliseconds limit = test::kHangGuard) {
    std::string code = "completed, failures, bytes = {}, {}, {}\n";
    for (const std::string& url : urls) code += "MFDownloader:addTaskFile('" + url + "')\n";
    code += "MFDownloader:start(" + std::to_string(workers) + ")";
    EXPECT_EQ(run(code), "");
    if (settled && !test::waitUntil(settled)) return false;
    return test::pumpUntil([this] { EXPECT_EQ(run("MFDownloader:tick()"), ""); },
                           [] { return !MFDownloader::getInstance()->isDownloading(); }, limit);
  }

  std::string path(const std::string& name) { return writable() + "dl/" + name; }
  std::string destination(const std::string& name) {
    return fs::weakly_canonical(writable()).string() + "/dl/" + name;
  }
  // Everything left in the download folder, by name.
  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(writable() + "dl")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Runs a batch of the three-part file `name` whose last part meets `lastPart`, ended once its
  // first two parts are whole: they are kept, beside their tags.
  void keepFirstTwoParts(const std::string& name, Fault lastPart) {
    _server.setRangeFault(name, 4000002, lastPart);
    const auto whole = [this, &name](int part) {
      std::error_code error;
      return fs::file_size(path(name + ".mfp" + std::to_string(part)), error) == 2000001u;
    };
    ASSERT_TRUE(runBatch({_server.url(name)}, 1, [&] { return whole(0) && whole(1); }));
    ASSERT_EQ(luaStrings("failures").size(), 1u);
  }
  std::vector<std::string> rangesAsked() {
    std::vector<std::string> ranges;
    for (const auto& request : _server.requests("GET")) ranges.push_back(request.range);
    std::sort(ranges.begin(), ranges.end());
    return ranges;
  }

  test::RangedFileServer _server;
};

TEST_F(DownloadTest, ABatchOfSmallFilesArrivesWhole) {
  const std::string a = test::RangedFileServer::pattern(1000, 1);
  const std::string c = test::RangedFileServer::pattern(70000, 3);
  _server.setFile("a.bin", a);
  _server.setFile("empty.bin", "");
  _server.setFile("c.bin", c);
  ASSERT_TRUE(runBatch({_server.url("a.bin"), _server.url("empty.bin"), _server.url("c.bin")}, 2));
  EXPECT_TRUE(luaStrings("failures").empty()) << luaStrings("failures")[0];
  std::vector<std::string> done = luaStrings("completed");
  std::sort(done.begin(), done.end());
  EXPECT_THAT(done,
              ElementsAre(destination("a.bin"), destination("c.bin"), destination("empty.bin")));
  EXPECT_EQ(downloadedBytes(path("a.bin")), a);
  EXPECT_EQ(downloadedBytes(path("c.bin")), c);
  EXPECT_TRUE(fs::exists(path("empty.bin")));
  EXPECT_EQ(fs::file_size(path("empty.bin")), 0u);
  EXPECT_THAT(leftovers(), ElementsAre("a.bin", "c.bin", "empty.bin"));
  EXPECT_EQ(MFDownloader::getInstance()->workerCount(), 0u);

  // Destinations already whole: probed, not fetched again.
  _server.clearRequests();
  ASSERT_TRUE(runBatch({_server.url("a.bin"), _server.url("empty.bin"), _server.url("c.bin")}));
  EXPECT_EQ(luaStrings("completed").size(), 3u);
  EXPECT_TRUE(_server.requests("GET").empty());
  EXPECT_EQ(_server.requests("HEAD").size(), 3u);
}

TEST_F(DownloadTest, LargeFilesMoveInOneOrThreeRanges) {
  const std::string one = test::RangedFileServer::pattern(5242880, 4);
  const std::string three = test::RangedFileServer::pattern(6000000, 5);
  const std::string justOver = test::RangedFileServer::pattern(5242881, 6);
  _server.setFile("one.bin", one);
  _server.setFile("three.bin", three);
  ASSERT_TRUE(runBatch({_server.url("one.bin")}));
  EXPECT_THAT(rangesAsked(), ElementsAre("bytes=0-5242880"));
  _server.clearRequests();
  ASSERT_TRUE(runBatch({_server.url("three.bin")}));
  EXPECT_THAT(rangesAsked(),
              ElementsAre("bytes=0-2000000", "bytes=2000001-4000001", "bytes=4000002-6000000"));
  _server.setFile("over.bin", justOver);
  _server.clearRequests();
  ASSERT_TRUE(runBatch({_server.url("over.bin")}));
  EXPECT_EQ(_server.requests("GET").size(), 3u);
  EXPECT_TRUE(luaStrings("failures").empty());
  EXPECT_TRUE(downloadedBytes(path("one.bin")) == one);
  EXPECT_TRUE(downloadedBytes(path("three.bin")) == three);
  EXPECT_TRUE(downloadedBytes(path("over.bin")) == justOver);
  EXPECT_THAT(leftovers(), ElementsAre("one.bin", "over.bin", "three.bin"));
}

TEST_F(DownloadTest, ADroppedTransferResumesFromItsTemporaryFile) {
  const std::string bytes = test::RangedFileServer::pattern(1000000, 7);
  _server.setFile("r.bin", bytes);
  _server.setFault("r.bin", Fault::DropMidBody, 1);
  ASSERT_TRUE(runBatch({_server.url("r.bin")}));
  ASSERT_EQ(luaStrings("failures").size(), 1u);
  EXPECT_THAT(luaStrings("failures")[0], HasSubstr("18|"));
  EXPECT_FALSE(fs::exists(path("r.bin")));
  ASSERT_EQ(fs::file_size(path("r.bin.mfp")), 500000u);

  _server.clearRequests();
  ASSERT_TRUE(runBatch({_server.url("r.bin")}));
  EXPECT_TRUE(luaStrings("failures").empty());
  ASSERT_EQ(_server.requests("GET").size(), 1u);
  EXPECT_EQ(_server.requests("GET")[0].range, "bytes=500000-1000000");
  EXPECT_FALSE(_server.requests("GET")[0].ifRange.empty());
  EXPECT_TRUE(downloadedBytes(path("r.bin")) == bytes);
  EXPECT_THAT(leftovers(), ElementsAre("r.bin"));
}

TEST_F(DownloadTest, APartOfThreeResumesToo) {
  const std::string bytes = test::RangedFileServer::pattern(6000000, 8);
  _server.setFile("p.bin", bytes);
  _server.setFault("p.bin", Fault::DropMidBody, 1);
  ASSERT_TRUE(runBatch({_server.url("p.bin")}));
  ASSERT_EQ(luaStrings("failures").size(), 1u);
  // Later ticks report nothing more.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(run("MFDownloader:tick()"), "");
  EXPECT_EQ(luaStrings("failures").size(), 1u);
  _server.clearRequests();
  ASSERT_TRUE(runBatch({_server.url("p.bin")}));
  EXPECT_TRUE(luaStrings("failures").empty());
  EXPECT_TRUE(downloadedBytes(path("p.bin")) == bytes);
  EXPECT_THAT(leftovers(), ElementsAre("p.bin"));
}

TEST_F(DownloadTest, MisbehavingServersNeverLeaveACorruptFile) {
  const std::string small = test::RangedFileServer::pattern(100000, 9);
  const std::string large = test::RangedFileServer::pattern(6000000, 10);
  struct Case {
    const char* what;
    const std::string* bytes;
    Fault fault;
    const char* code;  // "" when the file arrives whole
  } cases[] = {
      {"a 200 to the ranges of three parts", &large, Fault::IgnoreRange, "33|"},
      {"a wrong Content-Range", &small, Fault::WrongContentRange, "33|"},
      {"more bytes than asked", &small, Fault::ExtraBytes, "33|"},
      {"a length above 2 GiB", &small, Fault::HugeLength, "63|"},
      {"a 200 to a one-part file from byte 0", &small, Fault::IgnoreRange, ""},
      {"no length: one plain request", &small, Fault::NoLength, ""},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "m" + std::to_string(index++) + ".bin";
    _server.setFile(name, *c.bytes);
    _server.setFault(name, c.fault);
    _server.clearRequests();
    ASSERT_TRUE(runBatch({_server.url(name)}));
    if (*c.code) {
      ASSERT_EQ(luaStrings("failures").size(), 1u);
      EXPECT_THAT(luaStrings("failures")[0], HasSubstr(c.code));
      EXPECT_THAT(luaStrings("failures")[0], HasSubstr(name));
      EXPECT_TRUE(luaStrings("completed").empty());
      EXPECT_FALSE(fs::exists(path(name)));
    } else {
      EXPECT_TRUE(luaStrings("failures").empty());
      EXPECT_TRUE(downloadedBytes(path(name)) == *c.bytes);
    }
    if (c.fault == Fault::NoLength) {
      ASSERT_EQ(_server.requests("GET").size(), 1u);
      EXPECT_EQ(_server.requests("GET")[0].range, "");
    }
  }
  // Refused parts leave no temporary file (the other parts of the large file may).
  for (const std::string& name : leftovers()) {
    EXPECT_EQ(name.find("m1.bin"), std::string::npos) << name;
    EXPECT_EQ(name.find("m2.bin"), std::string::npos) << name;
  }
}

TEST_F(DownloadTest, AFileChangedBetweenRunsIsFetchedAgainWhole) {
  const std::string before = test::RangedFileServer::pattern(300000, 11);
  const std::string after = test::RangedFileServer::pattern(300000, 12);
  _server.setFile("c.bin", before);
  _server.setFault("c.bin", Fault::DropMidBody, 1);
  ASSERT_TRUE(runBatch({_server.url("c.bin")}));
  ASSERT_EQ(luaStrings("failures").size(), 1u);
  _server.setFile("c.bin", after);
  ASSERT_TRUE(runBatch({_server.url("c.bin")}));
  EXPECT_TRUE(luaStrings("failures").empty());
  EXPECT_TRUE(downloadedBytes(path("c.bin")) == after);

  // Three parts: the parts of the old version are deleted, and every range is asked afresh.
  const std::string largeBefore = test::RangedFileServer::pattern(6000000, 13);
  const std::string largeAfter = test::RangedFileServer::pattern(6000000, 14);
  _server.setFile("big.bin", largeBefore);
  _server.setFault("big.bin", Fault::DropMidBody, 3);
  ASSERT_TRUE(runBatch({_server.url("big.bin")}));
  ASSERT_EQ(luaStrings("failures").size(), 1u);
  _server.setFile("big.bin", largeAfter);
  _server.clearRequests();
  ASSERT_TRUE(runBatch({_server.url("big.bin")}));
  EXPECT_TRUE(luaStrings("failures").empty());
  EXPECT_TRUE(downloadedBytes(path("big.bin")) == largeAfter);
  EXPECT_THAT(rangesAsked(),
              ElementsAre("bytes=0-2000000", "bytes=2000001-4000001", "bytes=4000002-6000000"));
}

TEST_F(DownloadTest, AFileChangedDuringItsDownloadIsFetchedAgainFromByteZero) {
  struct Case {
    const char* what;
    size_t size;
    int resumeFrom;  // bytes a first, dropped batch leaves; 0 for none
    int requestsBeforeChange;
    Fault fault;
  } cases[] = {
      // The first part is given the old version, the two others the new one.
      {"between the parts of three", 6000000, 0, 2, Fault::None},
      // A resume is answered with the new version's bytes and validator.
      {"under a resume, by a server ignoring If-Range", 1000000, 500000, 1, Fault::IgnoreIfRange},
      {"between the probe and the request", 1000000, 0, 1, Fault::IgnoreIfRange},
  };
  unsigned seed = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "changed" + std::to_string(seed) + ".bin";
    const std::string before = test::RangedFileServer::pattern(c.size, seed++);
    const std::string after = test::RangedFileServer::pattern(c.size, seed++);
    _server.setFile(name, before);
    if (c.resumeFrom > 0) {
      _server.setFault(name, Fault::DropMidBody, 1);
      ASSERT_TRUE(runBatch({_server.url(name)}));
      ASSERT_EQ(fs::file_size(path(name + ".mfp")), size_t(c.resumeFrom));
    }
    _server.setFault(name, c.fault);
    _server.replaceAfter(name, after, c.requestsBeforeChange);
    _server.clearRequests();
    ASSERT_TRUE(runBatch({_server.url(name)}));
    EXPECT_TRUE(luaStrings("failures").empty());
    EXPECT_EQ(luaStrings("completed").size(), 1u);
    EXPECT_TRUE(downloadedBytes(path(name)) == after);
    EXPECT_EQ(_server.requests("HEAD").size(), 2u);
    // Every request named the validator it expected.
    for (const auto& request : _server.requests("GET")) EXPECT_FALSE(request.ifRange.empty());
  }
  EXPECT_THAT(leftovers(), ::testing::Each(::testing::Not(HasSubstr(".mfp"))));
}

TEST_F(DownloadTest, AFileThatNeverStopsChangingFails) {
  using Validator = test::RangedFileServer::Validator;
  for (const Validator validator : {Validator::StrongETag, Validator::WeakETag}) {
    SCOPED_TRACE(int(validator));
    _server.setFile("restless.bin", test::RangedFileServer::pattern(100000, 30));
    _server.setValidator("restless.bin", validator);
    _server.setFault("restless.bin", Fault::NewValidatorEachRequest);
    _server.clearRequests();
    ASSERT_TRUE(runBatch({_server.url("restless.bin")}));
    ASSERT_EQ(luaStrings("failures").size(), 1u);
    EXPECT_THAT(luaStrings("failures")[0], HasSubstr("33|"));
    EXPECT_EQ(_server.requests("HEAD").size(), size_t(CFilePartsDownload::kMaxRestarts + 1));
    EXPECT_THAT(leftovers(), ::testing::IsEmpty());
  }
}

// The file is replaced on the server once its probe and one request were answered. Under a
// strong validator it moves in three parts: the change is noticed, and the file fetched again.
// Under a weak one, or none, ranges of two versions could not be told apart: the file moves in
// one request, which brings one version whole. No weak validator goes in If-Range.
TEST_F(DownloadTest, AFileChangedBetweenRequestsEndsWithOneVersionWhole) {
  using Validator = test::RangedFileServer::Validator;
  struct Case {
    const char* what;
    Validator validator;
    Fault fault;
    bool threeParts;
  } cases[] = {
      {"a date a month before the answers", Validator::LastModified, Fault::None, true},
      {"a weak ETag of each version", Validator::WeakETag, Fault::None, false},
      {"a weak ETag both versions share", Validator::WeakETagForEveryVersion, Fault::None, false},
      {"a date of the answers' second", Validator::LastModifiedForEveryVersion, Fault::None, false},
      {"no validator", Validator::None, Fault::None, false},
      {"a strong ETag the probe leaves out", Validator::StrongETag, Fault::ProbeWithoutETag, false},
  };
  unsigned seed = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "named" + std::to_string(seed) + ".bin";
    const std::string before = test::RangedFileServer::pattern(6000000, seed++);
    const std::string after = test::RangedFileServer::pattern(6000000, seed++);
    _server.setFile(name, before);
    _server.setValidator(name, c.validator);
    _server.setFault(name, c.fault);
    _server.replaceAfter(name, after, 2);
    _server.clearRequests();
    ASSERT_TRUE(runBatch({_server.url(name)}));
    EXPECT_TRUE(luaStrings("failures").empty());
    EXPECT_EQ(luaStrings("completed").size(), 1u);
    EXPECT_TRUE(downloadedBytes(path(name)) == (c.threeParts ? after : before));
    if (c.threeParts) {
      EXPECT_EQ(_server.requests("HEAD").size(), 2u);
      EXPECT_EQ(_server.requests("GET").size(), 6u);
    } else {
      EXPECT_EQ(_server.requests("HEAD").size(), 1u);
      EXPECT_THAT(rangesAsked(), ElementsAre("bytes=0-6000000"));
    }
    for (const auto& request : _server.requests("GET")) {
      EXPECT_EQ(request.ifRange.empty(), !c.threeParts) << request.ifRange;
    }
  }
  EXPECT_THAT(leftovers(), ::testing::Each(::testing::Not(HasSubstr(".mfp"))));
}

// The probe names the version by a date alone (one both versions share) while the parts'
// answers give ETags too: a file replaced between the parts' requests is fetched again, never
// joined from two versions.
TEST_F(DownloadTest, ThePartsOfAFileAgreeOnItsVersionWhenTheProbeNamesNoETag) {
  const std::string name = "agreed.bin";
  const std::string before = test::RangedFileServer::pattern(6000000, 70);
  const std::string after = test::RangedFileServer::pattern(6000000, 71);
  _server.setFile(name, before);
  _server.setValidator(name, test::RangedFileServer::Validator::StrongETagSameDate);
  _server.setFault(name, Fault::ProbeWithoutETag);
  // The probe and one part's request see the old version, the two others the new one.
  _server.replaceAfter(name, after, 2);
  testing::internal::CaptureStdout();
  const bool ended = runBatch({_server.url(name)});
  const std::string logged = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(luaStrings("failures").empty());
  EXPECT_EQ(luaStrings("completed").size(), 1u);
  EXPECT_TRUE(downloadedBytes(path(name)) == after);
  EXPECT_EQ(_server.requests("HEAD").size(), 2u);
  EXPECT_EQ(_server.requests("GET").size(), 6u);
  EXPECT_THAT(logged, HasSubstr(name + " changed on the server"));
  EXPECT_THAT(leftovers(), ElementsAre(name));
}

// The parts kept from a batch that failed (whole ones, and the last one dropped half-way or
// never given) are of the version of then; the file changed on the server since, and the
// probe names no version now: the next batch asks for the file in one request, drops the kept
// parts, and ends with the new version whole, never joined from both.
TEST_F(DownloadTest, PartsKeptFromAFailedBatchAreDroppedWhenTheProbeNamesNoVersion) {
  using Validator = test::RangedFileServer::Validator;
  struct Case {
    const char* what;
    Validator validator;
    Fault lastPart;
    uintmax_t lastPartHeld;
  } cases[] = {
      {"ETags, the last part refused", Validator::StrongETag, Fault::Unavailable, 0},
      {"ETags, the last part resumed", Validator::StrongETag, Fault::DropMidBody, 999999},
      {"no version named, the last part refused", Validator::None, Fault::Unavailable, 0},
      {"no version named, the last part resumed", Validator::None, Fault::DropMidBody, 999999},
  };
  unsigned seed = 90;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "kept" + std::to_string(seed) + ".bin";
    const std::string before = test::RangedFileServer::pattern(6000000, seed++);
    const std::string after = test::RangedFileServer::pattern(6000000, seed++);
    _server.setFile(name, before);
    ASSERT_NO_FATAL_FAILURE(keepFirstTwoParts(name, c.lastPart));
    ASSERT_EQ(fs::file_size(path(name + ".mfp2")), c.lastPartHeld);

    _server.setFile(name, after);
    _server.setValidator(name, c.validator);
    _server.setFault(name, Fault::ProbeWithoutETag);
    _server.setRangeFault(name, 0, Fault::None);
    _server.clearRequests();
    ASSERT_TRUE(runBatch({_server.url(name)}));
    EXPECT_TRUE(luaStrings("failures").empty());
    EXPECT_EQ(luaStrings("completed").size(), 1u);
    EXPECT_TRUE(downloadedBytes(path(name)) == after);
    EXPECT_THAT(rangesAsked(), ElementsAre("bytes=0-6000000"));
  }
  EXPECT_THAT(leftovers(), ::testing::Each(::testing::Not(HasSubstr(".mfp"))));
}

// Parts 0 and 1 are kept from a batch whose last part was refused. The next batch joins them
// only under a strong validator: a strong ETag, or a date that the answers' Date shows the
// server kept for longer than a minute (a tag written before the Date was kept shows nothing of
// the kind); the other kept parts are fetched again. A file that now has a weak ETag, which may
// stay while the bytes change, or a date the answers came within a minute of, is fetched whole
// in one request.
TEST_F(DownloadTest, KeptPartsJoinOnlyUnderAStrongValidator) {
  using Validator = test::RangedFileServer::Validator;
  enum Asked { kLastPart, kThreeParts, kWholeFile };
  struct Case {
    const char* what;
    Validator validator;  // from the second batch on; the first has a strong ETag or a date
    bool changes;         // whether the file changes on the server between the batches
    bool twoLineRecord;   // whether the kept tags are rewritten as earlier versions wrote them
    Asked asked;          // what the second batch asks for
  } cases[] = {
      {"a weak ETag both versions share", Validator::WeakETagForEveryVersion, true, false,
       kWholeFile},
      {"a date both versions share, of the answers' second", Validator::LastModifiedForEveryVersion,
       true, false, kWholeFile},
      {"a weak ETag, the file unchanged", Validator::WeakETag, false, false, kWholeFile},
      {"a strong ETag", Validator::StrongETag, false, false, kLastPart},
      {"a date a month before the answers", Validator::LastModified, false, false, kLastPart},
      {"a strong ETag, in a record of two lines", Validator::StrongETag, false, true, kLastPart},
      {"a date, in a record of two lines", Validator::LastModified, false, true, kThreeParts},
  };
  unsigned seed = 110;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "joined" + std::to_string(seed) + ".bin";
    const std::string before = test::RangedFileServer::pattern(6000000, seed++);
    const std::string after = test::RangedFileServer::pattern(6000000, seed++);
    _server.setFile(name, before);
    if (c.validator == Validator::LastModified) _server.setValidator(name, c.validator);
    ASSERT_NO_FATAL_FAILURE(keepFirstTwoParts(name, Fault::Unavailable));
    for (const char* part : {".mfp0.tag", ".mfp1.tag"}) {
      std::ifstream in(path(name + part));
      std::string etag, lastModified, date;
      ASSERT_TRUE(std::getline(in, etag) && std::getline(in, lastModified) &&
                  std::getline(in, date));
      EXPECT_THAT(date, HasSubstr("GMT"));
      if (c.twoLineRecord) std::ofstream(path(name + part)) << etag << '\n' << lastModified << '\n';
    }

    if (c.changes) _server.setFile(name, after);
    _server.setValidator(name, c.validator);
    _server.setRangeFault(name, 0, Fault::None);
    _server.clearRequests();
    ASSERT_TRUE(runBatch({_server.url(name)}));
    EXPECT_TRUE(luaStrings("failures").empty());
    EXPECT_EQ(luaStrings("completed").size(), 1u);
    EXPECT_TRUE(downloadedBytes(path(name)) == (c.changes ? after : before));
    if (c.asked == kLastPart) {
      EXPECT_THAT(rangesAsked(), ElementsAre("bytes=4000002-6000000"));
    } else if (c.asked == kThreeParts) {
      EXPECT_THAT(rangesAsked(),
                  ElementsAre("bytes=0-2000000", "bytes=2000001-4000001", "bytes=4000002-6000000"));
    } else {
      EXPECT_THAT(rangesAsked(), ElementsAre("bytes=0-6000000"));
    }
  }
  EXPECT_THAT(leftovers(), ::testing::Each(::testing::Not(HasSubstr(".mfp"))));
}

// A server that stamps each answer with a date of its own (or a pool of servers that share the
// ETag but not the date) serves one version as long as its strong ETag stays: parts are taken,
// and a resume goes on from the bytes held.
TEST_F(DownloadTest, AStrongETagDecidesTheVersionWhateverTheDates) {
  const std::string three = test::RangedFileServer::pattern(6000000, 80);
  _server.setFile("dated.bin", three);
  _server.setValidator("dated.bin", test::RangedFileServer::Validator::StrongETagAnswerDate);
  ASSERT_TRUE(runBatch({_server.url("dated.bin")}));
  EXPECT_TRUE(luaStrings("failures").empty());
  EXPECT_TRUE(downloadedBytes(path("dated.bin")) == three);
  EXPECT_EQ(_server.requests("HEAD").size(), 1u);
  EXPECT_EQ(_server.requests("GET").size(), 3u);

  const std::string one = test::RangedFileServer::pattern(1000000, 81);
  _server.setFile("resumed.bin", one);
  _server.setValidator("resumed.bin", test::RangedFileServer::Validator::StrongETagAnswerDate);
  _server.setFault("resumed.bin", Fault::DropMidBody, 1);
  ASSERT_TRUE(runBatch({_server.url("resumed.bin")}));
  ASSERT_EQ(fs::file_size(path("resumed.bin.mfp")), 500000u);
  _server.clearRequests();
  ASSERT_TRUE(runBatch({_server.url("resumed.bin")}));
  EXPECT_TRUE(luaStrings("failures").empty());
  ASSERT_EQ(_server.requests("GET").size(), 1u);
  EXPECT_EQ(_server.requests("GET")[0].range, "bytes=500000-1000000");
  EXPECT_TRUE(downloadedBytes(path("resumed.bin")) == one);
  EXPECT_THAT(leftovers(), ElementsAre("dated.bin", "resumed.bin"));
}

TEST_F(DownloadTest, AWholeFileAnswerReplacesTheVersionKeptBesideTheBytes) {
  const std::string before = test::RangedFileServer::pattern(1000000, 60);
  const std::string after = test::RangedFileServer::pattern(1000000, 61);
  _server.setFile("w.bin", before);
  _server.setFault("w.bin", Fault::DropMidBody, 1);
  ASSERT_TRUE(runBatch({_server.url("w.bin")}));
  ASSERT_EQ(fs::file_size(path("w.bin.mfp")), 500000u);
  // The server now names no version: the resume asks for the old one, is given the whole new
  // file, and that is dropped half-way too.
  _server.setFile("w.bin", after);
  _server.setValidator("w.bin", test::RangedFileServer::Validator::None);
  _server.setFault("w.bin", Fault::DropMidBody, 1);
  _server.clearRequests();
  ASSERT_TRUE(runBatch({_server.url("w.bin")}));
  ASSERT_EQ(_server.requests("GET").size(), 1u);
  ASSERT_FALSE(_server.requests("GET")[0].ifRange.empty());
  ASSERT_EQ(fs::file_size(path("w.bin.mfp")), 500000u);
  // The bytes held are of a version nothing names: they are fetched again, from byte 0.
  _server.clearRequests();
  ASSERT_TRUE(runBatch({_server.url("w.bin")}));
  EXPECT_TRUE(luaStrings("failures").empty());
  ASSERT_EQ(_server.requests("GET").size(), 1u);
  EXPECT_EQ(_server.requests("GET")[0].ifRange, "");
  EXPECT_EQ(_server.requests("GET")[0].range, "bytes=0-1000000");
  EXPECT_TRUE(downloadedBytes(path("w.bin")) == after);
}

TEST_F(DownloadTest, ATransferThatReceivesNothingFailsWithTheTimeOutCode) {
  EXPECT_EQ(MFDownloader::getInstance()->stallSeconds(), 60);
  MFDownloader::getInstance()->setStallSeconds(1);
  for (const size_t size : {size_t(300000), size_t(6000000)}) {
    SCOPED_TRACE(size);
    const std::string name = "stall" + std::to_string(size) + ".bin";
    _server.setFile(name, test::RangedFileServer::pattern(size, 15));
    _server.setFault(name, Fault::Stall);
    ASSERT_TRUE(runBatch({_server.url(name)}));
    ASSERT_EQ(luaStrings("failures").size(), 1u);
    EXPECT_THAT(luaStrings("failures")[0], HasSubstr("28|"));
    EXPECT_FALSE(fs::exists(path(name)));
  }
}

TEST_F(DownloadTest, ProbeAndFolderFailures) {
  _server.setFile("gone.bin", "x");
  _server.setFault("gone.bin", Fault::NotFound);
  ASSERT_TRUE(runBatch({_server.url("gone.bin"), _server.url("never.bin")}));
  ASSERT_EQ(luaStrings("failures").size(), 1u);
  EXPECT_EQ(luaStrings("failures")[0],
            "22|HTTP response code said error|" + destination("gone.bin"));
  EXPECT_EQ(MFDownloader::getInstance()->responseCode(), 404);
  EXPECT_TRUE(MFDownloader::getInstance()->empty());  // the rest of the list is dropped

  // A label over 63 characters: refused by the resolver without a query.
  const std::string host = std::string(64, 'a') + ".invalid";
  ASSERT_TRUE(runBatch({"http://" + host + "/x.bin"}));
  ASSERT_EQ(luaStrings("failures").size(), 1u);
  EXPECT_THAT(luaStrings("failures")[0], HasSubstr("6|"));
  EXPECT_EQ(MFDownloader::getInstance()->responseCode(), 0);

  _server.setFile("w.bin", "bytes");
  ASSERT_EQ(run("MFDownloader:setWritePath('no-such-folder/')"), "");
  ASSERT_TRUE(runBatch({_server.url("w.bin")}));
  ASSERT_EQ(luaStrings("failures").size(), 1u);
  EXPECT_THAT(luaStrings("failures")[0], HasSubstr("23|"));
}

TEST_F(DownloadTest, NamesAndFoldersFromUrlsAreChecked) {
  _server.setFile("ok.bin", "ok");
  const std::string base = "http://127.0.0.1:" + std::to_string(_server.port()) + "/files/";
  for (const std::string& url : {base, base + ".", base + "..", base + "a\\\\b"}) {
    SCOPED_TRACE(url);
    ASSERT_TRUE(runBatch({url}));
    ASSERT_EQ(luaStrings("failures").size(), 1u);
    EXPECT_THAT(luaStrings("failures")[0],
                testing::StartsWith(std::to_string(MFDownloader::kUnusableName) + "|"));
  }
  // The same name twice in one batch.
  ASSERT_TRUE(runBatch({_server.url("ok.bin"), base + "other/ok.bin"}));
  ASSERT_EQ(luaStrings("failures").size(), 1u);
  EXPECT_THAT(luaStrings("failures")[0],
              testing::StartsWith(std::to_string(MFDownloader::kUnusableName) + "|"));
  // A folder outside the writable folder, absolute or not, is refused when it is set (one
  // line each): the write path stays, and files still arrive there.
  testing::internal::CaptureStdout();
  for (const std::string& folder :
       {std::string("/tmp/"), std::string("../"), std::string("dl/../../")}) {
    ASSERT_EQ(run("MFDownloader:setWritePath('" + folder + "')"), "");
  }
  const std::string logged = testing::internal::GetCapturedStdout();
  size_t refusals = 0;
  for (size_t at = logged.find("kite: "); at != std::string::npos;
       at = logged.find("kite: ", at + 1)) {
    ++refusals;
  }
  EXPECT_EQ(refusals, 3u) << logged;
  EXPECT_THAT(logged, HasSubstr("outside the writable folder"));
  EXPECT_EQ(MFDownloader::getInstance()->getWritePath(), "dl/");
  ASSERT_TRUE(runBatch({_server.url("ok.bin")}));
  EXPECT_TRUE(luaStrings("failures").empty());
  EXPECT_EQ(downloadedBytes(path("ok.bin")), "ok");
  // A folder that became a link leading out after it was set: its files are refused.
  // The writable folder's parent: this test's own folder.
  const fs::path outside = fs::path(writable()).parent_path().parent_path() / "outside";
  fs::create_directories(outside);
  fs::create_directories(writable() + "dl/later");
  ASSERT_EQ(run("MFDownloader:setWritePath('dl/later/')"), "");
  fs::remove(writable() + "dl/later");
  fs::create_directory_symlink(outside, writable() + "dl/later");
  ASSERT_TRUE(runBatch({_server.url("ok.bin")}));
  ASSERT_EQ(luaStrings("failures").size(), 1u);
  EXPECT_THAT(luaStrings("failures")[0],
              testing::StartsWith(std::to_string(MFDownloader::kOutsideWritableFolder) + "|"));
  EXPECT_FALSE(fs::exists(outside / "ok.bin"));
  fs::remove(writable() + "dl/later");
  fs::remove_all(outside);
  // Only http and https.
  ASSERT_EQ(run("MFDownloader:setWritePath('dl/')"), "");
  ASSERT_TRUE(runBatch({"file:///etc/hostname"}));
  ASSERT_EQ(luaStrings("failures").size(), 1u);
  EXPECT_FALSE(fs::exists(path("hostname")));
}

TEST_F(DownloadTest, TicksReportAtMostOnceASecond) {
  // The transfer never ends while the test runs: a cancel that waited for it would not return.
  _server.setFile("slow.bin", test::RangedFileServer::pattern(1500000, 15));
  _server.setFault("slow.bin", Fault::Stall);
  MFDownloader::getInstance()->setStallSeconds(3600);  // beyond the test's own limit
  ASSERT_EQ(run("MFDownloader:addTaskFile('" + _server.url("slow.bin") + "') MFDownloader:start()"),
            "");
  // A report needs more than 1,000 ms since the last one.
  test::TestClock clock;
  const std::vector<std::pair<int, size_t>> ticks = {{0, 1},    {999, 1},  {1000, 1}, {1001, 2},
                                                     {2001, 2}, {2002, 3}, {4000, 4}};
  int64_t at = 0;
  for (const auto& [milliseconds, reports] : ticks) {
    SCOPED_TRACE(milliseconds);
    clock.advance(std::chrono::milliseconds(milliseconds - at));
    at = milliseconds;
    ASSERT_EQ(run("MFDownloader:tick()"), "");
    EXPECT_EQ(luaStrings("bytes").size(), reports);
  }
  const test::Stopwatch watch;
  ASSERT_EQ(run("MFDownloader:cancel()"), "");
  EXPECT_TRUE(watch.within(test::kPromptly));
  EXPECT_FALSE(MFDownloader::getInstance()->isDownloading());
  EXPECT_EQ(MFDownloader::getInstance()->workerCount(), 0u);
}

TEST_F(DownloadTest, FiniEndsTheWorkersAndForgetsEverything) {
  _server.setFile("slow.bin", test::RangedFileServer::pattern(1500000, 16));
  // The transfer never ends while the test runs: a fini that waited for it would not return.
  _server.setFault("slow.bin", Fault::Stall);
  MFDownloader::getInstance()->setStallSeconds(3600);  // beyond the test's own limit
  ASSERT_EQ(
      run("MFDownloader:addTaskFile('" + _server.url("slow.bin") + "') MFDownloader:start(2)"), "");
  ASSERT_TRUE(test::waitUntil([this] { return !_server.requests("GET").empty(); }));
  const test::Stopwatch watch;
  ASSERT_EQ(run("MFDownloader:fini()"), "");
  EXPECT_TRUE(watch.within(test::kPromptly));
  ASSERT_EQ(run(R"(
    assert(MFDownloader:getWritePath() == '')
    assert(MFDownloader:empty())
    assert(not MFDownloader:isDownloading())
  )"),
            "");
}

// Links planted where the download writes (its destination, a part, the joined file, an empty
// file's part, a tag, beside held bytes or not) point at a file outside the download folder.
// None is written through: the outside file stays as it was, and the download ends whole.
TEST_F(DownloadTest, LinksPlantedInTheDownloadFolderAreNeverWrittenThrough) {
  const fs::path outside = test::scratchDir() / "outside.bin";
  const std::string outsideBytes = test::RangedFileServer::pattern(1000, 7);
  struct Case {
    const char* what;
    size_t size;
    bool heldBytes;       // whether a first batch dropped half-way leaves a part and its tag
    const char* planted;  // added to the file's name
  } cases[] = {
      {"the destination", 1000, false, ""},
      {"a held part", 1000000, true, ".mfp"},
      {"a held part's tag", 1000000, true, ".mfp.tag"},
      {"a tag", 1000000, false, ".mfp.tag"},
      {"a part of three", 6000000, false, ".mfp1"},
      {"the joined file", 6000000, false, ".mfpj"},
      {"an empty file's part", 0, false, ".mfp"},
  };
  unsigned seed = 130;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(outside, std::ios::binary | std::ios::trunc) << outsideBytes;
    const std::string name = "planted" + std::to_string(seed) + ".bin";
    const std::string bytes = test::RangedFileServer::pattern(c.size, seed++);
    _server.setFile(name, bytes);
    if (c.heldBytes) {
      _server.setFault(name, Fault::DropMidBody, 1);
      ASSERT_TRUE(runBatch({_server.url(name)}));
      ASSERT_EQ(fs::file_size(path(name + ".mfp")), c.size / 2);
      fs::remove(path(name + c.planted));
    }
    fs::create_symlink(outside, path(name + c.planted));
    ASSERT_TRUE(runBatch({_server.url(name)}));
    EXPECT_TRUE(luaStrings("failures").empty());
    EXPECT_TRUE(downloadedBytes(outside) == outsideBytes);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path(name))));
    EXPECT_TRUE(downloadedBytes(path(name)) == bytes);
  }
  EXPECT_THAT(leftovers(), ::testing::Each(::testing::Not(HasSubstr(".mfp"))));
}

// A FIFO where a held part's tag should be reads as no tag, at once: the part is fetched again
// from its first byte, and the manager ends.
TEST_F(DownloadTest, AFifoAtAHeldPartsTagReadsAsNoTag) {
  const std::string bytes = test::RangedFileServer::pattern(1000000, 140);
  _server.setFile("fifo.bin", bytes);
  _server.setFault("fifo.bin", Fault::DropMidBody, 1);
  ASSERT_TRUE(runBatch({_server.url("fifo.bin")}));
  const std::string tag = path("fifo.bin.mfp.tag");
  fs::remove(tag);
  ASSERT_EQ(mkfifo(tag.c_str(), 0600), 0);
  _server.clearRequests();
  const bool ended = runBatch({_server.url("fifo.bin")}, 1, {}, test::kPromptly);
  if (!ended) {
    // A reader waiting for a writer at the FIFO gets the end of the file once one came.
    const int writer = ::open(tag.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  EXPECT_TRUE(ended);
  const test::Stopwatch watch;
  MFDownloader::fini();
  EXPECT_TRUE(watch.within(test::kPromptly));
  ASSERT_EQ(_server.requests("GET").size(), 1u);
  EXPECT_EQ(_server.requests("GET")[0].range, "bytes=0-1000000");
  EXPECT_TRUE(downloadedBytes(path("fifo.bin")) == bytes);
  EXPECT_THAT(leftovers(), ElementsAre("fifo.bin"));
}

TEST_F(DownloadTest, StartWithNothingQueuedEndsAtOnceAndHandlersCanBeDropped) {
  ASSERT_EQ(run("MFDownloader:start()"), "");
  EXPECT_FALSE(MFDownloader::getInstance()->isDownloading());
  EXPECT_EQ(MFDownloader::getInstance()->workerCount(), 0u);

  _server.setFile("h.bin", "handled");
  ASSERT_EQ(run("MFDownloader:removeAllLuaHandle()"), "");
  ASSERT_TRUE(runBatch({_server.url("h.bin")}));
  EXPECT_TRUE(luaStrings("completed").empty());
  EXPECT_TRUE(luaStrings("bytes").empty());
  EXPECT_EQ(downloadedBytes(path("h.bin")), "handled");
}

}  // namespace

namespace {

int downloadHeldFunctions(lua_State* L) {
  lua_pushstring(L, "toluafix_refid_function_mapping");
  lua_rawget(L, LUA_REGISTRYINDEX);
  int count = 0;
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    ++count;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return count;
}

TEST_F(DownloadTest, DroppedHandlerIdsReleaseTheirFunctions) {
  const int held = downloadHeldFunctions(L);
  ASSERT_EQ(run("MFDownloader:registerLuaFileComplete(function() end)"), "");  // replaces one
  EXPECT_EQ(downloadHeldFunctions(L), held);
  ASSERT_EQ(run("MFDownloader:removeAllLuaHandle()"), "");
  EXPECT_EQ(downloadHeldFunctions(L), held - 3);
  ASSERT_EQ(run("MFDownloader:registerLuaDownloadFailed(function() end) MFDownloader:fini()"), "");
  EXPECT_EQ(downloadHeldFunctions(L), held - 3);
}

TEST_F(DownloadTest, HttpsPeersAreVerified) {
  const std::string bytes = test::RangedFileServer::pattern(50000, 17);
  test::HttpPeer secure(true);
  secure.server().Get("/files/s.bin",
                      [&bytes](const httplib::Request&, httplib::Response& response) {
                        response.set_content(bytes, "application/octet-stream");
                      });
  secure.start();
  ASSERT_TRUE(runBatch({secure.url("/files/s.bin")}));
  EXPECT_TRUE(luaStrings("failures").empty());
  EXPECT_TRUE(downloadedBytes(path("s.bin")) == bytes);

  fs::remove(path("s.bin"));
  kite::network::setCertificateAuthorityFile("");
  ASSERT_TRUE(runBatch({secure.url("/files/s.bin")}));
  ASSERT_EQ(luaStrings("failures").size(), 1u);
  EXPECT_THAT(luaStrings("failures")[0], HasSubstr("60|"));
  EXPECT_FALSE(fs::exists(path("s.bin")));
}

struct PartListener : curldownload::CFileGroupListener {
  int finished = 0, failed = 0;
  void onPartFinished(curldownload::CFileDownload*) override { ++finished; }
  void onPartFailed(curldownload::CFileDownload*) override { ++failed; }
  void onPartProgress(curldownload::CFileDownload*, int64_t) override {}
};

// A part driven on its own pump, as a worker drives one. libcurl may hand the write callback
// an empty piece (an empty body does): this part always gets one before the first bytes.
class DrivenPart : public curldownload::CFileDownload {
 public:
  using CFileDownload::CFileDownload;
  int64_t offered = 0;

 protected:
  size_t onData(const char* bytes, size_t length) override {
    if (!_emptyPieceGiven) {
      _emptyPieceGiven = true;
      CFileDownload::onData(bytes, 0);
    }
    offered += int64_t(length);
    return CFileDownload::onData(bytes, length);
  }

 private:
  bool _emptyPieceGiven = false;
};

}  // namespace

// A resume answered by another version of the file (a stale copy, say) ends with the
// connection reset after some of its bytes: nothing of it is kept, and the next resume
// makes the file of one version.
TEST(DownloadPartTest, ARefusedAnswerWritesNothingWhateverEndsTheTransfer) {
  test::RangedFileServer server;
  const std::string bytes = test::RangedFileServer::pattern(1000000, 40);
  server.setFile("v.bin", bytes);
  const std::string destination = test::scratchDir().string() + "/v.bin";
  const std::string temporary = curldownload::CFileDownload::temporaryPathFor(destination, 1, 0);
  PartListener listener;
  curldownload::DownloadMulti pump;
  // One transfer of the whole file as the probe finds it; `reset` resets the connection once
  // bytes were offered to the part.
  const auto fetch = [&](bool reset) {
    double size = 0;
    long status = 0;
    curldownload::FileVersion version;
    EXPECT_EQ(curldownload::probeRemoteSize(server.url("v.bin"), &size, &status, &version), 0);
    DrivenPart part(&pump, &listener);
    part.setDestination(destination);
    part.setTotal(int64_t(size));
    part.setRange(0, int64_t(size));
    part.setVersion(version);
    part.start(server.url("v.bin"));
    bool resetAsked = false;
    EXPECT_TRUE(test::pumpUntil(
        [&] {
          pump.perform();
          if (reset && !resetAsked && part.offered > 0) {
            server.resetHeldConnections();
            resetAsked = true;
          }
        },
        [&] { return part.state() != curldownload::CEasyDownload::kTransferring; }));
    return part.result();
  };
  server.setFault("v.bin", Fault::DropMidBody, 1);
  EXPECT_EQ(fetch(false), 18);
  ASSERT_EQ(fs::file_size(temporary), 500000u);

  server.setFault("v.bin", Fault::OtherVersionThenReset, 1);
  EXPECT_EQ(fetch(true), curldownload::CFileDownload::kFileChanged);
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_FALSE(fs::exists(temporary + ".tag"));

  EXPECT_EQ(fetch(false), 0);
  EXPECT_EQ(listener.finished, 1);
  EXPECT_TRUE(downloadedBytes(temporary) == bytes);
}

// A refused answer fails its part even when the transfer itself ends well, as it does when
// the refused write was an empty body.
TEST(DownloadPartTest, ARefusedEmptyAnswerFailsThePart) {
  using Listener = PartListener;
  struct Part : curldownload::CFileDownload {
    using CFileDownload::CFileDownload;
    void answer(std::string_view status, std::string_view body) {
      prepare();
      onHeader(status.data(), status.size());
      onData(body.data(), body.size());
    }
  };
  const std::string folder = test::scratchDir().string() + "/";
  Listener listener;
  curldownload::DownloadMulti pump;
  Part part(&pump, &listener);
  part.setDestination(folder + "big.bin");
  part.setPartIndex(1);
  part.setTotal(6000000);
  part.setVersion({"\"v1\"", "", ""});
  part.setRange(2000001, 4000001);
  part.answer("HTTP/1.1 200 OK\r\n", "");  // a 200 to the range of a part of three
  part.complete(0);
  EXPECT_EQ(listener.finished, 0);
  EXPECT_EQ(listener.failed, 1);
  EXPECT_EQ(part.state(), curldownload::CEasyDownload::kFailed);
  EXPECT_FALSE(fs::exists(curldownload::CFileDownload::temporaryPathFor(folder + "big.bin", 3, 1)));
}

// A Last-Modified date names one version strongly only when the answer's Date is at least a
// minute later: a second-granular date the server answered within a minute of may have been
// given to the next version too. Only a strong validator goes in If-Range, and only under one
// is a large file split into parts.
TEST(DownloadVersionTest, ADateNamesAVersionStronglyFromAMinuteBeforeTheAnswer) {
  constexpr const char* kModified = "Mon, 01 Jan 2024 00:00:00 GMT";
  struct Case {
    const char* what;
    curldownload::FileVersion version;
    bool strong;
  } cases[] = {
      {"59 s before", {"", kModified, "Mon, 01 Jan 2024 00:00:59 GMT"}, false},
      {"60 s before", {"", kModified, "Mon, 01 Jan 2024 00:01:00 GMT"}, true},
      {"a month before", {"", kModified, "Wed, 31 Jan 2024 00:00:00 GMT"}, true},
      {"the same second", {"", kModified, kModified}, false},
      {"after the answer", {"", kModified, "Sun, 31 Dec 2023 23:59:00 GMT"}, false},
      {"no Date", {"", kModified, ""}, false},
      {"an unreadable Date", {"", kModified, "soon"}, false},
      {"beside a weak ETag", {"W/\"v1\"", kModified, "Wed, 31 Jan 2024 00:00:00 GMT"}, false},
      {"a strong ETag alone", {"\"v1\"", "", ""}, true},
      {"a weak ETag alone", {"W/\"v1\"", "", ""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string expected = !c.strong ? "" : c.version.etag.empty() ? kModified : "\"v1\"";
    EXPECT_EQ(c.version.strongValidator(), expected);
    EXPECT_EQ(c.version.ifRangeValidator(), expected);
    EXPECT_EQ(curldownload::CFileDownload::partCount(6000000, c.version), c.strong ? 3 : 1);
    EXPECT_EQ(curldownload::CFileDownload::partCount(5242880, c.version), 1);
  }
}
