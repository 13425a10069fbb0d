#pragma once

#include <string>

#include "kite/2d/Node.h"
#include "kite/2d/TextureProtocol.h"
#include "kite/base/Value.h"
#include "kite/math/BlendFunc.h"
#include "kite/math/Color.h"
#include "kite/math/Geometry.h"

namespace kite {

class ParticleBatchNode;
class Texture2D;

// One particle's state. Records are plain data, zero-filled when allocated; both the
// gravity-mode and the radius-mode part are present in every record.
struct Particle {
  Point pos;
  Point startPos;

  Color4F color;
  Color4F deltaColor;

  float size;
  float deltaSize;

  float rotation;
  float deltaRotation;

  float timeToLive;

  // The quad of the batch atlas owned by this record slot (batch rendering only).
  unsigned int atlasIndex;

  // Gravity mode.
  struct {
    Point dir;
    float radialAccel;
    float tangentialAccel;
  } modeA;

  // Radius mode.
  struct {
    float angle;
    float degreesPerSecond;
    float radius;
    float deltaRadius;
  } modeB;
};

// A point emitter: creates particles at a steady rate, ages and moves them in gravity mode
// (speed, gravity, radial and tangential acceleration) or radius mode (particles circle the
// emitter while their radius changes), interpolates colour, size and spin over their life,
// and hands each live particle to `updateQuadWithParticle` once per update. This class draws
// nothing; ParticleSystemQuad renders the particles. Configured in code or from a particle
// property list. Random terms come from the C library's `rand()`, which the system never
// seeds: seed it with `std::srand` for repeatable runs. Retains its texture; the batch node
// is not retained. `create` functions return autoreleased nodes. Main thread only.
class ParticleSystem : public Node, public TextureProtocol {
 public:
  enum class Mode { GRAVITY = 0, RADIUS = 1 };

  // Where particles live once emitted: FREE in world space (they stay behind when the node
  // moves), RELATIVE to the node's parent, GROUPED with the node.
  enum class PositionType { FREE = 0, RELATIVE = 1, GROUPED = 2 };

  // Duration of an emitter that never stops; also the end size or radius that keeps the
  // start value.
  static constexpr int DURATION_INFINITY = -1;
  static constexpr int START_SIZE_EQUAL_TO_END_SIZE = -1;
  static constexpr int START_RADIUS_EQUAL_TO_END_RADIUS = -1;

  // Largest capacity accepted; larger counts are cut to it with a log line.
  static constexpr int MAX_TOTAL_PARTICLES = 262144;

  // A plain (non-drawing) system from a particle property list; null when it cannot be read.
  static ParticleSystem* create(const std::string& plistFile);
  static ParticleSystem* createWithTotalParticles(int numberOfParticles);

  ~ParticleSystem() override;

  // 150 particles.
  bool init() override;
  virtual bool initWithTotalParticles(int numberOfParticles);
  // Reads the property list (resolved by the file layer) and configures the system from it.
  // Fails, naming the file, when the list is missing, empty or malformed.
  bool initWithFile(const std::string& plistFile);
  // `dirname` ends in "/" or is empty: the folder prefix for the texture file. Keys that are
  // missing are added to the dictionary as null values (they read as 0 or "").
  bool initWithDictionary(ValueMap& dictionary, const std::string& dirname = "");

  // False when full; otherwise gives the next free record its birth values.
  bool addParticle();
  void initParticle(Particle* particle);
  bool isFull() const;

  // Stops emitting; the live particles finish their lives.
  void stopSystem();
  // Emits again from the start; the live particles die at the next update.
  void resetSystem();

  void onEnter() override;
  void onExit() override;
  void update(float dt) override;
  // An update with a time step of 0.
  virtual void updateWithNoTime();

  // Rendering hooks: once per live particle during an update with its position in node
  // space (batch space when batched), and once after the update.
  virtual void updateQuadWithParticle(Particle* particle, const Point& newPosition);
  virtual void postStep();

  virtual bool isAutoRemoveOnFinish() const { return _isAutoRemoveOnFinish; }
  virtual void setAutoRemoveOnFinish(bool value) { _isAutoRemoveOnFinish = value; }

