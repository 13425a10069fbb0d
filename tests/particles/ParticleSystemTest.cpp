// The particle simulation: emission timing, duration, per-particle interpolation, the two
// emitter modes, death and compaction, seeded repeatability, and reading property lists
// (well-formed, newer-format, embedded images and malformed ones).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ParticleFixture.h"
#include "kite/2d/Node.h"
#include "kite/2d/particles/ParticleSystem.h"
#include "kite/2d/particles/ParticleSystemQuad.h"
#include "kite/base/Scheduler.h"
#include "kite/base/Value.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"
#include "support/HostileText.h"
#include "support/ScratchDir.h"

namespace {

using kite::ParticleSystem;
using kite::ParticleSystemQuad;
using kite::Point;
using kite::Value;
using kite::ValueMap;

// Records the positions handed to the rendering hook and opens the records to the test.
class RecordingSystem : public ParticleSystem {
 public:
  // Initialises with the requested capacity, then hands the object to the autorelease pool. The
  // fixture drains that pool in TearDown.
  static RecordingSystem* create(int total) {
    auto* system = new RecordingSystem();
    system->initWithTotalParticles(total);
    system->autorelease();
    return system;
  }

  // Records positions instead of writing quads, so each entry is one particle drawn during an
  // update. The length of the vector gives the number of particles drawn.
  void updateQuadWithParticle(kite::Particle*, const Point& position) override {
    positions.push_back(position);
  }
  // Counts the post-update hook. The first test expects it to run once per update.
  void postStep() override { ++postSteps; }

  // Exposes the protected particle array so tests can edit lives and positions between updates.
  kite::Particle* records() { return _particles; }

