// Armature config files, XML and JSON, read from tests/fixtures/armature/ into the data
// manager, at once and on the loading thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "director/DirectorFixture.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/editor-data/ArmatureDataManager.h"
#include "kite/editor-data/DataReaderHelper.h"
#include "support/SourcePath.h"
#include "support/Waits.h"

namespace {

using namespace studio;

// Joins a name onto the source tree's fixture folder; the particle check below also expects
// display names built from this same folder.
std::string armatureFixture(const std::string& name) {
  return test::sourcePath("tests/fixtures/armature/") + name;
}

// Collects the progress reports of asynchronous loads.
class ArmatureProgressProbe : public kite::Ref {
 public:
  // Appends every report in arrival order; tests compare the whole vector, so both the count and
  // the order of calls are checked.
  void onProgress(float progress) { reports.push_back(progress); }
  std::vector<float> reports;
};

class ArmatureReaderTest : public test::DirectorFixture {
 protected:
  // Destroying the manager before the base teardown leaves the next test a manager with nothing
  // loaded.
  void TearDown() override {
    ArmatureDataManager::destroyInstance();
    test::DirectorFixture::TearDown();
  }
  ArmatureDataManager* manager() { return ArmatureDataManager::getInstance(); }
  // Returns null instead of dereferencing when the animation or the movement is missing, so a bad
  // lookup fails an ASSERT rather than crashing.
  MovementBoneData* track(const char* animation, const char* movement, const char* bone) {
    AnimationData* data = manager()->getAnimationData(animation);
    if (data == nullptr || data->getMovement(movement) == nullptr) return nullptr;
    return data->getMovement(movement)->getMovementBoneData(bone);
  }
};

TEST_F(ArmatureReaderTest, XmlArmaturesAndTextures) {
  manager()->addArmatureFileInfo(armatureFixture("hero.xml"));
  ArmatureData* hero = manager()->getArmatureData("hero");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->boneDatas.size(), 3);
  BoneData* arm = hero->getBoneData("arm");
  ASSERT_NE(arm, nullptr);
  EXPECT_EQ(arm->parentName, "body");
  EXPECT_EQ(arm->zOrder, 1);
  ASSERT_EQ(arm->displayDatas.size(), 2);
  EXPECT_EQ(arm->getDisplayData(1)->displayName, "arm2.png");
  DisplayData* weapon = hero->getBoneData("body")->getDisplayData(1);
  EXPECT_EQ(weapon->displayType, CS_DISPLAY_ARMATURE);
  EXPECT_EQ(weapon->displayName, "weapon");
  // A bone's armature display names another armature, and that armature is registered from the
  // same file.
  EXPECT_NE(manager()->getArmatureData("weapon"), nullptr);
  EXPECT_FLOAT_EQ(hero->dataVersion, 0.1f);

  TextureData* texture = manager()->getTextureData("arm");
  ASSERT_NE(texture, nullptr);
  // The arm's pivot stays at 0.25 though its width reads 0, while the zero-sized body below falls
  // back to the centre.
  EXPECT_EQ(texture->pivotX, 0.25f);
  EXPECT_EQ(texture->pivotY, 0.25f);
  EXPECT_EQ(texture->width, 0.0f);
  ASSERT_NE(texture->getContourData(0), nullptr);
  EXPECT_EQ(texture->getContourData(0)->vertices.size(), 4u);
  EXPECT_EQ(texture->getContourData(0)->vertices[0], kite::Point(5, -7));
  // The arm has a single contour, so index 1 is out of range and returns null.
  EXPECT_EQ(texture->getContourData(1), nullptr);
  TextureData* body = manager()->getTextureData("body");
  EXPECT_EQ(body->pivotX, 0.5f);  // zero size: the centre
  EXPECT_EQ(body->pivotY, 0.5f);
  // An animation without its armature is skipped.
  EXPECT_EQ(manager()->getAnimationData("nobody"), nullptr);
}