  // --- Gravity mode ---
  virtual const Point& getGravity() const { return _modeA.gravity; }
  virtual void setGravity(const Point& gravity) { _modeA.gravity = gravity; }
  virtual float getSpeed() const { return _modeA.speed; }
  virtual void setSpeed(float speed) { _modeA.speed = speed; }
  virtual float getSpeedVar() const { return _modeA.speedVar; }
  virtual void setSpeedVar(float speedVar) { _modeA.speedVar = speedVar; }
  virtual float getTangentialAccel() const { return _modeA.tangentialAccel; }
  virtual void setTangentialAccel(float t) { _modeA.tangentialAccel = t; }
  virtual float getTangentialAccelVar() const { return _modeA.tangentialAccelVar; }
  virtual void setTangentialAccelVar(float t) { _modeA.tangentialAccelVar = t; }
  virtual float getRadialAccel() const { return _modeA.radialAccel; }
  virtual void setRadialAccel(float t) { _modeA.radialAccel = t; }
  virtual float getRadialAccelVar() const { return _modeA.radialAccelVar; }
  virtual void setRadialAccelVar(float t) { _modeA.radialAccelVar = t; }
  virtual bool getRotationIsDir() const { return _modeA.rotationIsDir; }
  virtual void setRotationIsDir(bool t) { _modeA.rotationIsDir = t; }

  // --- Radius mode ---
  virtual float getStartRadius() const { return _modeB.startRadius; }
  virtual void setStartRadius(float r) { _modeB.startRadius = r; }
  virtual float getStartRadiusVar() const { return _modeB.startRadiusVar; }
  virtual void setStartRadiusVar(float r) { _modeB.startRadiusVar = r; }
  virtual float getEndRadius() const { return _modeB.endRadius; }
  virtual void setEndRadius(float r) { _modeB.endRadius = r; }
  virtual float getEndRadiusVar() const { return _modeB.endRadiusVar; }
  virtual void setEndRadiusVar(float r) { _modeB.endRadiusVar = r; }
  virtual float getRotatePerSecond() const { return _modeB.rotatePerSecond; }
  virtual void setRotatePerSecond(float d) { _modeB.rotatePerSecond = d; }
  virtual float getRotatePerSecondVar() const { return _modeB.rotatePerSecondVar; }
  virtual void setRotatePerSecondVar(float d) { _modeB.rotatePerSecondVar = d; }

  virtual bool isActive() const { return _isActive; }
  // Source is GL_SRC_ALPHA and destination GL_ONE.
  virtual bool isBlendAdditive() const;
  virtual void setBlendAdditive(bool value);

  virtual ParticleBatchNode* getBatchNode() const { return _batchNode; }
  // Not retained. Gives record i atlas index i when a batch is set.
  virtual void setBatchNode(ParticleBatchNode* batchNode);
  int getAtlasIndex() const { return _atlasIndex; }
  void setAtlasIndex(int index) { _atlasIndex = index; }

  int getParticleCount() const { return _particleCount; }
  float getDuration() const { return _duration; }
  void setDuration(float duration) { _duration = duration; }
  const Point& getSourcePosition() const { return _sourcePosition; }
  void setSourcePosition(const Point& pos) { _sourcePosition = pos; }
  const Point& getPosVar() const { return _posVar; }
  void setPosVar(const Point& pos) { _posVar = pos; }
  float getLife() const { return _life; }
  void setLife(float life) { _life = life; }
  float getLifeVar() const { return _lifeVar; }
  void setLifeVar(float lifeVar) { _lifeVar = lifeVar; }
  float getAngle() const { return _angle; }
  void setAngle(float angle) { _angle = angle; }
  float getAngleVar() const { return _angleVar; }
  void setAngleVar(float angleVar) { _angleVar = angleVar; }
  Mode getEmitterMode() const { return _emitterMode; }
  void setEmitterMode(Mode mode) { _emitterMode = mode; }
  float getStartSize() const { return _startSize; }
  void setStartSize(float startSize) { _startSize = startSize; }
  float getStartSizeVar() const { return _startSizeVar; }
  void setStartSizeVar(float sizeVar) { _startSizeVar = sizeVar; }
  float getEndSize() const { return _endSize; }
  void setEndSize(float endSize) { _endSize = endSize; }
  float getEndSizeVar() const { return _endSizeVar; }
  void setEndSizeVar(float sizeVar) { _endSizeVar = sizeVar; }
  const Color4F& getStartColor() const { return _startColor; }
  void setStartColor(const Color4F& color) { _startColor = color; }
  const Color4F& getStartColorVar() const { return _startColorVar; }
  void setStartColorVar(const Color4F& color) { _startColorVar = color; }
  const Color4F& getEndColor() const { return _endColor; }
  void setEndColor(const Color4F& color) { _endColor = color; }
  const Color4F& getEndColorVar() const { return _endColorVar; }
  void setEndColorVar(const Color4F& color) { _endColorVar = color; }
  float getStartSpin() const { return _startSpin; }
  void setStartSpin(float spin) { _startSpin = spin; }
  float getStartSpinVar() const { return _startSpinVar; }
  void setStartSpinVar(float pinVar) { _startSpinVar = pinVar; }
  float getEndSpin() const { return _endSpin; }
  void setEndSpin(float endSpin) { _endSpin = endSpin; }
  float getEndSpinVar() const { return _endSpinVar; }
  void setEndSpinVar(float endSpinVar) { _endSpinVar = endSpinVar; }
  float getEmissionRate() const { return _emissionRate; }
  void setEmissionRate(float rate) { _emissionRate = rate; }
  PositionType getPositionType() const { return _positionType; }
  void setPositionType(PositionType type) { _positionType = type; }