  std::vector<Point> positions;
  int postSteps = 0;
};

class ParticleSystemTest : public test::ParticleTest {};

// At rate 10 a particle costs 0.1 s. Time left over after one update must carry into the next
// rather than be lost, and each birth must also be drawn in the same update.
TEST_F(ParticleSystemTest, EmitsAtItsRateAndOwesTheRest) {
  RecordingSystem* system = RecordingSystem::create(10);
  system->setLife(10);
  system->setEmissionRate(10);
  system->setDuration(ParticleSystem::DURATION_INFINITY);
  // 0.25 > 0.1, 0.15 > 0.1, 0.05 owed.
  system->update(0.25f);
  EXPECT_EQ(system->getParticleCount(), 2);
  // The index equals the count because no particle has died yet.
  EXPECT_EQ(system->getParticleIndex(), 2);
  EXPECT_EQ(system->positions.size(), 2u);
  EXPECT_EQ(system->postSteps, 1);
  system->update(0.0625f);  // 0.1125 owed: one more.
  EXPECT_EQ(system->getParticleCount(), 3);

  // A duration of -1 never stops.
  for (int i = 0; i < 100; ++i) system->update(1.0f);
  // After 100 s of updates with 10 s lives and an infinite duration, the emitter is still switched
  // on.
  EXPECT_TRUE(system->isActive());
}

// Checks that a full system banks no emission time, so it cannot fire a burst once its particles
// die. At rate 2 each particle costs 0.5 s: 1.6 s gives three births and leaves 0.1 s owed.
TEST_F(ParticleSystemTest, FullSystemOwesNothingWhileFull) {
  RecordingSystem* system = RecordingSystem::create(3);
  system->setLife(2);
  system->setEmissionRate(2);
  system->setDuration(ParticleSystem::DURATION_INFINITY);
  system->update(1.6f);  // three born (0.1 owed), each with 0.4 s left
  EXPECT_EQ(system->getParticleCount(), 3);
  EXPECT_TRUE(system->isFull());
  // The system is full, so this update adds nothing to the time owed. It leaves each particle 0.1
  // s.
  system->update(0.3f);
  system->update(0.3f);  // all die
  EXPECT_EQ(system->getParticleCount(), 0);
  // Only 0.1 + 0.3 is owed now, less than the 0.5 a particle costs: no burst.
  system->update(0.3f);
  EXPECT_EQ(system->getParticleCount(), 0);
  // 0.4 + 0.2 = 0.6 passes the 0.5 s a particle costs, so exactly one is born and 0.1 s is left.
  system->update(0.2f);
  EXPECT_EQ(system->getParticleCount(), 1);
}

// A zero duration still lets the first update emit before the emitter switches off. Later updates
// emit nothing.
TEST_F(ParticleSystemTest, DurationStopsTheEmitterAfterThatUpdatesEmission) {
  RecordingSystem* system = RecordingSystem::create(10);
  system->setLife(10);
  system->setEmissionRate(8);
  system->setDuration(0);
  system->update(0.5f);
  EXPECT_FALSE(system->isActive());
  EXPECT_EQ(system->getParticleCount(), 3);  // 0.5 / 0.125, the last one not strictly owed
  system->update(0.5f);
  // Inactive, the system adds nothing, and lives of 10 s keep the three particles alive.
  EXPECT_EQ(system->getParticleCount(), 3);

  // resetSystem makes the emitter active again. The count falls only when the next update runs.
  system->resetSystem();
  EXPECT_TRUE(system->isActive());
  system->update(0.0f);  // the old particles die; nothing is owed yet
  EXPECT_EQ(system->getParticleCount(), 0);
}

// Checks that the -1 sentinels for end size and end radius hold the start values for a particle's
// whole life. The sentinels must win even over end variances as large as 100, which would make any
// drift toward an end value obvious.
TEST_F(ParticleSystemTest, EndSizeAndEndRadiusOfMinusOneKeepTheStartValues) {
  RecordingSystem* system = RecordingSystem::create(4);
  system->setEmitterMode(ParticleSystem::Mode::RADIUS);
  system->setPositionType(ParticleSystem::PositionType::GROUPED);
  system->setLife(5);
  system->setEmissionRate(1000);
  system->setStartSize(12);
  system->setStartSizeVar(4);
  system->setEndSize(ParticleSystem::START_SIZE_EQUAL_TO_END_SIZE);
  system->setEndSizeVar(100);
  system->setStartRadius(30);
  system->setEndRadius(ParticleSystem::START_RADIUS_EQUAL_TO_END_RADIUS);
  system->setEndRadiusVar(100);
  system->setRotatePerSecond(90);
  system->update(0.01f);
  ASSERT_EQ(system->getParticleCount(), 4);
  std::vector<float> sizes;
  // Sizes are taken at birth and compared after 2 s of further updates.
  for (int i = 0; i < 4; ++i) sizes.push_back(system->records()[i].size);

  system->positions.clear();
  for (int i = 0; i < 20; ++i) system->update(0.1f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(system->records()[i].size, sizes[size_t(i)]);
  // GROUPED positions are relative to the emitter, so each drawn position's distance from the
  // origin is the radius. That radius must stay at the start value of 30 while the angle turns.
  for (const Point& p : system->positions) EXPECT_NEAR(std::hypot(p.x, p.y), 30.0f, 1e-3f);

  // A quarter turn in one second, angle 0 at the start: (-cos, -sin) × radius.
  RecordingSystem* ring = RecordingSystem::create(1);
  ring->setEmitterMode(ParticleSystem::Mode::RADIUS);
  ring->setPositionType(ParticleSystem::PositionType::GROUPED);
  ring->setLife(5);
  ring->setEmissionRate(1000);
  ring->setStartRadius(20);
  ring->setEndRadius(10);
  ring->setRotatePerSecond(90);
  ring->update(0.01f);
  ring->positions.clear();
  // Together the two updates make up the 1 s that the expected point assumes. Over a 5 s life the
  // radius goes from 20 toward 10, shrinking by 2 per second.
  ring->update(0.99f);
  ASSERT_EQ(ring->positions.size(), 1u);
  // radius 20 - 10 / 5 per second × 1 s = 18, angle 90°.
  EXPECT_NEAR(ring->positions[0].x, 0.0f, 1e-3f);
  EXPECT_NEAR(ring->positions[0].y, -18.0f, 1e-3f);
}

// Checks compaction. When record 1 dies, the last record moves into its slot and is updated and
// drawn in the same pass, so each survivor is drawn exactly once.
TEST_F(ParticleSystemTest, ADeadParticleIsReplacedByTheLastAndUpdatedInTheSamePass) {
  RecordingSystem* system = RecordingSystem::create(3);
  system->setPositionType(ParticleSystem::PositionType::GROUPED);
  system->setLife(10);
  system->setEmissionRate(1000);
  system->update(0.005f);
  ASSERT_EQ(system->getParticleCount(), 3);
  system->setEmissionRate(0);
  kite::Particle* records = system->records();
  // The distinct x values 100, 200 and 300 identify which record each drawn position came from.
  // Record 1, at x = 200, has only 0.05 s left, so it dies during the 0.1 s update.
  for (int i = 0; i < 3; ++i) records[i].pos = Point(float(100 * (i + 1)), 0);
  records[1].timeToLive = 0.05f;

  system->positions.clear();
  system->update(0.1f);
  EXPECT_EQ(system->getParticleCount(), 2);
  ASSERT_EQ(system->positions.size(), 2u);
  EXPECT_EQ(system->positions[0].x, 100);
  EXPECT_EQ(system->positions[1].x, 300);
  // Slot 1 now holds the particle that was last, at x = 300.
  EXPECT_EQ(records[1].pos.x, 300);

  // A life driven to 0 by its variance dies in the first update it sees.
  RecordingSystem* stillborn = RecordingSystem::create(5);
  stillborn->setLife(-1);
  stillborn->setLifeVar(0.5f);
  stillborn->setEmissionRate(1000);
  stillborn->update(0.01f);
  // None survive to be counted or drawn, although the rate of 1000 asks for more than the capacity
  // of five within 0.01 s.
  EXPECT_EQ(stillborn->getParticleCount(), 0);
  EXPECT_TRUE(stillborn->positions.empty());
}

// A FREE particle keeps the place in the world where it was born, while a GROUPED one moves with
// its node. Each system emits one particle at the world origin, its node moves to (40, 0), and a
// zero-length update draws the particle again.
TEST_F(ParticleSystemTest, FreeParticlesStayBehindWhenTheNodeMoves) {
  kite::Node* parent = kite::Node::create();
  RecordingSystem* free = RecordingSystem::create(1);
  RecordingSystem* grouped = RecordingSystem::create(1);
  grouped->setPositionType(ParticleSystem::PositionType::GROUPED);
  for (RecordingSystem* system : {free, grouped}) {
    system->setLife(10);
    system->setEmissionRate(1000);
    parent->addChild(system);
    // 0.002 s at 1000 per second owes two particles, but the capacity of one allows only one.
    system->update(0.002f);
    system->setPosition(Point(40, 0));
    system->positions.clear();
    // A zero dt ages nothing, and the full system emits nothing, so the drawn position reflects
    // only the move.
    system->update(0.0f);
    ASSERT_EQ(system->positions.size(), 1u);
  }
  // Born at the world origin: drawn 40 units back in the moved node's space.
  EXPECT_EQ(free->positions[0], Point(-40, 0));
  EXPECT_EQ(grouped->positions[0], Point(0, 0));
}

// Runs the same list three times from fixed seeds. Seed 7 twice must give byte-identical particle
// records, and seed 8 must give the same count but different bytes, which shows the seed reaches
// the simulation.
TEST_F(ParticleSystemTest, ASeededGeneratorRepeatsTheSimulation) {
  const auto run = [](unsigned seed) {
    std::srand(seed);
    ParticleSystem* system = ParticleSystem::create("gravity.plist");
    EXPECT_NE(system, nullptr);
    // Returning an empty vector lets the ASSERT below report the failure instead of reading
    // through a null pointer.
    if (!system) return std::vector<kite::Particle>();
    test::ParticleTest::step(system, 20);
    return std::vector<kite::Particle>(system->getParticles(),
                                       system->getParticles() + system->getParticleCount());
  };
  const std::vector<kite::Particle> first = run(7);
  const std::vector<kite::Particle> second = run(7);
  const std::vector<kite::Particle> other = run(8);
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first.size(), second.size());
  // memcmp requires the floats to be bit-identical, not merely close.
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(kite::Particle)), 0);
  ASSERT_EQ(first.size(), other.size());
  EXPECT_NE(std::memcmp(first.data(), other.data(), first.size() * sizeof(kite::Particle)), 0);
}

