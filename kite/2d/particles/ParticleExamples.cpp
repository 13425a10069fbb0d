/*
 * Builds eleven gravity-mode particle effects from data. Each effect's initWithTotalParticles runs
 * the quad system's own init, then hands a function-local static Preset to applyPreset, which sets
 * every emitter value, places the node relative to the window size and picks the emission rate and
 * blending. The macro gives each effect a create and a createWithTotalParticles that go through
 * createEffect, which returns an autoreleased node or null when init fails. Each preset is built
 * once, on first use, and shared by every instance of its effect.
 */
#include "kite/2d/particles/ParticleExamples.h"

#include <optional>

#include "kite/base/Director.h"
#include "kite/renderer/TextureCache.h"

namespace kite {

namespace {

// A value written "value ± variance".
struct Varied {
  float value;
  float variance;
};

// Where a preset puts the node: a share of the window size plus an offset, per axis.
struct Placement {
  // Each coordinate is window size times share plus offset; a share of 0 gives a fixed position.
  float widthShare;
  float xOffset;
  float heightShare;
  float yOffset;
};

struct Preset {
  float duration;
  Point gravity;
  Varied speed;
  Varied radialAccel;
  // When absent, the system's tangential acceleration is left as init set it.
  std::optional<Varied> tangentialAccel;
  Varied angle;
  Placement position;
  // Position variance; its x may also take a share of the window width.
  std::optional<Placement> posVar;
  Varied life;
  Varied startSize;
  Color4F startColor;
  Color4F startColorVar;
  Color4F endColor;
  Color4F endColorVar;
  // Emission rate: capacity / rateDivisor, or fixedRate when the divisor is 0.
  float rateDivisor;
  float fixedRate;
  // Read only when additiveFirst is false.
  bool additive;
};

// Every preset goes through these setters in this fixed order; it always returns true, so init can
// return its result directly.
bool applyPreset(ParticleSystemQuad* system, const Preset& preset, bool additiveFirst) {
  // With additiveFirst, additive blending is set before the texture below and preset.additive is
  // never read; otherwise blending is chosen after the texture.
  if (additiveFirst) system->setBlendAdditive(true);

  system->setDuration(preset.duration);
  system->setEmitterMode(ParticleSystem::Mode::GRAVITY);
  system->setGravity(preset.gravity);
  system->setSpeed(preset.speed.value);
  system->setSpeedVar(preset.speed.variance);
  system->setRadialAccel(preset.radialAccel.value);
  system->setRadialAccelVar(preset.radialAccel.variance);
  if (preset.tangentialAccel) {
    system->setTangentialAccel(preset.tangentialAccel->value);
    system->setTangentialAccelVar(preset.tangentialAccel->variance);
  }
  system->setAngle(preset.angle.value);
  system->setAngleVar(preset.angle.variance);

  // The window size is read once, at init.
  const Size win = Director::getInstance()->getWinSize();
  const Placement& at = preset.position;
  // Fire's {0.5, 0, 0, 60} in a 480 × 320 window gives (240, 60): centred, 60 above the bottom
  // edge.
  system->setPosition(
      Point(win.width * at.widthShare + at.xOffset, win.height * at.heightShare + at.yOffset));
  // Without posVar, the system keeps its own position variance.
  if (preset.posVar) {
    const Placement& spread = *preset.posVar;
    system->setPosVar(Point(win.width * spread.widthShare + spread.xOffset,
                            win.height * spread.heightShare + spread.yOffset));
  }

  system->setLife(preset.life.value);
  system->setLifeVar(preset.life.variance);
  system->setStartSize(preset.startSize.value);
  system->setStartSizeVar(preset.startSize.variance);
  // Every preset uses the same end-size constant.
  system->setEndSize(ParticleSystem::START_SIZE_EQUAL_TO_END_SIZE);
  system->setStartColor(preset.startColor);
  system->setStartColorVar(preset.startColorVar);
  system->setEndColor(preset.endColor);
  system->setEndColorVar(preset.endColorVar);
  // In eight presets the divisor equals the mean life, so about the whole capacity is alive at
  // once; for example Fire with 250 particles and life 3 emits 83.3 per second. Snow and Rain have
  // divisor 0 and use fixed rates of 10 and 20.
  system->setEmissionRate(preset.rateDivisor != 0
                              ? float(system->getTotalParticles()) / preset.rateDivisor
                              : preset.fixedRate);

  // Without a cache or a fire texture, the system keeps the texture its init gave it.
  TextureCache* cache = Director::getInstance()->getTextureCache();
  if (Texture2D* texture = cache ? cache->getFireTexture() : nullptr) system->setTexture(texture);

  // Set last, so the preset's choice follows setTexture.
  if (!additiveFirst) system->setBlendAdditive(preset.additive);
  return true;
}

template <class Effect>
Effect* createEffect(int numberOfParticles) {
  auto* effect = new Effect();
  // Calls the effect's own override, which runs the base init and then its preset.
  if (effect->initWithTotalParticles(numberOfParticles)) {
    effect->autorelease();
    return effect;
  }
  // A failed object was never autoreleased, so it is deleted here and null is returned.
  delete effect;
  return nullptr;
}

// A colour of all zeros, used where a preset wants no colour variance.
constexpr Color4F kNone(0, 0, 0, 0);
// End colour of six presets.
constexpr Color4F kBlackOpaque(0, 0, 0, 1);

}  // namespace

// Defines both factories for one effect; create takes that effect's DEFAULT_TOTAL_PARTICLES.
#define KITE_PARTICLE_EFFECT_CREATORS(Effect)                                        \
  Effect* Effect::create() { return createEffect<Effect>(DEFAULT_TOTAL_PARTICLES); } \
  Effect* Effect::createWithTotalParticles(int numberOfParticles) {                  \
    return createEffect<Effect>(numberOfParticles);                                  \
  }

KITE_PARTICLE_EFFECT_CREATORS(ParticleFire)
KITE_PARTICLE_EFFECT_CREATORS(ParticleFireworks)
KITE_PARTICLE_EFFECT_CREATORS(ParticleSun)
KITE_PARTICLE_EFFECT_CREATORS(ParticleGalaxy)
KITE_PARTICLE_EFFECT_CREATORS(ParticleFlower)
KITE_PARTICLE_EFFECT_CREATORS(ParticleMeteor)
KITE_PARTICLE_EFFECT_CREATORS(ParticleSpiral)
KITE_PARTICLE_EFFECT_CREATORS(ParticleExplosion)
KITE_PARTICLE_EFFECT_CREATORS(ParticleSmoke)
KITE_PARTICLE_EFFECT_CREATORS(ParticleSnow)
KITE_PARTICLE_EFFECT_CREATORS(ParticleRain)

#undef KITE_PARTICLE_EFFECT_CREATORS

bool ParticleFire::initWithTotalParticles(int numberOfParticles) {
  // The base init must succeed first, since applyPreset reads getTotalParticles for the emission
  // rate.
  if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles)) return false;
  // Fire sits at half the window width, 60 up, spreads ±40 by ±20, leaves tangential acceleration
  // unset and blends additively.
  static const Preset preset{-1,
                             Point(0, 0),
                             {60, 20},
                             {0, 0},
                             {},
                             {90, 10},
                             {0.5f, 0, 0, 60},
                             Placement{0, 40, 0, 20},
                             {3, 0.25f},
                             {54, 10},
                             Color4F(0.76f, 0.25f, 0.12f, 1),
                             kNone,
                             kBlackOpaque,
                             kNone,
                             3,
                             0,
                             true};
  return applyPreset(this, preset, false);
}