  virtual int getTotalParticles() const { return _totalParticles; }
  // Here only the capacity; ParticleSystemQuad also grows its arrays.
  virtual void setTotalParticles(int totalParticles);

  Texture2D* getTexture() const override { return _texture; }
  // Retains the texture and applies the blend rule of `updateBlendFunc`.
  void setTexture(Texture2D* texture) override;
  // Stores the function and applies the blend rule when either factor changed.
  void setBlendFunc(const BlendFunc& blendFunc) override;
  const BlendFunc& getBlendFunc() const override { return _blendFunc; }

  void setOpacityModifyRGB(bool value) override { _opacityModifyRGB = value; }
  bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }

  // "configName" of newer property lists; empty otherwise.
  const std::string& getConfigName() const { return _configName; }
  // Full path of the property list read by `initWithFile`.
  const std::string& getPlistFile() const { return _plistFile; }
  // The particle records (allocated: the capacity of the last allocation).
  const Particle* getParticles() const { return _particles; }
  // After an update: the number of live particles, that is the quads to draw.
  int getParticleIndex() const { return _particleIndex; }

 protected:
  ParticleSystem();

  // With a texture: opacity-modifies-RGB off, and the default premultiplied blending kept
  // (then opacity modifies RGB) for a premultiplied texture or changed to non-premultiplied
  // blending for any other.
  virtual void updateBlendFunc();
  // Logs and answers false when a batched system would change its capacity (its run of
  // batch quads is fixed while it is batched).
  bool capacityFixedByBatch(int count, const char* caller) const;
  // Reads "maxParticles" into `count`; false, with a log line naming `source`, when negative.
  static bool readCapacity(const Value& value, const std::string& source, int* count);
  // The texture of steps after the capacity and parameters: a file, else embedded data.
  bool loadTexture(ValueMap& dictionary, const std::string& dirname);

  bool _isAutoRemoveOnFinish = false;
  std::string _plistFile;
  float _elapsed = 0;

  struct {
    Point gravity;
    float speed = 0;
    float speedVar = 0;
    float tangentialAccel = 0;
    float tangentialAccelVar = 0;
    float radialAccel = 0;
    float radialAccelVar = 0;
    bool rotationIsDir = false;
  } _modeA;

  struct {
    float startRadius = 0;
    float startRadiusVar = 0;
    float endRadius = 0;
    float endRadiusVar = 0;
    float rotatePerSecond = 0;
    float rotatePerSecondVar = 0;
  } _modeB;

  // calloc'ed, `_allocatedParticles` records.
  Particle* _particles = nullptr;
  std::string _configName;
  float _emitCounter = 0;
  int _particleIndex = 0;
  ParticleBatchNode* _batchNode = nullptr;
  int _atlasIndex = 0;
  int _allocatedParticles = 0;
  bool _isActive = true;
  int _particleCount = 0;
  float _duration = 0;
  Point _sourcePosition;
  Point _posVar;
  float _life = 0;
  float _lifeVar = 0;
  float _angle = 0;
  float _angleVar = 0;
  Mode _emitterMode = Mode::GRAVITY;
  float _startSize = 0;
  float _startSizeVar = 0;
  float _endSize = 0;
  float _endSizeVar = 0;
  Color4F _startColor;
  Color4F _startColorVar;
  Color4F _endColor;
  Color4F _endColorVar;
  float _startSpin = 0;
  float _startSpinVar = 0;
  float _endSpin = 0;
  float _endSpinVar = 0;
  float _emissionRate = 0;
  int _totalParticles = 0;
  Texture2D* _texture = nullptr;
  BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
  bool _opacityModifyRGB = false;
  int _yCoordFlipped = 0;
  PositionType _positionType = PositionType::FREE;
};

}  // namespace kite
