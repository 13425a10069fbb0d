// The built-in effects: capacities, emission rates, blending, placement from the window
// size, the shared built-in texture, and the explosion's burst.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ParticleFixture.h"
#include "kite/2d/particles/ParticleExamples.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"
#include "support/GoldenImage.h"

namespace {

using kite::BlendFunc;
using kite::ParticleSystemQuad;
using kite::Point;

// Holds the expected properties of one built-in effect. Both factories return ParticleSystemQuad,
// so effect classes of different types fit in one table.
struct Effect {
  const char* name;
  std::function<ParticleSystemQuad*()> create;
  std::function<ParticleSystemQuad*(int)> createWithTotal;
  int capacity;
  float rateForDefault;  // the emission rate of the default capacity
  bool additive;
  Point position;  // in a 128 × 128 window
};

// Builds the row for effect class E. Each lambda casts E's own pointer up to ParticleSystemQuad,
// and the remaining arguments are copied into the row unchanged.
template <class E>
Effect effect(const char* name, int capacity, float rate, bool additive, Point position) {
  return Effect{name,
                [] { return static_cast<ParticleSystemQuad*>(E::create()); },
                [](int count) {
                  return static_cast<ParticleSystemQuad*>(E::createWithTotalParticles(count));
                },
                capacity,
                rate,
                additive,
                position};
}

// For most rows the rate is the default capacity divided by a constant, for example fire 250 / 3 ≈
// 83.3 and explosion 700 / 0.1 = 7000. Snow and rain have fixed rates. Positions depend on the
// fixture's 128 × 128 window: snow starts 10 units above the top edge and smoke starts on the
// bottom edge.
const Effect kEffects[] = {
    effect<kite::ParticleFire>("fire", 250, 250 / 3.0f, true, Point(64, 60)),
    effect<kite::ParticleFireworks>("fireworks", 1500, 1500 / 3.5f, false, Point(64, 64)),
    effect<kite::ParticleSun>("sun", 350, 350, true, Point(64, 64)),
    effect<kite::ParticleGalaxy>("galaxy", 200, 50, true, Point(64, 64)),
    effect<kite::ParticleFlower>("flower", 250, 62.5f, true, Point(64, 64)),
    effect<kite::ParticleMeteor>("meteor", 150, 75, true, Point(64, 64)),
    effect<kite::ParticleSpiral>("spiral", 500, 500 / 12.0f, false, Point(64, 64)),
    effect<kite::ParticleExplosion>("explosion", 700, 7000, false, Point(64, 64)),
    effect<kite::ParticleSmoke>("smoke", 200, 50, false, Point(64, 0)),
    effect<kite::ParticleSnow>("snow", 700, 10, false, Point(64, 138)),
    effect<kite::ParticleRain>("rain", 1000, 20, false, Point(64, 128)),
};

class ParticleExamplesTest : public test::ParticleTest {};

// Checks every preset against its row. All presets must share the one texture cached under the
// built-in key, and the asserts after the loop show that this texture exists and is 32 pixels
// wide.
TEST_F(ParticleExamplesTest, PresetsShareTheBuiltInTexture) {
  kite::TextureCache* cache = _director->getTextureCache();
  for (const Effect& e : kEffects) {
    SCOPED_TRACE(e.name);
    ParticleSystemQuad* system = e.create();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getTotalParticles(), e.capacity);
    EXPECT_FLOAT_EQ(system->getEmissionRate(), e.rateForDefault);
    EXPECT_EQ(system->isBlendAdditive(), e.additive);
    // Only non-additive presets are compared with a fixed blend function. Additive ones are
    // checked through isBlendAdditive alone.
    if (!e.additive) {
      EXPECT_EQ(system->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    }
    EXPECT_EQ(system->getPosition(), e.position);
    EXPECT_EQ(system->getEmitterMode(), kite::ParticleSystem::Mode::GRAVITY);
    EXPECT_EQ(system->getEndSize(), kite::ParticleSystem::START_SIZE_EQUAL_TO_END_SIZE);
    EXPECT_FALSE(system->isOpacityModifyRGB());
    // Inside the loop this comparison would also pass if both sides were null. The asserts after
    // the loop rule out a null texture.
    EXPECT_EQ(system->getTexture(), cache->getTextureForKey("/__firePngData"));
  }
  ASSERT_NE(cache->getTextureForKey("/__firePngData"), nullptr);
  EXPECT_EQ(cache->getTextureForKey("/__firePngData")->getPixelsWide(), 32);
}

TEST_F(ParticleExamplesTest, RatesFollowTheCapacityExceptSnowAndRain) {
  EXPECT_FLOAT_EQ(kite::ParticleFire::createWithTotalParticles(30)->getEmissionRate(), 10);
  EXPECT_FLOAT_EQ(kite::ParticleExplosion::createWithTotalParticles(50)->getEmissionRate(), 500);
  EXPECT_FLOAT_EQ(kite::ParticleSnow::createWithTotalParticles(5)->getEmissionRate(), 10);
  EXPECT_FLOAT_EQ(kite::ParticleRain::createWithTotalParticles(5000)->getEmissionRate(), 20);
  EXPECT_EQ(kite::ParticleRain::createWithTotalParticles(-3), nullptr);
}

// At 7000 per second, one 1/60 s update owes 7000 / 60 ≈ 116.7, which makes 116 particles with the
// fraction carried over. Seven updates cover 7/60 ≈ 0.117 s, past a tenth of a second, so the
// emitter stops with nearly all 700 born. After that the count can only stay the same or fall.
TEST_F(ParticleExamplesTest, ExplosionEmptiesItsCapacityInATenthOfASecond) {
  kite::ParticleExplosion* explosion = kite::ParticleExplosion::create();
  ASSERT_NE(explosion, nullptr);
  explosion->update(1.0f / 60);
  EXPECT_EQ(explosion->getParticleCount(), 116);
  step(explosion, 6, 1.0f / 60);
  EXPECT_FALSE(explosion->isActive());
  EXPECT_GE(explosion->getParticleCount(), 695);
  const int count = explosion->getParticleCount();
  explosion->update(1.0f / 60);
  EXPECT_LE(explosion->getParticleCount(), count);
}

// Two presets at a reduced capacity of 120 are placed in opposite corners under one root. Each is
// stepped 40 times at the default 1/30 s, then both are compared with a single reference picture.
TEST_F(ParticleExamplesTest, SunAndGalaxyGolden) {
  kite::Node* root = kite::Node::create();
  kite::ParticleSun* sun = kite::ParticleSun::createWithTotalParticles(120);
  kite::ParticleGalaxy* galaxy = kite::ParticleGalaxy::createWithTotalParticles(120);
  sun->setPosition(Point(40, 40));
  galaxy->setPosition(Point(88, 88));
  root->addChild(sun);
  root->addChild(galaxy);
  step(sun, 40);
  step(galaxy, 40);
  EXPECT_TRUE(test::matchesGolden(render(root), "particles_sun_galaxy"));
}

}  // namespace