bool ParticleFireworks::initWithTotalParticles(int numberOfParticles) {
  if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles)) return false;
  // Pulled down by gravity (0, -90) from the window centre; with no posVar the position variance
  // stays as init set it, and blending is normal.
  static const Preset preset{-1,
                             Point(0, -90),
                             {180, 50},
                             {0, 0},
                             {},
                             {90, 20},
                             {0.5f, 0, 0.5f, 0},
                             {},
                             {3.5f, 1},
                             {8, 2},
                             Color4F(0.5f, 0.5f, 0.5f, 1),
                             Color4F(0.5f, 0.5f, 0.5f, 0.1f),
                             Color4F(0.1f, 0.1f, 0.1f, 0.2f),
                             Color4F(0.1f, 0.1f, 0.1f, 0.2f),
                             3.5f,
                             0,
                             false};
  return applyPreset(this, preset, false);
}

bool ParticleSun::initWithTotalParticles(int numberOfParticles) {
  if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles)) return false;
  // Centred with zero spread; angle 90 ± 360 sends particles in every direction.
  static const Preset preset{-1,
                             Point(0, 0),
                             {20, 5},
                             {0, 0},
                             {},
                             {90, 360},
                             {0.5f, 0, 0.5f, 0},
                             Placement{0, 0, 0, 0},
                             {1, 0.5f},
                             {30, 10},
                             Color4F(0.76f, 0.25f, 0.12f, 1),
                             kNone,
                             kBlackOpaque,
                             kNone,
                             1,
                             0,
                             true};
  // The only preset with additiveFirst, so additive blending is set before anything else.
  return applyPreset(this, preset, true);
}

