// Armature data decoding: a generated armature of 50 bones with 20 movements of 30 key frames
// per bone, as XML and as JSON. `per_key_frame` is the time to decode and register the file
// per key frame; the printed ratios compare it with the bare parse of the same text by the
// XML or JSON library. Then the same two files load on the loading thread while the main
// thread runs frames: the longest frame (the delivery step handing a file over) is printed.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <tinyxml2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "kite/base/Director.h"
#include "kite/base/Scheduler.h"
#include "kite/editor-data/ArmatureDataManager.h"
#include "kite/editor-data/DataReaderHelper.h"

namespace {

constexpr int kBones = 50;
constexpr int kMovements = 20;
constexpr int kFramesPerTrack = 30;
// 50 × 20 × 30 = 30,000 key frames, the figure every per-key-frame counter and ratio below divides
// by.
constexpr int kKeyFrames = kBones * kMovements * kFramesPerTrack;

// Frame values that vary enough to defeat any shortcut in number parsing.
double frameValue(int bone, int movement, int frame, int salt) {
  // The sum modulo 360 lies in 0..359, so values run from -45.00 to 44.75 in quarter steps; bone
  // 1, movement 0, frame 0, salt 1 gives (31 + 13) % 360 = 44, so 11 - 45 = -34.
  return double((bone * 31 + movement * 17 + frame * 7 + salt * 13) % 360) * 0.25 - 45.0;
}

std::string generatedXml() {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  xml += "<skeleton name=\"big\" frameRate=\"24\" version=\"2.0\">\n<armatures>\n";
  xml += "<armature name=\"big\">\n";
  for (int bone = 0; bone < kBones; ++bone) {
    xml += "<b name=\"b" + std::to_string(bone) + "\"";
    // Each bone after the first names the one before it as parent, so the bones form one chain 50
    // deep.
    if (bone > 0) xml += " parent=\"b" + std::to_string(bone - 1) + "\"";
    xml += " z=\"" + std::to_string(bone) + "\" kite_x=\"2\" kite_y=\"3\" kX=\"0\" kY=\"0\"";
    xml += " cX=\"1\" cY=\"1\"><d name=\"part" + std::to_string(bone % 5) + ".png\"/></b>\n";
  }
  xml += "</armature>\n</armatures>\n<animations>\n<animation name=\"big\">\n";
  char frame[320];
  for (int movement = 0; movement < kMovements; ++movement) {
    xml += "<mov name=\"m" + std::to_string(movement) + "\" dr=\"" +
           std::to_string(kFramesPerTrack) + "\" to=\"4\" drTW=\"30\" lp=\"1\" twE=\"0\">\n";
    for (int bone = 0; bone < kBones; ++bone) {
      xml += "<b name=\"b" + std::to_string(bone) + "\" dl=\"0\">\n";
      for (int i = 0; i < kFramesPerTrack; ++i) {
        // One frame element is formatted into the buffer; z carries the bone index and aM runs
        // 50..79 along the track, so neighbouring frames never repeat exactly.
        std::snprintf(frame, sizeof frame,
                      "<f kite_x=\"%.2f\" kite_y=\"%.2f\" kX=\"%.2f\" kY=\"%.2f\" cX=\"1.05\" "
                      "cY=\"0.95\" dr=\"1\" z=\"%d\" dI=\"0\"><colorTransform a=\"0\" r=\"0\" "
                      "g=\"0\" b=\"0\" aM=\"%d\" rM=\"100\" gM=\"100\" bM=\"100\"/></f>\n",
                      frameValue(bone, movement, i, 1), frameValue(bone, movement, i, 2),
                      frameValue(bone, movement, i, 3), frameValue(bone, movement, i, 4), bone,
                      50 + i);
        xml += frame;
      }
      xml += "</b>\n";
    }
    xml += "</mov>\n";
  }
  xml += "</animation>\n</animations>\n</skeleton>\n";
  return xml;
}

std::string generatedJson() {
  std::string json = "{\"content_scale\": 1, \"armature_data\": [{\"name\": \"big\", ";
  json += "\"version\": 1.1, \"bone_data\": [\n";
  for (int bone = 0; bone < kBones; ++bone) {
    // A comma goes before every bone but the first, so the array stays valid JSON; the movement
    // and track loops below do the same.
    if (bone > 0) json += ",\n";
    json += "{\"name\": \"b" + std::to_string(bone) + "\"";
    if (bone > 0) json += ", \"parent\": \"b" + std::to_string(bone - 1) + "\"";
    json += ", \"z\": " + std::to_string(bone) + ", \"x\": 2, \"y\": 3, \"cX\": 1, \"cY\": 1";
    json += ", \"display_data\": [{\"displayType\": 0, \"name\": \"part" +
            std::to_string(bone % 5) + ".png\"}]}";
  }
  json += "]}],\n\"animation_data\": [{\"name\": \"big\", \"mov_data\": [\n";
  char frame[320];
  for (int movement = 0; movement < kMovements; ++movement) {
    if (movement > 0) json += ",\n";
    json += "{\"name\": \"m" + std::to_string(movement) +
            "\", \"dr\": " + std::to_string(kFramesPerTrack) +
            ", \"to\": 4, \"drTW\": 30, \"lp\": true, \"twE\": 0, \"mov_bone_data\": [\n";
    for (int bone = 0; bone < kBones; ++bone) {
      if (bone > 0) json += ",\n";
      json += "{\"name\": \"b" + std::to_string(bone) + "\", \"dl\": 0, \"frame_data\": [";
      for (int i = 0; i < kFramesPerTrack; ++i) {
        // The leading %s puts ", " before each frame but the first; fi is the frame index and the
        // alpha runs 128..157.
        std::snprintf(frame, sizeof frame,
                      "%s{\"x\": %.2f, \"y\": %.2f, \"kX\": %.2f, \"kY\": %.2f, \"cX\": 1.05, "
                      "\"cY\": 0.95, \"fi\": %d, \"z\": %d, \"dI\": 0, \"color\": {\"a\": %d}}",
                      i > 0 ? ", " : "", frameValue(bone, movement, i, 1),
                      frameValue(bone, movement, i, 2), frameValue(bone, movement, i, 3),
                      frameValue(bone, movement, i, 4), i, bone, 128 + i);
        json += frame;
      }
      json += "]}";
    }
    json += "]}";
  }
  json += "]}]}\n";
  return json;
}

// The generated files, written once to the temporary folder.
struct GeneratedFiles {
  std::string xml = generatedXml();
  std::string json = generatedJson();
  // Members initialise in declaration order, so the texts and the folder exist before the two
  // paths are built from the folder.
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "tavrin_bench_armature";
  std::string xmlPath = (folder / "big.xml").string();
  std::string jsonPath = (folder / "big.json").string();