TEST_F(ArmatureReaderTest, XmlMovementsAndFrames) {
  manager()->addArmatureFileInfo(armatureFixture("hero.xml"));
  AnimationData* animation = manager()->getAnimationData("hero");
  ASSERT_NE(animation, nullptr);
  MovementData* walk = animation->getMovement("walk");
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(walk->duration, 10);
  EXPECT_EQ(walk->durationTo, 2);
  EXPECT_EQ(walk->durationTween, 10);
  EXPECT_TRUE(walk->loop);
  EXPECT_EQ(walk->tweenEasing, 0);
  EXPECT_FALSE(animation->getMovement("idle")->loop);
  // Unknown bone and a track without frames are dropped; the repeated bone is skipped.
  EXPECT_EQ(walk->movementBoneDatas.size(), 3);
  // idle has no tail track at all, so the lookup returns null.
  EXPECT_EQ(animation->getMovement("idle")->getMovementBoneData("tail"), nullptr);

  MovementBoneData* body = track("hero", "walk", "body");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->delay, 2.0f);
  ASSERT_EQ(body->frameDatas.size(), 3);
  FrameData* first = body->getFrameData(0);
  EXPECT_EQ(first->x, 10.0f);
  EXPECT_EQ(first->y, -20.0f);
  EXPECT_EQ(first->skewX, 1.5707964f);
  EXPECT_EQ(first->skewY, -1.5707964f);
  EXPECT_EQ(first->eventName, "step");
  // 0x0302 and 0x0001 are GL_SRC_ALPHA and GL_ONE, so this frame blends additively.
  EXPECT_EQ(first->blendFunc, (kite::BlendFunc{0x0302, 0x0001}));
  EXPECT_EQ(first->tweenEasing, 3);
  EXPECT_TRUE(first->hasColor);
  // Multiplier x 2.55 + offset in double, truncated: a whole channel reads 254.
  EXPECT_EQ(first->a, static_cast<int>(50 * 2.55 + 10));
  // 2.55 is stored just below itself as a double, so a full multiplier of 100 gives 254.99… and
  // truncation to int yields 254, not 255. Alpha above comes out as 137 the same way, from
  // 137.4999….
  EXPECT_EQ(first->r, 254);
  FrameData* second = body->getFrameData(1);
  EXPECT_FALSE(second->isTween);
  EXPECT_EQ(second->displayIndex, 1);
  EXPECT_EQ(second->zOrder, 2);
  // 0x0306 and 0x0303 are GL_DST_COLOR and GL_ONE_MINUS_SRC_ALPHA.
  EXPECT_EQ(second->blendFunc, (kite::BlendFunc{0x0306, 0x0303}));
  // A partial colour transform keeps the other channels whole.
  EXPECT_EQ(second->a, 127);
  EXPECT_EQ(second->b, 254);
  // The last frame sits at index 10, matching walk's duration; a fourth index is out of range and
  // returns null.
  EXPECT_EQ(body->getFrameData(2)->frameIndex, 10);
  EXPECT_EQ(body->getFrameData(3), nullptr);

  // The child's frames are relative to the parent frame covering them; the second and third
  // frames lie under the parent's first and second.
  MovementBoneData* arm = track("hero", "walk", "arm");
  ASSERT_NE(arm, nullptr);
  ASSERT_EQ(arm->frameDatas.size(), 4);
  const int indices[] = {0, 2, 5, 10};
  for (int i = 0; i < 4; ++i) {
    FrameData* frame = arm->getFrameData(i);
    EXPECT_EQ(frame->frameIndex, indices[i]);
    // Small tolerances absorb float rounding from turning absolute values into parent-relative
    // ones; each relative value is expected to be zero.
    EXPECT_NEAR(frame->x, 0.0f, 1e-4f) << i;
    EXPECT_NEAR(frame->y, 0.0f, 1e-4f) << i;
    EXPECT_NEAR(frame->skewX, 0.0f, 1e-5f) << i;
  }
  // The track's duration equals its last frame index, 10.
  EXPECT_EQ(arm->duration, 10.0f);

  // Rotation made continuous towards the last frame.
  MovementBoneData* tail = track("hero", "walk", "tail");
  ASSERT_NE(tail, nullptr);
  // raw is 171.887 degrees in radians, about 3.0. The first frame is moved down a full turn to
  // about -3.28, within 0.29 of the last frame's -3.0. A tween between them therefore turns the
  // short way instead of through about 6 radians.
  const float raw = 171.887f * 0.017453292f;
  EXPECT_EQ(tail->getFrameData(0)->skewX, static_cast<float>(raw - 6.283185307179586));
  EXPECT_EQ(tail->getFrameData(1)->skewX, -raw);
}