bool ParticleGalaxy::initWithTotalParticles(int numberOfParticles) {
  if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles)) return false;
  // Pairs radial acceleration -80 with tangential 80, with a blue start colour.
  static const Preset preset{-1,
                             Point(0, 0),
                             {60, 10},
                             {-80, 0},
                             Varied{80, 0},
                             {90, 360},
                             {0.5f, 0, 0.5f, 0},
                             Placement{0, 0, 0, 0},
                             {4, 1},
                             {37, 10},
                             Color4F(0.12f, 0.25f, 0.76f, 1),
                             kNone,
                             kBlackOpaque,
                             kNone,
                             4,
                             0,
                             true};
  return applyPreset(this, preset, false);
}

bool ParticleFlower::initWithTotalParticles(int numberOfParticles) {
  if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles)) return false;
  // Start colour 0.5 ± 0.5 per channel lets each particle start anywhere from 0 to 1.
  static const Preset preset{-1,
                             Point(0, 0),
                             {80, 10},
                             {-60, 0},
                             Varied{15, 0},
                             {90, 360},
                             {0.5f, 0, 0.5f, 0},
                             Placement{0, 0, 0, 0},
                             {4, 1},
                             {30, 10},
                             Color4F(0.5f, 0.5f, 0.5f, 1),
                             Color4F(0.5f, 0.5f, 0.5f, 0.5f),
                             kBlackOpaque,
                             kNone,
                             4,
                             0,
                             true};
  return applyPreset(this, preset, false);
}

bool ParticleMeteor::initWithTotalParticles(int numberOfParticles) {
  if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles)) return false;
  // Gravity (-200, 200) pulls particles toward negative x and positive y.
  static const Preset preset{-1,
                             Point(-200, 200),
                             {15, 5},
                             {0, 0},
                             Varied{0, 0},
                             {90, 360},
                             {0.5f, 0, 0.5f, 0},
                             Placement{0, 0, 0, 0},
                             {2, 1},
                             {60, 10},
                             Color4F(0.2f, 0.4f, 0.7f, 1),
                             Color4F(0, 0, 0.2f, 0.1f),
                             kBlackOpaque,
                             kNone,
                             2,
                             0,
                             true};
  return applyPreset(this, preset, false);
}