// Rate 100 means one particle per 0.01 s. Two 0.015 s steps within a 0.02 s duration give two
// particles and stop the emitter. With 0.1 s lives they die within the next ten steps, and
// auto-remove then detaches the system from its parent.
TEST_F(ParticleSystemTest, AutoRemoveLeavesTheParentWithTheLastParticle) {
  kite::Node* parent = kite::Node::create();
  RecordingSystem* system = RecordingSystem::create(2);
  system->setLife(0.1f);
  system->setEmissionRate(100);
  system->setDuration(0.02f);
  system->setAutoRemoveOnFinish(true);
  parent->addChild(system);
  // Removal from the parent releases the parent's hold on the system. This extra retain keeps the
  // system alive for the checks that follow, and the release at the end balances it.
  system->retain();
  step(system, 2, 0.015f);
  EXPECT_EQ(system->getParticleCount(), 2);
  EXPECT_FALSE(system->isActive());
  step(system, 10, 0.015f);
  EXPECT_EQ(system->getParticleCount(), 0);
  EXPECT_EQ(system->getParent(), nullptr);
  EXPECT_EQ(parent->getChildrenCount(), 0);
  system->release();
}

// onEnter must make scheduler ticks update the system: 0.1 s at 100 per second gives about ten
// particles, more than the five expected. After onExit, a tick must leave the count unchanged and
// draw nothing.
TEST_F(ParticleSystemTest, RunsOnTheSchedulerWhileInTheRunningTree) {
  RecordingSystem* system = RecordingSystem::create(10);
  system->setLife(10);
  system->setEmissionRate(100);
  kite::Scheduler* scheduler = _director->getScheduler();
  system->onEnter();
  scheduler->update(0.1f);
  EXPECT_GT(system->getParticleCount(), 5);
  system->onExit();
  const int count = system->getParticleCount();
  system->positions.clear();
  scheduler->update(0.1f);
  EXPECT_TRUE(system->positions.empty());
  EXPECT_EQ(system->getParticleCount(), count);
}