TEST_F(ArmatureReaderTest, XmlVersionBeforeTwoReadsPlainNames) {
  manager()->addArmatureFileInfo(armatureFixture("hero15.xml"));
  MovementBoneData* body = track("hero15", "walk", "body");
  ASSERT_NE(body, nullptr);
  // Values read under the pre-2.0 attribute names: x 1, y -2, and delay 0.
  EXPECT_EQ(body->getFrameData(0)->x, 1.0f);
  EXPECT_EQ(body->getFrameData(0)->y, -2.0f);
  EXPECT_EQ(body->delay, 0.0f);
  ASSERT_NE(manager()->getTextureData("arm15"), nullptr);
  // Texture pivots are read in this version too.
  EXPECT_EQ(manager()->getTextureData("arm15")->pivotX, 0.25f);
}

TEST_F(ArmatureReaderTest, JsonVersionBands) {
  manager()->addArmatureFileInfo(armatureFixture("hero02.json"));
  manager()->addArmatureFileInfo(armatureFixture("hero035.ExportJson"));
  manager()->addArmatureFileInfo(armatureFixture("hero11.json"));

  // 0.2: content scale 2, durations give frame indices and a closing frame, skews unwrapped.
  ArmatureData* v02 = manager()->getArmatureData("json02");
  ASSERT_NE(v02, nullptr);
  EXPECT_FLOAT_EQ(v02->dataVersion, 0.2f);
  BoneData* bone = v02->getBoneData("body");
  EXPECT_EQ(bone->x, 20.0f);
  EXPECT_EQ(bone->y, -8.0f);
  EXPECT_EQ(bone->zOrder, 3);
  auto* skin = dynamic_cast<SpriteDisplayData*>(bone->getDisplayData(0));
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->skinData.x, 2.0f);
  EXPECT_EQ(skin->skinData.y, 4.0f);
  EXPECT_EQ(skin->skinData.skewX, 0.0f);
  EXPECT_EQ(skin->skinData.skewY, 0.5f);
  EXPECT_EQ(bone->getDisplayData(1)->displayType, CS_DISPLAY_ARMATURE);
  MovementData* run = manager()->getAnimationData("json02")->getMovement("run");
  EXPECT_EQ(run->scale, 2.0f);
  EXPECT_FALSE(run->loop);
  EXPECT_EQ(run->durationTo, 3);
  EXPECT_EQ(run->durationTween, 4);
  EXPECT_EQ(manager()->getAnimationData("json02")->getMovement("slide")->scale, 1.0f);
  // The track named empty is not kept, so the lookup returns null.
  EXPECT_EQ(run->getMovementBoneData("empty"), nullptr);
  MovementBoneData* track02 = run->getMovementBoneData("body");
  ASSERT_EQ(track02->frameDatas.size(), 3);
  EXPECT_EQ(track02->delay, 0.5f);
  // Frame indices are sums of earlier durations. Durations 2 and 3 place the frames at 0, 2 and 5,
  // and the closing frame at 5 sets the track duration to 5.
  EXPECT_EQ(track02->getFrameData(1)->frameIndex, 2);
  EXPECT_EQ(track02->getFrameData(2)->frameIndex, 5);
  EXPECT_EQ(track02->duration, 5.0f);
  FrameData* first = track02->getFrameData(0);
  EXPECT_EQ(first->x, 10.0f);
  // 3.0 is moved down one full turn (6.283185307179586) to about -3.28, unwrapped as in the XML
  // tail track.
  EXPECT_EQ(first->skewX, static_cast<float>(3.0 - 6.283185307179586));
  ASSERT_EQ(first->easingParamCount, 2);
  EXPECT_EQ(first->easingParams[1], 2.0f);
  // 770 and 771 are GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA.
  EXPECT_EQ(first->blendFunc, (kite::BlendFunc{770, 771}));
  EXPECT_TRUE(first->isTween);
  EXPECT_FALSE(track02->getFrameData(1)->isTween);
  TextureData* texture = manager()->getTextureData("arm");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width, 40.0f);
  EXPECT_EQ(texture->pivotY, 0.75f);
  // The whole vertex list is compared, so order matters as well as count.
  const std::vector<kite::Point> reversed = {{1, 1}, {1, 0}, {0, 0}};
  EXPECT_EQ(texture->getContourData(0)->vertices, reversed);

  // 0.35: frame indices as read, no closing frame, colour ignored below 1.1.
  BoneData* bone035 = manager()->getArmatureData("json035")->getBoneData("body");
  EXPECT_FALSE(bone035->hasColor);
  MovementBoneData* track035 =
      manager()->getAnimationData("json035")->getMovement("run")->getMovementBoneData("body");
  ASSERT_EQ(track035->frameDatas.size(), 2);
  // No closing frame is added in this band, so the track duration stays 0 and only the two read
  // frames exist.
  EXPECT_EQ(track035->duration, 0.0f);
  EXPECT_EQ(track035->getFrameData(1)->frameIndex, 2);
  // The first frame keeps its read duration of 1 though the next frame sits at index 2, so indices
  // and durations are not tied to each other here.
  EXPECT_EQ(track035->getFrameData(0)->duration, 1);
  EXPECT_EQ(track035->getFrameData(0)->skewX, static_cast<float>(3.0 - 6.283185307179586));

  // 1.1: colour objects, no unwrap, particle paths from the file's folder.
  BoneData* bone11 = manager()->getArmatureData("json11")->getBoneData("body");
  EXPECT_TRUE(bone11->hasColor);
  EXPECT_EQ(bone11->a, 128);
  EXPECT_EQ(bone11->r, 255);
  EXPECT_EQ(bone11->getDisplayData(0)->displayType, CS_DISPLAY_PARTICLE);
  // Particle file names are joined onto the config file's own folder, which gives the same path
  // armatureFixture builds.
  EXPECT_EQ(bone11->getDisplayData(0)->displayName, armatureFixture("fx/fire.plist"));
  // An unknown display type is kept as its number, 7.
  EXPECT_EQ(bone11->getDisplayData(1)->displayType, 7);
  EXPECT_EQ(bone11->getDisplayData(1)->displayName, "");
  MovementBoneData* track11 =
      manager()->getAnimationData("json11")->getMovement("run")->getMovementBoneData("body");
  // Version 1.1 leaves skew 3.0 as read.
  EXPECT_EQ(track11->getFrameData(0)->skewX, 3.0f);
  EXPECT_EQ(track11->getFrameData(0)->r, 10);
  // 1 and 771 are GL_ONE and GL_ONE_MINUS_SRC_ALPHA.
  EXPECT_EQ(track11->getFrameData(0)->blendFunc, (kite::BlendFunc{1, 771}));
  EXPECT_EQ(track11->getFrameData(1)->eventName, "hit");
}

