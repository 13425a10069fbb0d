/*
 * Declares ready-made quad particle effects, one class per preset, each with a default capacity.
 * The `create` functions and `init` use that default, and `createWithTotalParticles` takes any
 * other capacity. Every path ends in the class's own `initWithTotalParticles` override, which sets
 * the preset's parameters. ParticleSystem's constructor is protected, but these classes have
 * public default constructors, so they can also be built directly and then initialised.
 */
#pragma once

#include "kite/2d/particles/ParticleSystemQuad.h"

namespace kite {

// Ready-made effects: quad particle systems in gravity mode with preset parameters and the
// texture cache's built-in soft round dot ("/__firePngData"). The emission rate follows the
// capacity (capacity / life; the explosion empties its capacity within its 0.1-second
// duration; snow and rain emit 10 and 20 particles per second whatever the capacity). The
// node is placed from the director's window size at creation. `create` functions return
// autoreleased nodes, or null when initialisation fails. Main thread only.

class ParticleFire : public ParticleSystemQuad {
 public:
  // The capacity used by `create` and `init`. With snow's fixed 10 particles per second, 700
  // records take 70 seconds to fill.
  static constexpr int DEFAULT_TOTAL_PARTICLES = 250;

  // Equal to `createWithTotalParticles(DEFAULT_TOTAL_PARTICLES)` in effect, since `init` forwards
  // the default.
  static ParticleFire* create();
  static ParticleFire* createWithTotalParticles(int numberOfParticles);

  ParticleFire() = default;
  ~ParticleFire() override = default;

  // Routes the default through the same virtual path as an explicit capacity, so both ways of
  // creating an effect get the same parameters.
  bool init() override { return initWithTotalParticles(DEFAULT_TOTAL_PARTICLES); }
  // This is virtual, so a call from ParticleSystem's `init` or `initWithDictionary` on one of
  // these objects also lands here, and the preset's parameters come with it.
  bool initWithTotalParticles(int numberOfParticles) override;
};

class ParticleFireworks : public ParticleSystemQuad {
 public:
  static constexpr int DEFAULT_TOTAL_PARTICLES = 1500;

  static ParticleFireworks* create();
  static ParticleFireworks* createWithTotalParticles(int numberOfParticles);

  ParticleFireworks() = default;
  ~ParticleFireworks() override = default;

  bool init() override { return initWithTotalParticles(DEFAULT_TOTAL_PARTICLES); }
  bool initWithTotalParticles(int numberOfParticles) override;
};

class ParticleSun : public ParticleSystemQuad {
 public:
  static constexpr int DEFAULT_TOTAL_PARTICLES = 350;

  static ParticleSun* create();
  static ParticleSun* createWithTotalParticles(int numberOfParticles);

  ParticleSun() = default;
  ~ParticleSun() override = default;

  bool init() override { return initWithTotalParticles(DEFAULT_TOTAL_PARTICLES); }
  bool initWithTotalParticles(int numberOfParticles) override;
};

class ParticleGalaxy : public ParticleSystemQuad {
 public:
  static constexpr int DEFAULT_TOTAL_PARTICLES = 200;

  static ParticleGalaxy* create();
  static ParticleGalaxy* createWithTotalParticles(int numberOfParticles);

  ParticleGalaxy() = default;
  ~ParticleGalaxy() override = default;

  bool init() override { return initWithTotalParticles(DEFAULT_TOTAL_PARTICLES); }
  bool initWithTotalParticles(int numberOfParticles) override;
};

class ParticleFlower : public ParticleSystemQuad {
 public:
  static constexpr int DEFAULT_TOTAL_PARTICLES = 250;

  static ParticleFlower* create();
  static ParticleFlower* createWithTotalParticles(int numberOfParticles);

  ParticleFlower() = default;
  ~ParticleFlower() override = default;

  bool init() override { return initWithTotalParticles(DEFAULT_TOTAL_PARTICLES); }
  bool initWithTotalParticles(int numberOfParticles) override;
};

class ParticleMeteor : public ParticleSystemQuad {
 public:
  static constexpr int DEFAULT_TOTAL_PARTICLES = 150;

  static ParticleMeteor* create();
  static ParticleMeteor* createWithTotalParticles(int numberOfParticles);

  ParticleMeteor() = default;
  ~ParticleMeteor() override = default;

  bool init() override { return initWithTotalParticles(DEFAULT_TOTAL_PARTICLES); }
  bool initWithTotalParticles(int numberOfParticles) override;
};

class ParticleSpiral : public ParticleSystemQuad {
 public:
  static constexpr int DEFAULT_TOTAL_PARTICLES = 500;

  static ParticleSpiral* create();
  static ParticleSpiral* createWithTotalParticles(int numberOfParticles);

  ParticleSpiral() = default;
  ~ParticleSpiral() override = default;

  bool init() override { return initWithTotalParticles(DEFAULT_TOTAL_PARTICLES); }
  bool initWithTotalParticles(int numberOfParticles) override;
};

class ParticleExplosion : public ParticleSystemQuad {
 public:
  // A 0.1-second duration that empties 700 records implies an emission rate of at least 7000
  // particles per second.
  static constexpr int DEFAULT_TOTAL_PARTICLES = 700;

  static ParticleExplosion* create();
  static ParticleExplosion* createWithTotalParticles(int numberOfParticles);

  ParticleExplosion() = default;
  ~ParticleExplosion() override = default;

  bool init() override { return initWithTotalParticles(DEFAULT_TOTAL_PARTICLES); }
  bool initWithTotalParticles(int numberOfParticles) override;
};

class ParticleSmoke : public ParticleSystemQuad {
 public:
  static constexpr int DEFAULT_TOTAL_PARTICLES = 200;

  static ParticleSmoke* create();
  static ParticleSmoke* createWithTotalParticles(int numberOfParticles);

  ParticleSmoke() = default;
  ~ParticleSmoke() override = default;

  bool init() override { return initWithTotalParticles(DEFAULT_TOTAL_PARTICLES); }
  bool initWithTotalParticles(int numberOfParticles) override;
};

class ParticleSnow : public ParticleSystemQuad {
 public:
  // This capacity holds seventy seconds of emission at the fixed snow rate.
  static constexpr int DEFAULT_TOTAL_PARTICLES = 700;

  static ParticleSnow* create();
  static ParticleSnow* createWithTotalParticles(int numberOfParticles);

  ParticleSnow() = default;
  ~ParticleSnow() override = default;

  bool init() override { return initWithTotalParticles(DEFAULT_TOTAL_PARTICLES); }
  bool initWithTotalParticles(int numberOfParticles) override;
};

class ParticleRain : public ParticleSystemQuad {
 public:
  // At rain's fixed 20 particles per second, 1000 records fill after 50 seconds.
  static constexpr int DEFAULT_TOTAL_PARTICLES = 1000;

  static ParticleRain* create();
  static ParticleRain* createWithTotalParticles(int numberOfParticles);

  ParticleRain() = default;
  ~ParticleRain() override = default;

  bool init() override { return initWithTotalParticles(DEFAULT_TOTAL_PARTICLES); }
  bool initWithTotalParticles(int numberOfParticles) override;
};

}  // namespace kite