  GeneratedFiles() {
    std::filesystem::create_directories(folder);
    // Each stream is a temporary, so it is flushed and closed at the end of its statement, before
    // any benchmark reads the file.
    std::ofstream(xmlPath, std::ios::binary) << xml;
    std::ofstream(jsonPath, std::ios::binary) << json;
  }
  ~GeneratedFiles() {
    // The error_code overload keeps a failed removal from throwing out of the destructor at
    // program exit.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

const GeneratedFiles& files() {
  // Built on the first call only, which main makes before any timing; destroyed after main
  // returns, which deletes the folder.
  static const GeneratedFiles generated;
  return generated;
}

void perKeyFrame(benchmark::State& state) {
  // The rate flag multiplies 30,000 by the iteration count and divides by the time, and the
  // inversion turns that into seconds per key frame.
  state.counters["per_key_frame"] =
      benchmark::Counter(double(kKeyFrames), benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
}

void BM_ParseXml(benchmark::State& state) {
  const std::string& xml = files().xml;
  for (auto _ : state) {
    tinyxml2::XMLDocument document;
    benchmark::DoNotOptimize(document.Parse(xml.data(), xml.size()));
  }
  perKeyFrame(state);
}
BENCHMARK(BM_ParseXml)->Unit(benchmark::kMillisecond);

void BM_ParseJson(benchmark::State& state) {
  const std::string& json = files().json;
  for (auto _ : state) {
    rapidjson::Document document;
    // The iterative flag makes rapidjson parse without recursion; the same flag is used in the
    // ratio measurement so both figures match.
    document.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    benchmark::DoNotOptimize(document.HasParseError());
  }
  perKeyFrame(state);
}
BENCHMARK(BM_ParseJson)->Unit(benchmark::kMillisecond);

// Reads, decodes and registers the file, then forgets it so that the next round reads again.
void decodeFile(benchmark::State& state, const std::string& path) {
  auto* manager = studio::ArmatureDataManager::getInstance();
  for (auto _ : state) {
    manager->addArmatureFileInfo(path);
    // Timing pauses so that only addArmatureFileInfo is measured, not the check or the removal.
    state.PauseTiming();
    // A file that registers no animation "big" is reported as an error instead of yielding a time.
    if (manager->getAnimationData("big") == nullptr) state.SkipWithError("nothing decoded");
    manager->removeArmatureFileInfo(path);
    state.ResumeTiming();
  }
  perKeyFrame(state);
}

void BM_DecodeXml(benchmark::State& state) { decodeFile(state, files().xmlPath); }
BENCHMARK(BM_DecodeXml)->Unit(benchmark::kMillisecond);

void BM_DecodeJson(benchmark::State& state) { decodeFile(state, files().jsonPath); }
BENCHMARK(BM_DecodeJson)->Unit(benchmark::kMillisecond);

// Seconds per round of `work`, the best of a few rounds.
template <class Work>
double bestSeconds(Work work) {
  // Starts above any real time so the first round always becomes the best.
  double best = 1e9;
  // Five rounds, keeping the fastest, so a round slowed by other work on the machine does not
  // count.
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count());
  }
  return best;
}

// Key frames registered under the animation "big", closing frames left out.
int decodedKeyFrames() {
  studio::AnimationData* animation =
      studio::ArmatureDataManager::getInstance()->getAnimationData("big");
  if (animation == nullptr) return 0;
  int frames = 0;
  for (const std::string& name : animation->movementNames) {
    studio::MovementData* movement = animation->getMovement(name);
    for (const auto& [bone, track] : movement->movementBoneDatas) {
      // A track holding more than 30 frames counts as 30, so the total equals kKeyFrames exactly
      // when all 1,000 tracks are complete, and falls short when any is missing or short.
      frames += std::min(int(track->frameDatas.size()), kFramesPerTrack);
    }
  }
  return frames;
}

void printDecodeRatios() {
  auto* manager = studio::ArmatureDataManager::getInstance();
  const struct {
    const char* name;
    const std::string* path;
    double parse;
  } kinds[] = {
      {"XML", &files().xmlPath, bestSeconds([] {
         tinyxml2::XMLDocument document;
         document.Parse(files().xml.data(), files().xml.size());
       })},
      {"JSON", &files().jsonPath, bestSeconds([] {
         rapidjson::Document document;
         document.Parse<rapidjson::kParseIterativeFlag>(files().json.data(), files().json.size());
       })},
  };
  for (const auto& kind : kinds) {
    // One untimed load checks the decoded count first; removing it afterwards makes the timed
    // rounds decode from scratch.
    manager->addArmatureFileInfo(*kind.path);
    const int decoded = decodedKeyFrames();
    manager->removeArmatureFileInfo(*kind.path);
    // A file that decodes short gets no ratio, since its per-key-frame figures would mislead.
    if (decoded != kKeyFrames) {
      std::printf("%s: %d of %d key frames decoded\n", kind.name, decoded, kKeyFrames);
      continue;
    }
    // Each round includes the removal, so the decode figure slightly overstates decoding alone.
    const double decode = bestSeconds([&] {
      manager->addArmatureFileInfo(*kind.path);
      manager->removeArmatureFileInfo(*kind.path);
    });
    // For example, a 60 ms decode against a 20 ms parse prints 60e-3 × 1e9 / 30,000 = 2000 ns per
    // key frame, 667 ns for the parse, and ratio 3.00.
    std::printf("%s: decode %.0f ns per key frame, bare parse %.0f ns, ratio %.2f\n", kind.name,
                decode * 1e9 / kKeyFrames, kind.parse * 1e9 / kKeyFrames, decode / kind.parse);
  }
}

// Loads both files on the loading thread while the main thread runs frames of 1/60 s, and
// prints the longest frame, which is the delivery step handing a decoded file over.
void printLongestDeliveryStep() {
  auto* manager = studio::ArmatureDataManager::getInstance();
  kite::Scheduler* scheduler = kite::Director::getInstance()->getScheduler();
  // Removed first so that neither file is already registered when the asynchronous loads start.
  manager->removeArmatureFileInfo(files().xmlPath);
  manager->removeArmatureFileInfo(files().jsonPath);
  // Derives from Ref so it can be the target of a schedule selector; last holds the most recent
  // progress reported, reaching 1 when loading is done.
  struct Progress : kite::Ref {
    float last = 0;
    void onProgress(float progress) { last = progress; }
  };
  auto* progress = new Progress();
  const auto selector = kite::scheduleSelector(&Progress::onProgress);
  manager->addArmatureFileInfoAsync(files().xmlPath, progress, selector);
  manager->addArmatureFileInfoAsync(files().jsonPath, progress, selector);
  double longest = 0;
  int frames = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Frames run until progress reaches 1 or 60 seconds pass, so a load that never completes cannot
  // hang the program.
  while (progress->last < 1.0f && std::chrono::steady_clock::now() < deadline) {
    const auto start = std::chrono::steady_clock::now();
    // Only this update is timed, since the delivery of decoded files to the main thread runs
    // inside the scheduler's step.
    scheduler->update(1.0f / 60);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    longest = std::max(longest, spent.count());
    ++frames;
    // The sleep lies outside the timed span and gives the loading thread time between frames
    // without inflating any frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Progress below 1 here means the deadline ended the loop, so no longest step is reported.
  if (progress->last < 1.0f) {
    std::printf("asynchronous load: not finished within 60 s\n");
  } else {
    std::printf("asynchronous load of both files: %d frames, longest delivery step %.3f ms\n",
                frames, longest * 1e3);
  }
  // Balances the new above; the Progress object is not used after this.
  progress->release();
}

}  // namespace

int main(int argc, char** argv) {
  kite::Director::getInstance();  // the scheduler the delivery step runs on
  files();                        // generated before anything is timed
  benchmark::Initialize(&argc, argv);
  // The registered benchmarks run first, then the two printed measurements, which reuse the same
  // manager and generated files.
  benchmark::RunSpecifiedBenchmarks();
  printDecodeRatios();
  printLongestDeliveryStep();
  // Destroyed before shutdown so the registered armature data is released before the process ends.
  studio::ArmatureDataManager::destroyInstance();
  benchmark::Shutdown();
  return 0;
}