TEST_F(ArmatureReaderTest, JsonSheetsFromConfigFilePath) {
  manager()->addArmatureFileInfo(armatureFixture("hero02.json"));
  // hero02.json lists a sheet through its config file path; loading the file registers that
  // sheet's frames with the sprite frame cache.
  EXPECT_NE(kite::SpriteFrameCache::getInstance()->getSpriteFrame("hero_quad.png"), nullptr);
  EXPECT_NE(manager()->getTextureData("arm"), nullptr);
}

TEST_F(ArmatureReaderTest, FilesAreRemovableByTheirPath) {
  for (const char* name : {"hero.xml", "hero02.json"}) {
    SCOPED_TRACE(name);
    const std::string path = armatureFixture(name);
    const char* armature = std::string(name) == "hero.xml" ? "hero" : "json02";
    manager()->addArmatureFileInfo(path);
    ArmatureData* loaded = manager()->getArmatureData(armature);
    ASSERT_NE(loaded, nullptr);
    // A path already loaded is not read again: the same ArmatureData pointer comes back.
    manager()->addArmatureFileInfo(path);  // read once
    EXPECT_EQ(manager()->getArmatureData(armature), loaded);
    manager()->removeArmatureFileInfo(path);
    EXPECT_EQ(manager()->getArmatureData(armature), nullptr);
    // Removing the file also takes away its texture data, not only its armature.
    EXPECT_EQ(manager()->getTextureData("arm"), nullptr);
    manager()->addArmatureFileInfo(path);
    EXPECT_NE(manager()->getArmatureData(armature), nullptr);
    // removeAllArmatureFileInfo clears this path too, so the next add reads the file afresh.
    manager()->removeAllArmatureFileInfo();
    EXPECT_EQ(manager()->getArmatureData(armature), nullptr);
    manager()->addArmatureFileInfo(path);
    EXPECT_NE(manager()->getArmatureData(armature), nullptr);
    manager()->removeAllArmatureFileInfo();
  }

  auto* data = new ArmatureData();
  manager()->addArmatureData("loose", data);
  // The test drops its own reference at once; the lookup below expects the manager still to hold
  // the data.
  data->release();
  EXPECT_EQ(manager()->getArmatureData("loose"), data);
  manager()->removeArmatureFileInfo("");
  EXPECT_EQ(manager()->getArmatureData("loose"), nullptr);
  EXPECT_EQ(manager()->getArmatureData("never"), nullptr);
}