TEST_F(ParticleSystemTest, ReadsAGravityList) {
  ParticleSystemQuad* system = ParticleSystemQuad::create("gravity.plist");
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->getTotalParticles(), 60);
  EXPECT_EQ(system->getEmitterMode(), ParticleSystem::Mode::GRAVITY);
  // The source position keys move the node, not the emitter.
  EXPECT_EQ(system->getPosition(), Point(64, 16));
  EXPECT_EQ(system->getSourcePosition(), Point(0, 0));
  EXPECT_EQ(system->getPosVar(), Point(10, 0));
  EXPECT_EQ(system->getGravity(), Point(0, -60));
  EXPECT_FLOAT_EQ(system->getSpeed(), 90);
  // The rate does not come straight from the list. The expected 60 / 1.6 = 37.5 ties it to the
  // capacity of 60.
  EXPECT_FLOAT_EQ(system->getEmissionRate(), 60 / 1.6f);
  EXPECT_FLOAT_EQ(system->getEndSize(), 6);
  EXPECT_FLOAT_EQ(system->getStartColor().g, 0.6f);
  EXPECT_FALSE(system->getRotationIsDir());
  EXPECT_EQ(system->getDuration(), ParticleSystem::DURATION_INFINITY);
  ASSERT_NE(system->getTexture(), nullptr);
  EXPECT_EQ(system->getTexture()->getPixelsWide(), 16);
  // A texture without premultiplied alpha turns the list's blending into its own.
  EXPECT_EQ(system->getBlendFunc(), kite::BlendFunc::ALPHA_NON_PREMULTIPLIED);
  // The description shows the class name, the tag (-1 here, since none was set) and the capacity.
  EXPECT_EQ(system->getDescription(), "<ParticleSystemQuad | Tag = -1, Total Particles = 60>");
}