bool ParticleSpiral::initWithTotalParticles(int numberOfParticles) {
  if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles)) return false;
  // Every variance is zero except the colours, so all particles share speed, angle, life and size;
  // tangential 45 works against radial -380.
  static const Preset preset{-1,
                             Point(0, 0),
                             {150, 0},
                             {-380, 0},
                             Varied{45, 0},
                             {90, 0},
                             {0.5f, 0, 0.5f, 0},
                             Placement{0, 0, 0, 0},
                             {12, 0},
                             {20, 0},
                             Color4F(0.5f, 0.5f, 0.5f, 1),
                             Color4F(0.5f, 0.5f, 0.5f, 0),
                             Color4F(0.5f, 0.5f, 0.5f, 1),
                             Color4F(0.5f, 0.5f, 0.5f, 0),
                             12,
                             0,
                             false};
  return applyPreset(this, preset, false);
}

bool ParticleExplosion::initWithTotalParticles(int numberOfParticles) {
  if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles)) return false;
  // Duration 0.1 with divisor 0.1 emits the whole capacity within that time: 700 particles at 7000
  // per second for 0.1 s.
  static const Preset preset{0.1f,
                             Point(0, 0),
                             {70, 40},
                             {0, 0},
                             Varied{0, 0},
                             {90, 360},
                             {0.5f, 0, 0.5f, 0},
                             Placement{0, 0, 0, 0},
                             {5, 2},
                             {15, 10},
                             Color4F(0.7f, 0.1f, 0.2f, 1),
                             Color4F(0.5f, 0.5f, 0.5f, 0),
                             Color4F(0.5f, 0.5f, 0.5f, 0),
                             Color4F(0.5f, 0.5f, 0.5f, 0),
                             0.1f,
                             0,
                             false};
  return applyPreset(this, preset, false);
}

bool ParticleSmoke::initWithTotalParticles(int numberOfParticles) {
  if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles)) return false;
  // Emitted at the bottom edge (y = 0), half-way across, and spread ±20 in x only.
  static const Preset preset{-1,
                             Point(0, 0),
                             {25, 10},
                             {0, 0},
                             {},
                             {90, 5},
                             {0.5f, 0, 0, 0},
                             Placement{0, 20, 0, 0},
                             {4, 1},
                             {60, 10},
                             Color4F(0.8f, 0.8f, 0.8f, 1),
                             Color4F(0.02f, 0.02f, 0.02f, 0),
                             kBlackOpaque,
                             kNone,
                             4,
                             0,
                             false};
  return applyPreset(this, preset, false);
}

bool ParticleSnow::initWithTotalParticles(int numberOfParticles) {
  if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles)) return false;
  // In a 480 × 320 window it starts at (240, 330), 10 above the top edge, spread ±240 across the
  // width, at a fixed 10 per second.
  static const Preset preset{-1,
                             Point(0, -1),
                             {5, 1},
                             {0, 1},
                             Varied{0, 1},
                             {-90, 5},
                             {0.5f, 0, 1, 10},
                             Placement{0.5f, 0, 0, 0},
                             {45, 15},
                             {10, 5},
                             Color4F(1, 1, 1, 1),
                             kNone,
                             Color4F(1, 1, 1, 0),
                             kNone,
                             0,
                             10,
                             false};
  return applyPreset(this, preset, false);
}

bool ParticleRain::initWithTotalParticles(int numberOfParticles) {
  if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles)) return false;
  // Starts on the top edge (y = 320 in a 480 × 320 window), spread across the width, at a fixed 20
  // per second under gravity (10, -10).
  static const Preset preset{-1,
                             Point(10, -10),
                             {130, 30},
                             {0, 1},
                             Varied{0, 1},
                             {-90, 5},
                             {0.5f, 0, 1, 0},
                             Placement{0.5f, 0, 0, 0},
                             {4.5f, 0},
                             {4, 2},
                             Color4F(0.7f, 0.8f, 1, 1),
                             kNone,
                             Color4F(0.7f, 0.8f, 1, 0.5f),
                             kNone,
                             0,
                             20,
                             false};
  return applyPreset(this, preset, false);
}

}  // namespace kite