TEST_F(ArmatureReaderTest, ExtensionsAreCaseSensitive) {
  // The fixture is copied under an upper-case .XML extension.
  const std::string upper = testing::TempDir() + "armature_upper.XML";
  {
    std::ifstream in(armatureFixture("hero15.xml"));
    std::ofstream out(upper);
    out << in.rdbuf();
  }
  manager()->addArmatureFileInfo(upper);
  // The synchronous reader does not take .XML as XML, so nothing named hero15 is registered.
  EXPECT_EQ(manager()->getArmatureData("hero15"), nullptr);
  auto* probe = new ArmatureProgressProbe();
  const std::string async = testing::TempDir() + "armature_upper2.XML";
  // Renaming gives the asynchronous call a path the synchronous call never used.
  std::rename(upper.c_str(), async.c_str());
  manager()->addArmatureFileInfoAsync(async, probe,
                                      kite::scheduleSelector(&ArmatureProgressProbe::onProgress));
  EXPECT_TRUE(test::pumpUntil([this] { tick(); }, [&] { return !probe->reports.empty(); }));
  EXPECT_EQ(probe->reports, std::vector<float>{1.0f});
  // The loading thread, unlike the synchronous reader, decodes the upper-case extension and
  // registers hero15.
  EXPECT_NE(manager()->getArmatureData("hero15"), nullptr);
  probe->release();
  std::remove(async.c_str());
}