// Reads a list in the newer format. It has a config name and radius mode, and fields given as
// floats are read into integer or enum settings.
TEST_F(ParticleSystemTest, ReadsANewerRadiusList) {
  ParticleSystemQuad* system = ParticleSystemQuad::create("radius.plist");
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->getConfigName(), "ring");
  EXPECT_EQ(system->getEmitterMode(), ParticleSystem::Mode::RADIUS);
  EXPECT_EQ(system->getStartRadius(), 50);  // 50.7 read as an integer
  EXPECT_EQ(system->getEndRadius(), 10);
  EXPECT_EQ(system->getEndRadiusVar(), 0);
  EXPECT_EQ(system->getRotatePerSecond(), 90);
  // 770 is GL_SRC_ALPHA. With a destination of 1 (GL_ONE), the blend counts as additive.
  EXPECT_TRUE(system->isBlendAdditive());  // 770 read from a float, and 1
}

TEST_F(ParticleSystemTest, MissingKeysReadAsNullValues) {
  ParticleSystem* system = ParticleSystem::create("minimal.plist");
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->getTotalParticles(), 10);
  EXPECT_EQ(system->getEmissionRate(), 10);
  EXPECT_EQ(system->getSpeed(), 0);
  EXPECT_EQ(system->getTexture(), nullptr);
  // A missing "rotationIsDir" reads false, though a null value reads true through asBool.
  EXPECT_FALSE(system->getRotationIsDir());

  // The dictionary is changed by initWithDictionary: a key read through the subscript is added as
  // a null entry. Afterwards the map lists every key the reader asked for.
  ValueMap dictionary{{"maxParticles", Value(3)}};
  ParticleSystem* fromDictionary = ParticleSystem::createWithTotalParticles(1);
  ASSERT_TRUE(fromDictionary->initWithDictionary(dictionary));
  EXPECT_EQ(fromDictionary->getTotalParticles(), 3);
  EXPECT_EQ(dictionary.count("speed"), 1u);              // looked up through the subscript
  EXPECT_EQ(dictionary.count("minRadiusVariance"), 0u);  // gravity mode never asks
  EXPECT_EQ(dictionary.count("rotationIsDir"), 1u);
  // Even with the null entry inserted by the lookup, the flag stays false.
  EXPECT_FALSE(fromDictionary->getRotationIsDir());

  // Present, the key reads as the value says.
  for (const auto& [value, expected] : {std::pair{Value(true), true},
                                        {Value("1"), true},
                                        {Value(0), false},
                                        {Value("false"), false}}) {
    ValueMap withKey{{"maxParticles", Value(3)}, {"rotationIsDir", value}};
    ParticleSystem* flagged = ParticleSystem::createWithTotalParticles(1);
    ASSERT_TRUE(flagged->initWithDictionary(withKey));
    EXPECT_EQ(flagged->getRotationIsDir(), expected) << value.asString();
  }
}

TEST_F(ParticleSystemTest, NewerGravityListsMoveAgainstTheDirectionUnlessFlippedIsMinusOne) {
  // A configName marks the list as the newer format. The particle is fired at angle 90 with speed
  // 100, so with GROUPED positions only the sign of y shows the direction.
  const auto firstStepY = [](int flipped) {
    ValueMap dictionary{{"maxParticles", Value(1)},
                        {"configName", Value("up")},
                        {"angle", Value(90.0f)},
                        {"speed", Value(100.0f)},
                        {"particleLifespan", Value(10.0f)},
                        {"yCoordFlipped", Value(flipped)}};
    RecordingSystem* system = RecordingSystem::create(1);
    EXPECT_TRUE(system->initWithDictionary(dictionary));
    system->setEmissionRate(1000);
    system->setPositionType(ParticleSystem::PositionType::GROUPED);
    system->update(0.2f);
    system->positions.clear();
    system->update(0.1f);
    return system->positions.empty() ? 0.0f : system->positions[0].y;
  };
  // A margin of 5 units sits well inside the 100 units per second the particle moves over the
  // measured time, so small timing differences cannot flip the result.
  EXPECT_LT(firstStepY(0), -5.0f);
  EXPECT_LT(firstStepY(1), -5.0f);
  EXPECT_GT(firstStepY(-1), 5.0f);
}

