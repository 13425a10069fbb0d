/*
 * Implements the particle emitter: capacity allocation, configuration from a property list, the
 * birth of each particle with randomised values, and the per-frame step. When a list is read, its
 * parameters come first, then the texture, taken from a file or else from embedded base64 and
 * deflate image data. Live particles stay packed in the first `_particleCount` records.
 * `addParticle` appends to them, and `update` moves the last record into a dead particle's slot,
 * so the batch atlas indices remain a permutation of the slots. `update` runs only while the node
 * is scheduled, which `onEnter` starts and `onExit` stops. On each call it emits through a time
 * accumulator, stops the emitter after its duration, moves every particle, and calls the drawing
 * hooks that subclasses override.
 */
#include "kite/2d/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "kite/2d/particles/ParticleBatchNode.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/ZipUtils.h"
#include "kite/base/base64.h"
#include "kite/math/Angles.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/Image.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"

namespace kite {

namespace {

// A draw in [-1, 1] from the C library generator.
inline float randomMinus1To1() { return 2.0f * float(std::rand()) * 0x1p-31f - 1.0f; }

// Spreads `value` by up to `variance` either way: `varied(10, 2)` lands in [8, 12].
inline float varied(float value, float variance) { return value + variance * randomMinus1To1(); }

// Colour channels are kept in [0, 1] at birth, however large the variance.
inline float clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

// A blend factor written as a float: negative and NaN give 0, huge values saturate.
GLenum toBlendFactor(float value) {
  // Written this way because every comparison with NaN is false, so NaN fails this test together
  // with the negatives.
  if (!(value >= 0.0f)) return 0;
  // Converting a float beyond the range of an unsigned integer is undefined, so the result
  // saturates before the cast.
  if (value >= float(std::numeric_limits<GLenum>::max())) {
    return std::numeric_limits<GLenum>::max();
  }
  return static_cast<GLenum>(value);
}

}  // namespace

ParticleSystem::ParticleSystem() = default;

// The records came from calloc, and the texture reference is the one taken in `setTexture`.
ParticleSystem::~ParticleSystem() {
  std::free(_particles);
  if (_texture) _texture->release();
}

// A system that fails to initialise has not been autoreleased yet, so it is deleted directly.
ParticleSystem* ParticleSystem::create(const std::string& plistFile) {
  auto* system = new ParticleSystem();
  if (system->initWithFile(plistFile)) {
    system->autorelease();
    return system;
  }
  delete system;
  return nullptr;
}

ParticleSystem* ParticleSystem::createWithTotalParticles(int numberOfParticles) {
  auto* system = new ParticleSystem();
  if (system->initWithTotalParticles(numberOfParticles)) {
    system->autorelease();
    return system;
  }
  delete system;
  return nullptr;
}

bool ParticleSystem::init() { return initWithTotalParticles(150); }

// Returns false when the system is not batched or the count is unchanged. A batched system holding
// 100 records and asked for 100 goes on, while one asked for 200 logs and is refused.
bool ParticleSystem::capacityFixedByBatch(int count, const char* caller) const {
  if (!_batchNode || count == _totalParticles) return false;
  log("%s: a batched particle system keeps its capacity of %d (asked for %d)", caller,
      _totalParticles, count);
  return true;
}

// Runs in a fixed order: reject negative counts, cut large ones (300000 becomes 262144), check the
// batch rule, then free and reallocate. The old records are freed before the new ones are
// allocated, so a failed allocation leaves capacity 0 and no records. Only the flags at the end
// are reset, and parameters such as life or speed are kept.
bool ParticleSystem::initWithTotalParticles(int numberOfParticles) {
  if (numberOfParticles < 0) {
    log("ParticleSystem: refusing a capacity of %d particles", numberOfParticles);
    return false;
  }
  if (numberOfParticles > MAX_TOTAL_PARTICLES) {
    log("ParticleSystem: capacity %d cut to %d particles", numberOfParticles, MAX_TOTAL_PARTICLES);
    numberOfParticles = MAX_TOTAL_PARTICLES;
  }
  if (capacityFixedByBatch(numberOfParticles, "ParticleSystem::initWithTotalParticles")) {
    return false;
  }

  std::free(_particles);
  _particles = nullptr;
  _allocatedParticles = 0;
  _totalParticles = numberOfParticles;
  _particleCount = 0;
  _particleIndex = 0;
  // A capacity of 0 leaves `_particles` null, and `addParticle` then always refuses.
  if (numberOfParticles > 0) {
    _particles = static_cast<Particle*>(std::calloc(size_t(numberOfParticles), sizeof(Particle)));
    if (!_particles) {
      log("ParticleSystem: no memory for %d particles", numberOfParticles);
      _totalParticles = 0;
      return false;
    }
  }
  _allocatedParticles = numberOfParticles;

  // Slot i starts out owning atlas quad i, which the removal swap in `update` relies on.
  if (_batchNode) {
    for (int i = 0; i < _totalParticles; ++i) _particles[i].atlasIndex = unsigned(i);
  }

  _isActive = true;
  _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
  _positionType = PositionType::FREE;
  _emitterMode = Mode::GRAVITY;
  _isAutoRemoveOnFinish = false;
  return true;
}

bool ParticleSystem::initWithFile(const std::string& plistFile) {
  FileUtils* files = FileUtils::getInstance();
  _plistFile = files->fullPathForFilename(plistFile);
  ValueMap dictionary = files->getValueMapFromFile(_plistFile);
  if (dictionary.empty()) {
    log("ParticleSystem: no particle property list in \"%s\" (missing, empty or malformed)",
        loggedText(_plistFile).c_str());
    return false;
  }

  // The folder comes from the name as passed, not from the resolved path: "fx/fire.plist" gives
  // "fx/" and "fire.plist" gives "".
  std::string dirname;
  if (const size_t slash = plistFile.rfind('/'); slash != std::string::npos) {
    dirname = plistFile.substr(0, slash + 1);
  }
  if (!initWithDictionary(dictionary, dirname)) {
    log("ParticleSystem: cannot configure a system from \"%s\"", loggedText(_plistFile).c_str());
    return false;
  }
  return true;
}

bool ParticleSystem::readCapacity(const Value& value, const std::string& source, int* count) {
  const int maxParticles = value.asInt();
  if (maxParticles < 0) {
    log("ParticleSystem: \"maxParticles\" is %d in %s", maxParticles, loggedText(source).c_str());
    return false;
  }
  *count = maxParticles;
  return true;
}

// The capacity is set first because `initWithTotalParticles` resets the blend function, emitter
// mode and position type, and the reads below then overwrite them. `operator[]` inserts missing
// keys, which then read as 0 or "".
bool ParticleSystem::initWithDictionary(ValueMap& dictionary, const std::string& dirname) {
  const std::string& source =
      _plistFile.empty() ? std::string("a particle dictionary") : _plistFile;
  int capacity = 0;
  if (!readCapacity(dictionary["maxParticles"], source, &capacity)) return false;
  if (!initWithTotalParticles(capacity)) return false;

  _configName = dictionary["configName"].asString();
  const bool configNamed = !_configName.empty();

  _angle = dictionary["angle"].asFloat();
  _angleVar = dictionary["angleVariance"].asFloat();
  _duration = dictionary["duration"].asFloat();

  // Lists with a "configName" go through `toBlendFactor`, so a negative or fractional source
  // factor is handled; the destination factor is always read as an integer.
  _blendFunc.src = configNamed ? toBlendFactor(dictionary["blendFuncSource"].asFloat())
                               : GLenum(dictionary["blendFuncSource"].asInt());
  _blendFunc.dst = GLenum(dictionary["blendFuncDestination"].asInt());

  _startColor.r = dictionary["startColorRed"].asFloat();
  _startColor.g = dictionary["startColorGreen"].asFloat();
  _startColor.b = dictionary["startColorBlue"].asFloat();
  _startColor.a = dictionary["startColorAlpha"].asFloat();
  _startColorVar.r = dictionary["startColorVarianceRed"].asFloat();
  _startColorVar.g = dictionary["startColorVarianceGreen"].asFloat();
  _startColorVar.b = dictionary["startColorVarianceBlue"].asFloat();
  _startColorVar.a = dictionary["startColorVarianceAlpha"].asFloat();
  _endColor.r = dictionary["finishColorRed"].asFloat();
  _endColor.g = dictionary["finishColorGreen"].asFloat();
  _endColor.b = dictionary["finishColorBlue"].asFloat();
  _endColor.a = dictionary["finishColorAlpha"].asFloat();
  _endColorVar.r = dictionary["finishColorVarianceRed"].asFloat();
  _endColorVar.g = dictionary["finishColorVarianceGreen"].asFloat();
  _endColorVar.b = dictionary["finishColorVarianceBlue"].asFloat();
  _endColorVar.a = dictionary["finishColorVarianceAlpha"].asFloat();

  _startSize = dictionary["startParticleSize"].asFloat();
  _startSizeVar = dictionary["startParticleSizeVariance"].asFloat();
  _endSize = dictionary["finishParticleSize"].asFloat();
  _endSizeVar = dictionary["finishParticleSizeVariance"].asFloat();

  const float x = dictionary["sourcePositionx"].asFloat();
  const float y = dictionary["sourcePositiony"].asFloat();
  // The list's source position moves the node itself; `_sourcePosition` stays as it was.
  setPosition(Point(x, y));
  _posVar.x = dictionary["sourcePositionVariancex"].asFloat();
  _posVar.y = dictionary["sourcePositionVariancey"].asFloat();

  _startSpin = dictionary["rotationStart"].asFloat();
  _startSpinVar = dictionary["rotationStartVariance"].asFloat();
  _endSpin = dictionary["rotationEnd"].asFloat();
  _endSpinVar = dictionary["rotationEndVariance"].asFloat();

  // Values 0 and 1 select a mode. Any other value fails after the records were already
  // reallocated, which leaves the system partly configured.
  const int emitterType = dictionary["emitterType"].asInt();
  if (emitterType == int(Mode::GRAVITY)) {
    _emitterMode = Mode::GRAVITY;
    _modeA.gravity.x = dictionary["gravityx"].asFloat();
    _modeA.gravity.y = dictionary["gravityy"].asFloat();
    _modeA.speed = dictionary["speed"].asFloat();
    _modeA.speedVar = dictionary["speedVariance"].asFloat();
    _modeA.radialAccel = dictionary["radialAcceleration"].asFloat();
    _modeA.radialAccelVar = dictionary["radialAccelVariance"].asFloat();
    _modeA.tangentialAccel = dictionary["tangentialAcceleration"].asFloat();
    _modeA.tangentialAccelVar = dictionary["tangentialAccelVariance"].asFloat();
    // A missing key reads false here, though a null value reads true through asBool.
    const Value& rotationIsDir = dictionary["rotationIsDir"];
    _modeA.rotationIsDir = !rotationIsDir.isNull() && rotationIsDir.asBool();
  } else if (emitterType == int(Mode::RADIUS)) {
    _emitterMode = Mode::RADIUS;
    // With "configName", the radii and the rotation rate go through `asInt`, so any fraction is
    // lost before the conversion to float.
    _modeB.startRadius =
        configNamed ? float(dictionary["maxRadius"].asInt()) : dictionary["maxRadius"].asFloat();
    _modeB.startRadiusVar = dictionary["maxRadiusVariance"].asFloat();
    _modeB.endRadius =
        configNamed ? float(dictionary["minRadius"].asInt()) : dictionary["minRadius"].asFloat();
    // `find` is used so that a missing key yields 0 without adding a null entry.
    const auto minRadiusVariance = dictionary.find("minRadiusVariance");
    _modeB.endRadiusVar =
        minRadiusVariance != dictionary.end() ? minRadiusVariance->second.asFloat() : 0.0f;
    _modeB.rotatePerSecond = configNamed ? float(dictionary["rotatePerSecond"].asInt())
                                         : dictionary["rotatePerSecond"].asFloat();
    _modeB.rotatePerSecondVar = dictionary["rotatePerSecondVariance"].asFloat();
  } else {
    log("ParticleSystem: unknown \"emitterType\" %d in %s", emitterType,
        loggedText(source).c_str());
    return false;
  }

  _life = dictionary["particleLifespan"].asFloat();
  _lifeVar = dictionary["particleLifespanVariance"].asFloat();
  // An empty system has nothing to emit (and 0 / 0 would not be a rate).
  _emissionRate = _totalParticles > 0 ? float(_totalParticles) / _life : 0.0f;

  // A batched system returns here, before the texture and "yCoordFlipped" steps, and its
  // `_opacityModifyRGB` is left as it was.
  if (_batchNode) return true;

  _opacityModifyRGB = false;
  if (!loadTexture(dictionary, dirname)) return false;

  // `update` treats 1 as flipping radius-mode y and any value other than -1 as reversing
  // gravity-mode motion for named lists.
  if (configNamed) _yCoordFlipped = dictionary["yCoordFlipped"].asInt();
  return true;
}

// Resolution of the texture name, with dirname "fx/": "fire.png" becomes "fx/fire.png",
// "art/fire.png" becomes "fx/fire.png", and "fx/fire.png" is kept. An empty dirname leaves the
// name unchanged.
bool ParticleSystem::loadTexture(ValueMap& dictionary, const std::string& dirname) {
  const std::string& source =
      _plistFile.empty() ? std::string("a particle dictionary") : _plistFile;
  std::string textureName = dictionary["textureFileName"].asString();
  if (const size_t slash = textureName.rfind('/'); slash != std::string::npos) {
    const std::string textureDir = textureName.substr(0, slash + 1);
    if (!dirname.empty() && textureDir != dirname) {
      textureName = dirname + textureName.substr(slash + 1);
    }
  } else if (!dirname.empty() && !textureName.empty()) {
    textureName = dirname + textureName;
  }

  TextureCache* cache = Director::getInstance()->getTextureCache();
  FileUtils* files = FileUtils::getInstance();
  // A missing file would give the cache's "NO IMG" placeholder: such a file falls through to
  // the embedded image instead.
  if (!textureName.empty() && cache && files->isFileExist(textureName)) {
    // Popup notification is switched off only for this load and restored afterwards, whatever the
    // result.
    const bool popup = files->isPopupNotify();
    files->setPopupNotify(false);
    Texture2D* texture = cache->addImage(textureName);
    files->setPopupNotify(popup);
    if (texture) {
      setTexture(texture);
      return true;
    }
  }

  const std::string data = dictionary["textureImageData"].asString();
  // Having no file and no embedded data is not an error: the system keeps whatever texture it
  // already had.
  if (data.empty()) return true;
  // Another system may already have decoded this image under the same name, so the cached texture
  // is reused and nothing is decoded.
  if (cache && !textureName.empty()) {
    if (Texture2D* cached = cache->getTextureForKey(textureName)) {
      setTexture(cached);
      return true;
    }
  }

  // The embedded image passes through three stages, base64, then deflate, then image decoding, and
  // each buffer is freed as soon as the next stage has consumed it.
  unsigned char* decoded = nullptr;
  const int decodedLength = base64Decode(reinterpret_cast<const unsigned char*>(data.data()),
                                         unsigned(data.size()), &decoded);
  if (decodedLength <= 0 || !decoded) {
    log("ParticleSystem: \"textureImageData\" of %s is not base64", loggedText(source).c_str());
    std::free(decoded);
    return false;
  }
  unsigned char* inflated = nullptr;
  const ssize_t inflatedLength = ZipUtils::inflateMemory(decoded, decodedLength, &inflated);
  std::free(decoded);
  if (inflatedLength <= 0 || !inflated) {
    log("ParticleSystem: \"textureImageData\" of %s does not inflate", loggedText(source).c_str());
    std::free(inflated);
    return false;
  }
  auto* image = new Image();
  const bool decodedImage = image->initWithImageData(inflated, inflatedLength);
  std::free(inflated);
  if (!decodedImage) {
    log("ParticleSystem: \"textureImageData\" of %s is not an image", loggedText(source).c_str());
    image->release();
    return false;
  }
  Texture2D* texture = nullptr;
  // Caching under the name lets later systems hit the lookup above instead of decoding again.
  if (!textureName.empty() && cache) {
    texture = cache->addImage(image, textureName);
  } else {
    // No name to cache it under: the system keeps the only reference.
    texture = new Texture2D();
    if (texture->initWithImage(image)) {
      texture->autorelease();
    } else {
      texture->release();
      texture = nullptr;
    }
  }
  image->release();
  if (!texture) {
    log("ParticleSystem: no texture from the \"textureImageData\" of %s",
        loggedText(source).c_str());
    return false;
  }
  setTexture(texture);
  return true;
}

bool ParticleSystem::isFull() const { return _particleCount >= _totalParticles; }

// The new particle goes in at `_particleCount`, which keeps the live records in [0, count).
bool ParticleSystem::addParticle() {
  // Records beyond the allocation cannot be used even when the capacity says so.
  if (isFull() || _particleCount >= _allocatedParticles) return false;
  initParticle(&_particles[_particleCount]);
  ++_particleCount;
  return true;
}

// Each delta is the whole change divided by the lifetime. With life 2, start alpha 1 and end alpha
// 0, `deltaColor.a` is -0.5 per second. A negative lifetime is clamped to 0, so the particle dies
// at the next update.
void ParticleSystem::initParticle(Particle* particle) {
  const float timeToLive = std::max(0.0f, varied(_life, _lifeVar));
  particle->timeToLive = timeToLive;
  // Deltas are per second of life; a particle born dead changes nothing.
  const float perSecond = timeToLive > 0 ? 1.0f / timeToLive : 0.0f;

  particle->pos.x = varied(_sourcePosition.x, _posVar.x);
  particle->pos.y = varied(_sourcePosition.y, _posVar.y);

  Color4F start;
  start.r = clamp01(varied(_startColor.r, _startColorVar.r));
  start.g = clamp01(varied(_startColor.g, _startColorVar.g));
  start.b = clamp01(varied(_startColor.b, _startColorVar.b));
  start.a = clamp01(varied(_startColor.a, _startColorVar.a));
  Color4F end;
  end.r = clamp01(varied(_endColor.r, _endColorVar.r));
  end.g = clamp01(varied(_endColor.g, _endColorVar.g));
  end.b = clamp01(varied(_endColor.b, _endColorVar.b));
  end.a = clamp01(varied(_endColor.a, _endColorVar.a));
  particle->color = start;
  particle->deltaColor.r = (end.r - start.r) * perSecond;
  particle->deltaColor.g = (end.g - start.g) * perSecond;
  particle->deltaColor.b = (end.b - start.b) * perSecond;
  particle->deltaColor.a = (end.a - start.a) * perSecond;

  const float startSize = std::max(0.0f, varied(_startSize, _startSizeVar));
  particle->size = startSize;
  // The sentinel is compared exactly: only an end size of exactly -1 keeps the size constant.
  if (_endSize == START_SIZE_EQUAL_TO_END_SIZE) {
    particle->deltaSize = 0;
  } else {
    const float endSize = std::max(0.0f, varied(_endSize, _endSizeVar));
    particle->deltaSize = (endSize - startSize) * perSecond;
  }

  const float startSpin = varied(_startSpin, _startSpinVar);
  const float endSpin = varied(_endSpin, _endSpinVar);
  particle->rotation = startSpin;
  particle->deltaRotation = (endSpin - startSpin) * perSecond;

  // A GROUPED particle leaves `startPos` as the slot last held it; `update` does not read it for
  // that type.
  if (_positionType == PositionType::FREE) {
    particle->startPos = convertToWorldSpace(Point());
  } else if (_positionType == PositionType::RELATIVE) {
    particle->startPos = _position;
  }

  // The angle is converted from degrees to radians once. Gravity mode uses it as the launch
  // heading, and radius mode as the starting angle.
  const float angle = varied(_angle, _angleVar) * kDegreesToRadians;

  if (_emitterMode == Mode::GRAVITY) {
    const Point direction(std::cos(angle), std::sin(angle));
    const float speed = varied(_modeA.speed, _modeA.speedVar);
    particle->modeA.dir = direction * speed;
    particle->modeA.radialAccel = varied(_modeA.radialAccel, _modeA.radialAccelVar);
    particle->modeA.tangentialAccel = varied(_modeA.tangentialAccel, _modeA.tangentialAccelVar);
    // The heading replaces the spun start rotation, while `deltaRotation` still applies. A
    // velocity of (0, 5) has atan2 equal to 90°, giving a rotation of -90.
    if (_modeA.rotationIsDir) {
      particle->rotation =
          -std::atan2(particle->modeA.dir.y, particle->modeA.dir.x) * kRadiansToDegrees;
    }
  } else {
    const float startRadius = varied(_modeB.startRadius, _modeB.startRadiusVar);
    const float endRadius = varied(_modeB.endRadius, _modeB.endRadiusVar);
    particle->modeB.radius = startRadius;
    // The sentinel test reads the configured end radius, not the varied one.
    particle->modeB.deltaRadius = _modeB.endRadius == START_RADIUS_EQUAL_TO_END_RADIUS
                                      ? 0.0f
                                      : (endRadius - startRadius) * perSecond;
    particle->modeB.angle = angle;
    // Stored in radians per second despite the field's name, since `update` adds it straight to
    // the angle in radians.
    particle->modeB.degreesPerSecond =
        varied(_modeB.rotatePerSecond, _modeB.rotatePerSecondVar) * kDegreesToRadians;
  }
}

void ParticleSystem::stopSystem() {
  _isActive = false;
  // Setting `_elapsed` to the duration leaves the duration test already met and clears any pending
  // emission time.
  _elapsed = _duration;
  _emitCounter = 0;
}

void ParticleSystem::resetSystem() {
  _isActive = true;
  _elapsed = 0;
  // Setting each lifetime to 0 lets the next update remove the particles through the usual swap
  // path; `_particleIndex` ends equal to the count until then.
  for (_particleIndex = 0; _particleIndex < _particleCount; ++_particleIndex) {
    _particles[_particleIndex].timeToLive = 0;
  }
}

void ParticleSystem::onEnter() {
  Node::onEnter();
  // The system is stepped only while it is in the running scene, since `onExit` removes the
  // schedule.
  scheduleUpdateWithPriority(1);
}

void ParticleSystem::onExit() {
  unscheduleUpdate();
  Node::onExit();
}

// `rate` is seconds per particle. At 125 per second it is 0.008, so a step of 1/60 s (about
// 0.0167) emits two particles and carries about 0.0007 s into the next step. The test is strict,
// so an exact multiple waits for the next step.
void ParticleSystem::update(float dt) {
  if (_isActive && _emissionRate != 0) {
    const float rate = 1.0f / _emissionRate;
    if (_particleCount < _totalParticles) {
      _emitCounter += dt;
      while (_particleCount < _totalParticles && _emitCounter > rate) {
        if (!addParticle()) break;
        _emitCounter -= rate;
      }
    }
    _elapsed += dt;
    // The emitter stops only once elapsed time exceeds the duration; DURATION_INFINITY (-1) is
    // excluded from the test.
    if (_duration != DURATION_INFINITY && _duration < _elapsed) stopSystem();
  }

  _particleIndex = 0;
  Point current;
  if (_positionType == PositionType::FREE) {
    current = convertToWorldSpace(Point());
  } else if (_positionType == PositionType::RELATIVE) {
    current = _position;
  }

  // Newer lists move gravity-mode particles against their direction unless told otherwise.
  const float moveSign = (!_configName.empty() && _yCoordFlipped != -1) ? -1.0f : 1.0f;

  while (_particleIndex < _particleCount) {
    Particle* p = &_particles[_particleIndex];
    p->timeToLive -= dt;

    if (p->timeToLive > 0) {
      if (_emitterMode == Mode::GRAVITY) {
        Point radial;
        // The radial direction comes from the particle's offset from the emitter; at the origin it
        // stays zero, so a zero vector is never normalised.
        if (p->pos.x != 0 || p->pos.y != 0) radial = p->pos.normalize();
        Point tangential(-radial.y, radial.x);
        radial = radial * p->modeA.radialAccel;
        tangential = tangential * p->modeA.tangentialAccel;
        const Point acceleration = radial + tangential + _modeA.gravity;
        p->modeA.dir += acceleration * dt;
        // The position uses the velocity already updated in this step.
        p->pos += p->modeA.dir * (dt * moveSign);
      } else {
        p->modeB.angle += p->modeB.degreesPerSecond * dt;
        p->modeB.radius += p->modeB.deltaRadius * dt;
        // Radius-mode particles are placed from their angle and radius on each step rather than
        // integrated, and lie opposite the angle's direction.
        p->pos.x = -std::cos(p->modeB.angle) * p->modeB.radius;
        p->pos.y = -std::sin(p->modeB.angle) * p->modeB.radius;
        if (_yCoordFlipped == 1) p->pos.y = -p->pos.y;
      }

      p->color.r += p->deltaColor.r * dt;
      p->color.g += p->deltaColor.g * dt;
      p->color.b += p->deltaColor.b * dt;
      p->color.a += p->deltaColor.a * dt;
      p->size = std::max(0.0f, p->size + p->deltaSize * dt);
      p->rotation += p->deltaRotation * dt;

      Point newPosition = p->pos;
      if (_positionType != PositionType::GROUPED) {
        // This offsets the particle by how far the emitter has moved since birth, so it stays
        // where it was emitted. A particle born at (100, 0) with the emitter now at (150, 0) is
        // shifted by (-50, 0).
        newPosition = p->pos - (current - p->startPos);
      }
      // Batched quads live in the batch node's space, so the node position is added.
      if (_batchNode) newPosition += _position;

      updateQuadWithParticle(p, newPosition);
      ++_particleIndex;
      continue;
    }

    // The last record is copied into the dead slot, and the index does not advance, so the moved
    // particle is stepped in this same update. The dead particle's atlas index goes to the vacated
    // last slot, and its quad is disabled.
    const unsigned int atlasIndex = p->atlasIndex;
    const int last = _particleCount - 1;
    if (_particleIndex != last) _particles[_particleIndex] = _particles[last];
    if (_batchNode) {
      _batchNode->disableParticle(_atlasIndex + int(atlasIndex));
      _particles[last].atlasIndex = atlasIndex;
    }
    --_particleCount;
    // When auto-removal is on, the last particle's death ends the update at once.
    if (_particleCount == 0 && _isAutoRemoveOnFinish) {
      unscheduleUpdate();
      // May destroy this system: nothing may touch it afterwards.
      if (_parent) _parent->removeChild(this, true);
      return;
    }
  }

  // Batched systems and invisible ones skip the post-update hook.
  if (_visible && !_batchNode) postStep();
}

void ParticleSystem::updateWithNoTime() { update(0.0f); }

// The base class draws nothing; subclasses fill a quad here.
void ParticleSystem::updateQuadWithParticle(Particle*, const Point&) {}

void ParticleSystem::postStep() {}

void ParticleSystem::setBatchNode(ParticleBatchNode* batchNode) {
  if (_batchNode == batchNode) return;
  _batchNode = batchNode;
  if (batchNode) {
    // The minimum guards against a capacity raised by `setTotalParticles` beyond the records
    // actually allocated.
    const int count = std::min(_totalParticles, _allocatedParticles);
    for (int i = 0; i < count; ++i) _particles[i].atlasIndex = unsigned(i);
  }
}

// Only the count changes, and nothing is allocated; `addParticle` still refuses slots beyond
// `_allocatedParticles`. A negative count becomes 0.
void ParticleSystem::setTotalParticles(int totalParticles) {
  if (capacityFixedByBatch(totalParticles, "ParticleSystem::setTotalParticles")) return;
  _totalParticles = std::max(0, totalParticles);
}

void ParticleSystem::setTexture(Texture2D* texture) {
  if (_texture == texture) return;
  // The new texture is retained before the old one is released.
  if (texture) texture->retain();
  if (_texture) _texture->release();
  _texture = texture;
  updateBlendFunc();
}

void ParticleSystem::setBlendFunc(const BlendFunc& blendFunc) {
  if (_blendFunc.src != blendFunc.src || _blendFunc.dst != blendFunc.dst) {
    _blendFunc = blendFunc;
    updateBlendFunc();
  }
}

// For example, the default premultiplied function with a non-premultiplied texture becomes
// ALPHA_NON_PREMULTIPLIED. Any other function, such as additive, is left alone, with
// `_opacityModifyRGB` false.
void ParticleSystem::updateBlendFunc() {
  if (!_texture) return;
  _opacityModifyRGB = false;
  if (_blendFunc == BlendFunc::ALPHA_PREMULTIPLIED) {
    if (_texture->hasPremultipliedAlpha()) {
      _opacityModifyRGB = true;
    } else {
      _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    }
  }
}

bool ParticleSystem::isBlendAdditive() const {
  return _blendFunc.src == GL_SRC_ALPHA && _blendFunc.dst == GL_ONE;
}

// The function is assigned directly, without the `updateBlendFunc` rule. When additive is turned
// off, the choice follows the texture, and with no texture it is premultiplied.
void ParticleSystem::setBlendAdditive(bool additive) {
  if (additive) {
    _blendFunc = BlendFunc::ADDITIVE;
  } else if (_texture && !_texture->hasPremultipliedAlpha()) {
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
  } else {
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
  }
}

}  // namespace kite