TEST_F(ArmatureReaderTest, LoadingThreadReportsOneFilePerFrame) {
  auto* probe = new ArmatureProgressProbe();
  auto* late = new ArmatureProgressProbe();
  const auto selector = kite::scheduleSelector(&ArmatureProgressProbe::onProgress);
  manager()->addArmatureFileInfoAsync(armatureFixture("hero.xml"), probe, selector);
  manager()->addArmatureFileInfoAsync(armatureFixture("hero02.json"), probe, selector);
  manager()->addArmatureFileInfoAsync(armatureFixture("hero11.json"), probe, selector);
  // A file in flight reports the progress so far at once.
  manager()->addArmatureFileInfoAsync(armatureFixture("hero.xml"), late, selector);
  // late asked for hero.xml, which is already queued. It gets 0 at once, the share delivered so
  // far, and no further report for that file: its list later holds only this 0 and the 1 below.
  EXPECT_EQ(late->reports, std::vector<float>{0.0f});
  EXPECT_TRUE(probe->reports.empty());
  // The probe's own reference plus one for each queued file: 1 + 3.
  EXPECT_EQ(probe->getReferenceCount(), 4u);

  size_t seen = 0;
  EXPECT_TRUE(test::pumpUntil(
      [&] {
        tick();
        // At most one file is delivered per tick, checked on every pass.
        EXPECT_LE(probe->reports.size(), seen + 1) << "two files in one frame";
        seen = probe->reports.size();
      },
      [&] { return probe->reports.size() >= 3; }));
  // Each report is the number of files delivered over the three this probe queued: 1/3, 2/3, then
  // 1.
  const std::vector<float> expected = {1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
  EXPECT_EQ(probe->reports, expected);
  // Each queued load released its reference once delivered.
  EXPECT_EQ(probe->getReferenceCount(), 1u);
  EXPECT_NE(manager()->getArmatureData("hero"), nullptr);
  EXPECT_NE(manager()->getArmatureData("json11"), nullptr);
  // The sheet a JSON file lists is registered by the delivery step.
  EXPECT_NE(kite::SpriteFrameCache::getInstance()->getSpriteFrame("hero_quad.png"), nullptr);

  // A file loaded long ago reports 1 at once.
  manager()->addArmatureFileInfoAsync(armatureFixture("hero11.json"), late, selector);
  EXPECT_EQ(late->reports, (std::vector<float>{0.0f, 1.0f}));
  probe->release();
  late->release();

  // Removing everything takes the sheets loaded for the files out of the frame cache too.
  manager()->removeAllArmatureFileInfo();
  // hero_quad.png came from the sheet hero02.json lists.
  EXPECT_FALSE(kite::SpriteFrameCache::getInstance()->hasSpriteFrame("hero_quad.png"));
}

TEST_F(ArmatureReaderTest, UnreadableFileIsReportedAndReadAgainLater) {
  const std::string path = testing::TempDir() + "armature_later.json";
  // Removing first makes sure the file is absent when the asynchronous read runs.
  std::remove(path.c_str());
  auto* probe = new ArmatureProgressProbe();
  const auto selector = kite::scheduleSelector(&ArmatureProgressProbe::onProgress);
  manager()->addArmatureFileInfoAsync(path, probe, selector);
  EXPECT_TRUE(test::pumpUntil([this] { tick(); }, [&] { return !probe->reports.empty(); }));
  // A missing file still counts as done and reports 1.
  EXPECT_EQ(probe->reports, std::vector<float>{1.0f});
  {
    std::ifstream in(armatureFixture("hero11.json"));
    std::ofstream out(path);
    out << in.rdbuf();
  }
  // The failed read left the path unloaded, so this synchronous add reads the file that now
  // exists.
  manager()->addArmatureFileInfo(path);
  EXPECT_NE(manager()->getArmatureData("json11"), nullptr);
  probe->release();
  std::remove(path.c_str());
}

TEST_F(ArmatureReaderTest, DestroyingTheManagerMidLoadDropsUndeliveredFiles) {
  auto* probe = new ArmatureProgressProbe();
  const auto selector = kite::scheduleSelector(&ArmatureProgressProbe::onProgress);
  for (const char* name : {"hero.xml", "hero02.json", "hero035.ExportJson", "hero11.json"}) {
    manager()->addArmatureFileInfoAsync(armatureFixture(name), probe, selector);
  }
  // No tick has run yet, so none of the four loads has been delivered when the manager goes.
  ArmatureDataManager::destroyInstance();
  // Every target released, none called; later frames call nothing.
  EXPECT_EQ(probe->getReferenceCount(), 1u);
  tick();
  tick();
  EXPECT_TRUE(probe->reports.empty());
  probe->release();
}

TEST_F(ArmatureReaderTest, HostileDocumentsRegisterWhatDecodes) {
  struct Case {
    const char* name;
    const char* text;
  };
  // Each document aims at a different failure: empty files, text cut mid-element, and values of
  // the wrong kind or at INT_MAX.
  const Case cases[] = {
      {"empty.xml", ""},
      {"truncated.xml", "<skeleton version=\"2.0\"><armatures><armature name=\"cut\"><b name="},
      {"kinds.xml",
       "<s version=\"x\"><armatures><armature name=\"k\"><b name=\"b\" z=\"q\"><d "
       "isArmature=\"q\"/>"
       "</b></armature></armatures><animations><animation name=\"k\"><mov name=\"m\" dr=\"q\" "
       "twE=\"q\"><b name=\"b\" dl=\"q\" sc=\"q\"><f dr=\"2147483647\" kX=\"q\"/>"
       "<f dr=\"2147483647\"/></b></mov></animation></animations>"
       "<TextureAtlas><SubTexture name=\"t\" pX=\"q\" width=\"q\"><con><con_vt x=\"q\"/></con>"
       "</SubTexture></TextureAtlas></s>"},
      {"empty.json", ""},
      {"truncated.json", "{\"armature_data\": [{\"name\": \"cut\", \"bone_data\": [{\"na"},
      {"kinds.json",
       "{\"content_scale\": \"x\", \"armature_data\": {\"name\": 1}, \"animation_data\": "
       "[7, null, {\"name\": 5, \"mov_data\": [{\"mov_bone_data\": [{\"frame_data\": [{\"dr\": "
       "2147483647, "
       "\"twEP\": [null, \"x\", 1]}, {\"dr\": 2147483647}]}]}]}], \"texture_data\": "
       "[{\"contour_data\": [{\"vertex\": [1, null]}]}], \"config_file_path\": [null]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = testing::TempDir() + "armature_hostile_" + c.name;
    {
      std::ofstream out(path, std::ios::binary);
      out << c.text;
    }
    // Each file is read synchronously, then deleted; the assertions below look only at what the
    // manager kept.
    manager()->addArmatureFileInfo(path);
    std::remove(path.c_str());
  }
  // Neither truncated document registers the armature cut, in either format.
  EXPECT_EQ(manager()->getArmatureData("cut"), nullptr);
  ArmatureData* kinds = manager()->getArmatureData("k");
  ASSERT_NE(kinds, nullptr);
  // isArmature="q" does not read as true, so the display stays a sprite.
  EXPECT_EQ(kinds->getBoneData("b")->getDisplayData(0)->displayType, CS_DISPLAY_SPRITE);
  MovementBoneData* saturated =
      manager()->getAnimationData("k")->getMovement("m")->getMovementBoneData("b");
  ASSERT_NE(saturated, nullptr);
  // The second frame's index is exactly 2147483647, not a negative wrapped value.
  EXPECT_EQ(saturated->getFrameData(1)->frameIndex, 2147483647);
  // pX="q" and width="q" don't parse, and the pivot falls back to the centre.
  EXPECT_EQ(manager()->getTextureData("t")->pivotX, 0.5f);
  // The JSON document decodes with defaults where kinds are wrong.
  AnimationData* json = manager()->getAnimationData("");
  ASSERT_NE(json, nullptr);
  FrameData* frame = json->getMovement("")->getMovementBoneData("")->getFrameData(0);
  // twEP [null, "x", 1] gives three parameters; null reads 0 and the number 1 reads 1.
  ASSERT_EQ(frame->easingParamCount, 3);
  EXPECT_EQ(frame->easingParams[0], 0.0f);
  EXPECT_EQ(frame->easingParams[2], 1.0f);
}

}  // namespace