TEST_F(ParticleSystemTest, TextureNamesFollowTheListsFolder) {
  // "elsewhere/tiny.png" in effects/moved.plist becomes effects/tiny.png.
  ParticleSystem* moved = ParticleSystem::create("effects/moved.plist");
  ASSERT_NE(moved, nullptr);
  ASSERT_NE(moved->getTexture(), nullptr);
  EXPECT_EQ(moved->getTexture()->getPixelsWide(), 4);
  // "effects/tiny.png" in a list of the top folder stays as written.
  ParticleSystem* kept = ParticleSystem::create("kept.plist");
  ASSERT_NE(kept, nullptr);
  // Both lists resolve to the same file, so the texture cache returns the one texture object.
  EXPECT_EQ(kept->getTexture(), moved->getTexture());
}

// Image data embedded in a list is decoded and inflated, then cached under the list's texture
// name. A second load of the same list therefore reuses that texture instead of decoding again.
TEST_F(ParticleSystemTest, EmbeddedImagesAreInflatedAndCachedUnderTheTextureName) {
  ParticleSystem* gzipped = ParticleSystem::create("embedded.plist");
  ASSERT_NE(gzipped, nullptr);
  ASSERT_NE(gzipped->getTexture(), nullptr);
  EXPECT_EQ(gzipped->getTexture()->getPixelsWide(), 8);
  EXPECT_EQ(_director->getTextureCache()->getTextureForKey("embedded.png"), gzipped->getTexture());
  ParticleSystem* again = ParticleSystem::create("embedded.plist");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->getTexture(), gzipped->getTexture());

  ParticleSystem* zlibbed = ParticleSystem::create("embedded_zlib.plist");
  ASSERT_NE(zlibbed, nullptr);
  ASSERT_NE(zlibbed->getTexture(), nullptr);
  EXPECT_EQ(zlibbed->getTexture()->getPixelsHigh(), 8);

  // Without a name the texture is the system's alone.
  ParticleSystem* unnamed = ParticleSystem::create("embedded_unnamed.plist");
  ASSERT_NE(unnamed, nullptr);
  ASSERT_NE(unnamed->getTexture(), nullptr);
  EXPECT_EQ(unnamed->getTexture()->getPixelsWide(), 8);
}

// Pairs one malformed fixture with a fragment that its refusal line must contain.
struct BadList {
  const char* file;
  const char* logged;  // part of the log line besides the file name
};

class MalformedListTest : public test::ParticleTest,
                          public ::testing::WithParamInterface<BadList> {};

// The plain and quad create paths must both refuse the list. Captured stdout must name the file
// and contain the expected fragment.
TEST_P(MalformedListTest, FailsWithALogLineNamingTheFile) {
  const BadList& bad = GetParam();
  ::testing::internal::CaptureStdout();
  ParticleSystem* plain = ParticleSystem::create(bad.file);
  ParticleSystemQuad* quad = ParticleSystemQuad::create(bad.file);
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(plain, nullptr);
  EXPECT_EQ(quad, nullptr);
  EXPECT_NE(output.find(bad.file), std::string::npos) << output;
  EXPECT_NE(output.find(bad.logged), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MalformedListTest,
    ::testing::Values(BadList{"missing.plist", "no particle property list"},
                      BadList{"empty.plist", "no particle property list"},
                      BadList{"not_a_plist.plist", "no particle property list"},
                      BadList{"negative_max.plist", "\"maxParticles\" is -5"},
                      BadList{"bad_emitter.plist", "unknown \"emitterType\" 7"},
                      BadList{"bad_base64.plist", "is not base64"},
                      BadList{"gzip_truncated.plist", "does not inflate"},
                      BadList{"gzip_wrong_size.plist", "does not inflate"},
                      BadList{"not_image.plist", "is not an image"}),
    [](const ::testing::TestParamInfo<BadList>& info) {
      // Names each case by the file name up to its first dot. For example, "gzip_wrong_size.plist"
      // becomes "gzip_wrong_size", which gtest accepts as a test name.
      std::string name = info.param.file;
      name = name.substr(0, name.find('.'));
      return name;
    });

// The name of a list a script or a bundle gives is shown on the line that refuses it, whatever
// it holds: a list that is missing, and one that is there but refused.
TEST_F(ParticleSystemTest, ARefusedListsNameStaysOnItsLogLine) {
  // The first path does not exist. The second is a copy of negative_max.plist, so it exists but is
  // refused, which covers both ways a list can be turned away.
  const std::string missing = (test::scratchDir() / test::kHostileText).string() + ".plist";
  const std::string present = missing + "-present.plist";
  std::filesystem::copy_file(fixtureDir() + "negative_max.plist", present);
  for (const std::string& file : {missing, present}) {
    SCOPED_TRACE(file);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ParticleSystemQuad::create(file), nullptr);
    const std::string output = ::testing::internal::GetCapturedStdout();
    // The log must show the name in the escaped form that the test support checks for.
    EXPECT_TRUE(test::logShowsEscaped(output, file));
  }
}

// A capacity above the limit is cut to MAX_TOTAL_PARTICLES, 262144, whether it comes from a list
// or from a direct request such as 1 << 30 = 1073741824. The cut is logged, and a negative
// capacity gives null.
TEST_F(ParticleSystemTest, HugeCapacitiesAreCut) {
  ::testing::internal::CaptureStdout();
  ParticleSystem* system = ParticleSystem::create("huge_max.plist");
  ParticleSystem* direct = ParticleSystem::createWithTotalParticles(1 << 30);
  const std::string output = ::testing::internal::GetCapturedStdout();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->getTotalParticles(), ParticleSystem::MAX_TOTAL_PARTICLES);
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(direct->getTotalParticles(), ParticleSystem::MAX_TOTAL_PARTICLES);
  EXPECT_NE(output.find("cut to 262144"), std::string::npos) << output;
  EXPECT_EQ(ParticleSystem::createWithTotalParticles(-1), nullptr);
}

TEST_F(ParticleSystemTest, SetTotalParticlesShrinksInPlaceAndGrowsByReallocation) {
  ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(20);
  system->setLife(10);
  system->setEmissionRate(1000);
  system->update(0.05f);
  ASSERT_EQ(system->getParticleCount(), 20);
  const kite::V3F_C4B_T2F_Quad* quads = system->getQuads();

  // Shrinking keeps the same quad buffer. The rate is recomputed as the new capacity 5 divided by
  // the life of 10, which gives the expected 0.5.
  system->setTotalParticles(5);
  EXPECT_EQ(system->getTotalParticles(), 5);
  EXPECT_EQ(system->getQuads(), quads);
  EXPECT_FLOAT_EQ(system->getEmissionRate(), 0.5f);
  EXPECT_TRUE(system->isActive());
  // More live particles than the capacity: none can be added until they die.
  EXPECT_FALSE(system->addParticle());
  system->update(0.0f);
  // Although a zero-length update ages nothing, none of the 20 particles remain after it.
  EXPECT_EQ(system->getParticleCount(), 0);

  system->setTotalParticles(40);
  EXPECT_EQ(system->getTotalParticles(), 40);
  system->setEmissionRate(1000);
  // At 1000 per second, 0.05 s owes 50 particles, which the new capacity caps at 40.
  system->update(0.05f);
  EXPECT_EQ(system->getParticleCount(), 40);
}

}  // namespace
