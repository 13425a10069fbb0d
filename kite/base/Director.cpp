/*
 * Runs the frame loop and owns the engine services that `init` creates; `setOpenGLView` then
 * prepares the GL state and the statistics labels. Each `mainLoop` tick either tears everything
 * down after `end` or calls `drawScene`. That call takes the time step, updates the scheduler,
 * switches in `_nextScene`, visits the scene and the notification node, renders, sends the
 * after-update, after-visit and after-draw events, and swaps buffers. The scene-stack calls only
 * record the next scene; the switch happens inside the next drawn frame.
 */
#include "kite/base/Director.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>

#include "kite/2d/AnimationCache.h"
#include "kite/2d/Node.h"
#include "kite/2d/Scene.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/2d/actions/ActionManager.h"
#include "kite/2d/labels/FontAtlasCache.h"
#include "kite/2d/labels/FontFNT.h"
#include "kite/2d/labels/FontFreeType.h"
#include "kite/2d/labels/LabelAtlas.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Clock.h"
#include "kite/base/Configuration.h"
#include "kite/base/Console.h"
#include "kite/base/EventCustom.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/Log.h"
#include "kite/base/Scheduler.h"
#include "kite/base/StringUtils.h"
#include "kite/base/Touch.h"
#include "kite/base/UserDefault.h"
#include "kite/math/GLMatrix.h"
#include "kite/math/Mat4.h"
#include "kite/platform/Application.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"

namespace kite {

namespace {

// The statistics labels' cells in the texture cache's character sheet.
constexpr int kStatsItemWidth = 12;
constexpr int kStatsItemHeight = 32;
// Characters map to cells starting at this one, so '.' is cell 0, '/' is cell 1 and '0' is cell 2.
constexpr int kStatsFirstCharacter = '.';

// The director's own events are dispatched every frame; one that a listener stopped would
// stay stopped, so it is replaced by a fresh one first.
void dispatchReusedEvent(EventDispatcher* dispatcher, EventCustom*& event) {
  // The fresh event keeps the name and user data. The caller's pointer is reassigned through the
  // reference, so the director's field now holds, and owns, the new event.
  if (event->isStopped()) {
    auto* fresh = new EventCustom(event->getEventName());
    fresh->setUserData(event->getUserData());
    event->release();
    event = fresh;
  }
  dispatcher->dispatchEvent(event);
}

}  // namespace

const char* Director::EVENT_PROJECTION_CHANGED = "director_projection_changed";
const char* Director::EVENT_AFTER_UPDATE = "director_after_update";
const char* Director::EVENT_AFTER_VISIT = "director_after_visit";
const char* Director::EVENT_AFTER_DRAW = "director_after_draw";

// `s_instance` is set before `init` runs. Anything triggered during `init` that calls
// `getInstance` therefore finds this director instead of creating a second one.
Director* Director::createInstance() {
  ++s_instancesMade;
  s_instance = new DisplayLinkDirector();
  s_instance->init();
  return s_instance;
}

Director::Director() = default;

bool Director::init() {
  setDefaultValues();

  _runningScene = nullptr;
  _nextScene = nullptr;
  _notificationNode = nullptr;
  _scenesStack.reserve(15);
  _accumDt = 0;
  _frameRate = 0;
  _totalFrames = 0;
  _frames = 0;
  _lastUpdate = TimeValue();
  _paused = false;
  _purgeDirectorInNextLoop = false;
  _winSizeInPoints = Size::ZERO;
  _openGLView = nullptr;
  _contentScaleFactor = 1.0f;

  _scheduler = new Scheduler();
  _actionManager = new ActionManager();
  // This ties actions to the scheduler's per-frame updates, which is why the scheduler's paused
  // path in `drawScene` also freezes actions.
  _scheduler->scheduleUpdate(_actionManager, INT_MIN, false);

  _eventDispatcher = new EventDispatcher();
  // Each event carries the director as its user data and is reused on every frame through
  // `dispatchReusedEvent`.
  _eventAfterDraw = new EventCustom(EVENT_AFTER_DRAW);
  _eventAfterDraw->setUserData(this);
  _eventAfterVisit = new EventCustom(EVENT_AFTER_VISIT);
  _eventAfterVisit->setUserData(this);
  _eventAfterUpdate = new EventCustom(EVENT_AFTER_UPDATE);
  _eventAfterUpdate->setUserData(this);
  _eventProjectionChanged = new EventCustom(EVENT_PROJECTION_CHANGED);
  _eventProjectionChanged->setUserData(this);

  _textureCache = new TextureCache();
  _renderer = new Renderer();
  _console = new Console();
  Console::setLogTarget(_console);

  // Touch positions are converted with the matrices that are current when the conversion runs. The
  // destructor removes this converter when the registered director goes away.
  Touch::setLocationConverter(
      [](const Point& point) { return Director::getInstance()->convertToGL(point); });

  // The pool that `mainLoop` clears.
  PoolManager::getInstance();
  return true;
}

Director::~Director() {
  // The console thread reaches the director's scheduler: it stops before anything goes.
  delete _console;
  _console = nullptr;
  for (LabelAtlas** label : {&_FPSLabel, &_SPFLabel, &_drawsLabel}) {
    if (*label) (*label)->release();
    *label = nullptr;
  }
  if (_runningScene) _runningScene->release();
  if (_notificationNode) _notificationNode->release();
  // These are released whether they are the objects `init` made or ones installed through the
  // setters, which retain what they are given.
  _scheduler->release();
  _actionManager->release();

  _eventAfterUpdate->release();
  _eventAfterDraw->release();
  _eventAfterVisit->release();
  _eventProjectionChanged->release();

  delete _renderer;
  // Normally released by the purge already.
  if (_textureCache) {
    _textureCache->waitForQuit();
    _textureCache->release();
    _textureCache = nullptr;
  }
  _eventDispatcher->release();

  PoolManager::destroyInstance();

  // Only the registered instance clears the global pointer and the touch converter. Destroying any
  // other director leaves the current one reachable.
  if (s_instance == this) {
    s_instance = nullptr;
    Touch::setLocationConverter(nullptr);
  }

  // `purgeDirector` swaps the stack out before it releases the scenes, so after a purge this loop
  // finds nothing to release.
  for (Scene* scene : _scenesStack) scene->release();
}

void Director::setDefaultValues() {
  Configuration* conf = Configuration::getInstance();

  const double fps = conf->getValue("kite.fps", Value(60)).asDouble();
  // A missing or non-positive `kite.fps` falls back to 60 frames a second. A value of 30 gives an
  // interval of 1/30 ≈ 0.0333 s.
  if (fps > 0) {
    _oldAnimationInterval = _animationInterval = 1.0 / fps;
  } else {
    _oldAnimationInterval = _animationInterval = 1.0 / 60;
  }

  _displayStats = conf->getValue("kite.display_fps", Value(false)).asBool();

  // An unknown string leaves `_projection` as it is, which is DEFAULT (3D) on a new director.
  const std::string projection = conf->getValue("kite.gl.projection", Value("3d")).asString();
  if (projection == "3d") {
    _projection = Projection::_3D;
  } else if (projection == "2d") {
    _projection = Projection::_2D;
  } else if (projection == "custom") {
    _projection = Projection::CUSTOM;
  }
  const std::string pixelFormat =
      conf->getValue("kite.texture.pixel_format_for_png", Value("rgba8888")).asString();
  // An unknown format string leaves the texture default untouched.
  if (pixelFormat == "rgba8888") {
    Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA8888);
  } else if (pixelFormat == "rgba4444") {
    Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA4444);
  } else if (pixelFormat == "rgba5551") {
    Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGB5A1);
  }

  Texture2D::PVRImagesHavePremultipliedAlpha(
      conf->getValue("kite.texture.pvrv2_has_alpha_premultiplied", Value(false)).asBool());
}

// The process clock is monotonic: a change of the wall clock makes no frame with a negative
// or huge time step.
Director::TimeValue Director::readClock() {
  const int64_t micros =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
          .count();
  // Splits the microsecond count into whole seconds and a remainder: 2,500,000 µs gives {2,
  // 500000}.
  return TimeValue{micros / 1000000, micros % 1000000};
}

void Director::setOpenGLView(GLView* openGLView) {
  // Setting the same view again returns early. Otherwise the new view is retained before the old
  // one is released.
  if (_openGLView == openGLView) return;

  Configuration::getInstance()->gatherGPUInfo();

  if (openGLView) openGLView->retain();
  if (_openGLView) _openGLView->release();
  _openGLView = openGLView;

  if (_openGLView) _winSizeInPoints = _openGLView->getDesignResolutionSize();

  // With a new view this rebuilds the statistics labels. With a null view it only discards the old
  // ones and returns.
  createStatsLabel();

  if (_openGLView) {
    setGLDefaultValues();
    _renderer->initGLView();
  }

  // Event dispatch is turned back on here after `purgeDirector` has disabled it.
  _eventDispatcher->setEnabled(true);
}

void Director::setGLDefaultValues() {
  setAlphaBlending(true);
  setDepthTest(false);
  setProjection(_projection);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

void Director::setAlphaBlending(bool on) {
  if (on) {
    // This is premultiplied-alpha blending: the source is taken as it is, and the destination is
    // weighted by one minus the source alpha.
    GL::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    // The source replaces the destination, so blending has no visible effect.
    GL::blendFunc(GL_ONE, GL_ZERO);
  }
}

void Director::setDepthTest(bool on) {
  if (on) {
    // Depth is cleared to the far value 1, and LEQUAL lets a later draw at the same depth
    // overwrite an earlier one.
    glClearDepthf(1.0f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
}

void Director::setViewport() {
  if (_openGLView) {
    _openGLView->setViewPortInPoints(0, 0, _winSizeInPoints.width, _winSizeInPoints.height);
  }
}

void Director::setProjection(Projection projection) {
  const Size size = _winSizeInPoints;
  setViewport();

  switch (projection) {
    case Projection::_2D: {
      kmGLMatrixMode(KM_GL_PROJECTION);
      kmGLLoadIdentity();
      kmMat4 orthoMatrix;
      // Builds an orthographic box the size of the window in points, with y pointing up from the
      // bottom and z running from -1024 to 1024.
      kmMat4OrthographicProjection(&orthoMatrix, 0, size.width, 0, size.height, -1024, 1024);
      kmGLMultMatrix(&orthoMatrix);
      kmGLMatrixMode(KM_GL_MODELVIEW);
      kmGLLoadIdentity();
      break;
    }
    case Projection::_3D: {
      // The eye sits above the window centre at `getZEye`, with a 60° vertical field of view. For
      // a 480-point height the eye is at 480 / 1.1566 ≈ 415, and the far plane at 415 + 240 = 655
      // reaches half a window beyond z = 0.
      const float zeye = getZEye();
      kmGLMatrixMode(KM_GL_PROJECTION);
      kmGLLoadIdentity();
      kmMat4 perspective;
      kmMat4PerspectiveProjection(&perspective, 60, size.width / size.height, 10,
                                  zeye + size.height / 2);
      kmGLMultMatrix(&perspective);
      kmVec3 eye{size.width / 2, size.height / 2, zeye};
      kmVec3 center{size.width / 2, size.height / 2, 0.0f};
      kmVec3 up{0.0f, 1.0f, 0.0f};
      kmMat4 lookAt;
      kmMat4LookAt(&lookAt, &eye, &center, &up);
      kmGLMultMatrix(&lookAt);
      kmGLMatrixMode(KM_GL_MODELVIEW);
      kmGLLoadIdentity();
      break;
    }
    case Projection::CUSTOM:
      // Listeners of the projection-changed event set the matrices.
      break;
  }

  _projection = projection;
  // Marks the projection matrix as changed for the GL state cache, then notifies listeners. For
  // CUSTOM, those listeners are what sets the matrices.
  GL::setProjectionMatrixDirty();
  dispatchReusedEvent(_eventDispatcher, _eventProjectionChanged);
}

void Director::setContentScaleFactor(float scaleFactor) {
  // The comparison is exact, and any change rebuilds the labels, since their scale is the inverse
  // of this factor.
  if (scaleFactor != _contentScaleFactor) {
    _contentScaleFactor = scaleFactor;
    createStatsLabel();
  }
}

void Director::createStatsLabel() {
  // Discards any old labels, the cached character-sheet texture and the file layer's cached
  // entries before new labels are built.
  if (_FPSLabel || _SPFLabel || _drawsLabel) {
    for (LabelAtlas** label : {&_FPSLabel, &_SPFLabel, &_drawsLabel}) {
      if (*label) (*label)->release();
      *label = nullptr;
    }
    if (_textureCache) _textureCache->removeTextureForKey(TextureCache::FPS_IMAGES_KEY);
    if (FileUtils* files = FileUtils::getInstance()) files->purgeCachedEntries();
  }
  // The character sheet is a texture: there is none to make without a GL view.
  if (!_openGLView || !_textureCache) return;

  const Texture2D::PixelFormat savedFormat = Texture2D::getDefaultAlphaPixelFormat();
  // The sheet is requested with RGBA4444 as the default alpha format. The caller's default is
  // restored once the labels are built.
  Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA4444);
  Texture2D* texture = _textureCache->getFPSImagesTexture();
  // The labels ignore the content scale factor and are scaled by its inverse instead, so at a
  // factor of 2 they are drawn at scale 0.5.
  const float scale = 1.0f / _contentScaleFactor;
  const auto makeLabel = [&](const char* text) -> LabelAtlas* {
    auto* label = new LabelAtlas();
    // A label that fails to initialize is freed and its pointer left null. `showStats` then draws
    // none of the three labels.
    if (!label->initWithString(text, texture, kStatsItemWidth, kStatsItemHeight,
                               kStatsFirstCharacter)) {
      delete label;
      return nullptr;
    }
    label->setIgnoreContentScaleFactor(true);
    label->setScale(scale);
    return label;
  };
  // New labels show zeros: the counts are written again at the next frame.
  _shownBatches = 0;
  _shownVertices = 0;
  _FPSLabel = makeLabel("00.0");
  _SPFLabel = makeLabel("000");
  _drawsLabel = makeLabel("00000");
  Texture2D::setDefaultAlphaPixelFormat(savedFormat);

  // Stacks the labels upward from the visible origin. At a factor of 1 the lines are 22 points
  // apart: FPS at +0, SPF at +22 and draws at +44. At a factor of 2 the truncated spacing is 11.
  const int lineHeight = static_cast<int>(22.0f / _contentScaleFactor);
  const Point origin = getVisibleOrigin();
  if (_drawsLabel) _drawsLabel->setPosition(origin + Point(0, float(2 * lineHeight)));
  if (_SPFLabel) _SPFLabel->setPosition(origin + Point(0, float(lineHeight)));
  if (_FPSLabel) _FPSLabel->setPosition(origin);
}

void Director::showStats() {
  // Counting happens before the label check, so frames still accumulate while a label is missing.
  _frames++;
  _accumDt += _deltaTime;
  if (!_displayStats || !_FPSLabel || !_SPFLabel || !_drawsLabel) return;

  // The rate is recomputed only after more than 0.1 s has accumulated. For example, 7 frames over
  // 0.116 s give 60.3, shown next to the last seconds-per-frame figure as "60.3 / 0.016".
  if (_accumDt > 0.1f) {
    _frameRate = static_cast<float>(_frames) / _accumDt;
    _frames = 0;
    _accumDt = 0;
    _FPSLabel->setString(StringUtils::format("%.1f / %.3f", _frameRate, _secondsPerFrame));
  }
  const size_t batches = _renderer->getDrawnBatches();
  const size_t vertices = _renderer->getDrawnVertices();
  // Each label's text is rebuilt only when its count differs from the value last shown.
  if (batches != _shownBatches) {
    _SPFLabel->setString(StringUtils::format("GL calls:%6lu", static_cast<unsigned long>(batches)));
    _shownBatches = batches;
  }
  if (vertices != _shownVertices) {
    _drawsLabel->setString(
        StringUtils::format("GL verts:%6lu", static_cast<unsigned long>(vertices)));
    _shownVertices = vertices;
  }

  // The labels are visited with an identity parent transform after the scene and the notification
  // node. They are therefore queued last for `render`.
  kmMat4 identity;
  kmMat4Identity(&identity);
  _drawsLabel->visit(_renderer, identity, false);
  _SPFLabel->visit(_renderer, identity, false);
  _FPSLabel->visit(_renderer, identity, false);
}

void Director::calculateMPF() {
  // Measures from this frame's start, which `calculateDeltaTime` stores in `_lastUpdate`, to just
  // after the swap. The negative microsecond part is absorbed by the seconds: going from 1.9 s to
  // 2.1 s gives 1 + (100000 − 900000) / 1e6 = 0.2.
  const TimeValue now = readClock();
  _secondsPerFrame = static_cast<float>(now.seconds - _lastUpdate.seconds) +
                     static_cast<float>(now.microseconds - _lastUpdate.microseconds) / 1000000.0f;
}

void Director::calculateDeltaTime() {
  const TimeValue now = readClock();
  // After `startAnimation` or `resume`, the first frame gets 0, and `drawScene` skips that frame.
  if (_nextDeltaTimeZero) {
    _deltaTime = 0;
    _nextDeltaTimeZero = false;
  } else if (s_fixedTimeStep) {
    _deltaTime = static_cast<float>(_animationInterval);
  } else {
    _deltaTime = static_cast<float>(now.seconds - _lastUpdate.seconds) +
                 static_cast<float>(now.microseconds - _lastUpdate.microseconds) / 1000000.0f;
    // A clock reading that goes backwards gives a step of 0 rather than a negative one.
    _deltaTime = std::max(0.0f, _deltaTime);
  }
  // `_lastUpdate` advances on every path, the zero and fixed cases included, so the next measured
  // step starts from this frame.
  _lastUpdate = now;
}

void Director::drawScene() {
  calculateDeltaTime();
  // Also skips the first tick after startAnimation and resume.
  if (_deltaTime < FLT_EPSILON) return;

  if (_openGLView) _openGLView->pollInputEvents();

  if (!_paused) {
    // While paused only `updatePaused` runs, so timers and actions stand still and the
    // after-update event is not sent.
    _scheduler->update(_deltaTime);
    dispatchReusedEvent(_eventDispatcher, _eventAfterUpdate);
  } else {
    _scheduler->updatePaused();
  }

  if (_openGLView) _openGLView->beginFrame();
  // Depth and stencil share one packed buffer: clearing only the depth would keep every
  // stencil byte, a read-modify-write of each pixel for a software rasteriser, where
  // clearing both is one fill. The stencil is undefined after a present anyway, and each
  // clipping node clears its own bit before it draws.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

  // The scene switch comes after the updates but before the visit, so the incoming scene is drawn
  // in this same frame.
  if (_nextScene) setNextScene();

  // The push here and the pop after `render` undo the frame's matrix changes before the next frame
  // begins.
  kmGLPushMatrix();

  kmMat4 identity;
  kmMat4Identity(&identity);

  if (_runningScene) {
    _runningScene->visit(_renderer, identity, false);
    dispatchReusedEvent(_eventDispatcher, _eventAfterVisit);
  }
  if (_notificationNode) _notificationNode->visit(_renderer, identity, false);

  if (_displayStats) showStats();

  _renderer->render();
  dispatchReusedEvent(_eventDispatcher, _eventAfterDraw);

  kmGLPopMatrix();

  _totalFrames++;

  if (_openGLView) _openGLView->swapBuffers();

  if (_displayStats) calculateMPF();
}

void Director::setNextScene() {
  // Both tests run before `_runningScene` changes, so `runningIsTransition` describes the outgoing
  // scene.
  const bool runningIsTransition =
      _runningScene && _isTransitionScene && _isTransitionScene(_runningScene);
  const bool newIsTransition = _isTransitionScene && _isTransitionScene(_nextScene);

  // A transition runs the exit of the scene it leaves itself.
  if (!newIsTransition && _runningScene) {
    _runningScene->onExitTransitionDidStart();
    _runningScene->onExit();
    // `_sendCleanupToScene` is false after a push, so a scene covered by a push is exited but not
    // cleaned up while it waits on the stack.
    if (_sendCleanupToScene) _runningScene->cleanup();
  }

  // The running scene holds its own reference beside the stack's. After a pop or replace drops the
  // stack's reference, the scene stays alive until the next switch releases it.
  _nextScene->retain();
  if (_runningScene) _runningScene->release();
  _runningScene = _nextScene;
  _nextScene = nullptr;

  // A transition that ends runs the entry of the scene it brought in itself.
  if (!runningIsTransition && _runningScene) {
    _runningScene->onEnter();
    _runningScene->onEnterTransitionDidFinish();
  }
}

bool Director::canRun(Scene* scene, const char* operation) const {
  if (!scene) {
    log("Director::%s: no scene", operation);
    return false;
  }
  if (_isSceneRunnable && !_isSceneRunnable(scene)) {
    log("Director::%s: the scene cannot be run", operation);
    return false;
  }
  return true;
}

void Director::runWithScene(Scene* scene) {
  if (!canRun(scene, "runWithScene")) return;
  pushScene(scene);
  // `startAnimation` zeroes the next step, so the first tick skips entirely and the scene is
  // switched in on the second.
  startAnimation();
}

void Director::pushScene(Scene* scene) {
  if (!canRun(scene, "pushScene")) return;
  _sendCleanupToScene = false;
  scene->retain();
  _scenesStack.push_back(scene);
  _nextScene = scene;
}

void Director::replaceScene(Scene* scene) {
  if (!canRun(scene, "replaceScene")) return;
  if (_scenesStack.empty()) {
    // Nothing to replace yet.
    pushScene(scene);
    return;
  }

  // The queued scene, which these calls always set to the stack's top, is exited if it is running,
  // cleaned up and dropped. Its stack reference is the one released just below.
  if (_nextScene) {
    if (_nextScene->isRunning()) {
      _nextScene->onExitTransitionDidStart();
      _nextScene->onExit();
    }
    _nextScene->cleanup();
    _nextScene = nullptr;
  }

  _sendCleanupToScene = true;
  scene->retain();
  _scenesStack.back()->release();
  // The top slot is overwritten in place, so the stack size stays the same.
  _scenesStack.back() = scene;
  _nextScene = scene;
}

void Director::popScene() {
  if (_scenesStack.empty()) return;

  Scene* top = _scenesStack.back();
  _scenesStack.pop_back();
  // `_nextScene` is cleared before the release so that it never points at a freed scene.
  if (top == _nextScene) _nextScene = nullptr;
  top->release();

  // Popping the only scene ends the director. Otherwise the new top becomes next, and the popped
  // scene, still held as the running scene, is cleaned up when it is switched out.
  if (_scenesStack.empty()) {
    end();
  } else {
    _sendCleanupToScene = true;
    _nextScene = _scenesStack.back();
  }
}

void Director::popToRootScene() { popToSceneStackLevel(1); }

void Director::popToSceneStackLevel(int level) {
  if (level == 0) {
    end();
    return;
  }
  // Negative levels and levels at or above the size are ignored. With 3 scenes, level 3 does
  // nothing and level 1 pops two.
  if (level < 0 || static_cast<size_t>(level) >= _scenesStack.size()) return;

  while (_scenesStack.size() > static_cast<size_t>(level)) {
    Scene* current = _scenesStack.back();
    // Each popped scene is exited if running and cleaned up here. The flag is therefore set false
    // below, so that `setNextScene` does not clean the running one a second time.
    if (current->isRunning()) {
      current->onExitTransitionDidStart();
      current->onExit();
    }
    current->cleanup();
    _scenesStack.pop_back();
    if (current == _nextScene) _nextScene = nullptr;
    current->release();
  }

  _nextScene = _scenesStack.back();
  _sendCleanupToScene = false;
}

void Director::end() { _purgeDirectorInNextLoop = true; }

void Director::setNotificationNode(Node* node) {
  // The node is retained before the old one is released, so passing the current node again keeps
  // it alive.
  if (node) node->retain();
  if (_notificationNode) _notificationNode->release();
  _notificationNode = node;
}

void Director::pause() {
  if (_paused) return;
  // Saves the current interval, then slows the loop to 0.25 s, which is 4 frames a second.
  // `resume` restores the saved value.
  _oldAnimationInterval = _animationInterval;
  setAnimationInterval(0.25);
  _paused = true;
}

void Director::resume() {
  if (!_paused) return;
  setAnimationInterval(_oldAnimationInterval);
  _paused = false;
  // The zero step makes the first frame after resume skip, instead of counting the whole pause as
  // a single step.
  _deltaTime = 0;
  setNextDeltaTimeZero(true);
}

Size Director::getWinSizeInPixels() const {
  // For example, 480×320 points at a factor of 2 give 960×640 pixels.
  return Size(_winSizeInPoints.width * _contentScaleFactor,
              _winSizeInPoints.height * _contentScaleFactor);
}

Size Director::getVisibleSize() const {
  return _openGLView ? _openGLView->getVisibleSize() : Size::ZERO;
}

Point Director::getVisibleOrigin() const {
  return _openGLView ? _openGLView->getVisibleOrigin() : Point::ZERO;
}

float Director::getZEye() const { return _winSizeInPoints.height / 1.1566f; }

namespace {

// The projection matrix times the model-view matrix (the tops of the two stacks), widened to
// double: the conversions below divide by w near the far plane, where single precision loses
// hundredths of a point.
std::array<double, 16> currentTransform() {
  kmMat4 projection;
  kmMat4 modelView;
  kmMat4 transform;
  kmGLGetMatrix(KM_GL_PROJECTION, &projection);
  kmGLGetMatrix(KM_GL_MODELVIEW, &modelView);
  kmMat4Multiply(&transform, &projection, &modelView);
  std::array<double, 16> wide;
  // The 16 elements are copied in their stored, column-major order: t[0], t[4] and t[12] are the
  // first row's x, y and translation terms, as the formulas below use them.
  std::copy(std::begin(transform.mat), std::end(transform.mat), wide.begin());
  return wide;
}

// The matrices are single precision, so a converted point carries an error of about a
// millionth of its value: rounded to 1/4096 point, a point that lies on an edge (of a menu
// item, a button) in one space lands on it in the other.
float onPointGrid(double value) { return static_cast<float>(std::round(value * 4096) / 4096); }

}  // namespace

// The GL point is where the ray through the clip point meets the plane z = 0: with
// T · (x, y, 0, 1) = (X, Y, Z, W), X = cx · W and Y = cy · W are two linear equations in x, y.
Point Director::convertToGL(const Point& uiPoint) {
  const std::array<double, 16> t = currentTransform();
  // Uses the design resolution, falling back to the window size when there is no view.
  const Size glSize = _openGLView ? _openGLView->getDesignResolutionSize() : _winSizeInPoints;
  // Maps the UI point to clip space with y flipped. In a 480×320 view, (0, 0) becomes (−1, 1) and
  // (240, 160) becomes (0, 0).
  const double cx = 2.0 * uiPoint.x / glSize.width - 1.0;
  const double cy = 1.0 - 2.0 * uiPoint.y / glSize.height;
  // Rearranging X = cx·W and Y = cy·W gives a·x + b·y = e and c·x + d·y = f, which Cramer's rule
  // solves below.
  const double a = t[0] - cx * t[3], b = t[4] - cx * t[7], e = cx * t[15] - t[12];
  const double c = t[1] - cy * t[3], d = t[5] - cy * t[7], f = cy * t[15] - t[13];
  const double determinant = a * d - b * c;
  // A zero determinant means the ray is parallel to the plane or the matrix is degenerate, and the
  // point is returned unconverted.
  if (determinant == 0.0) return uiPoint;
  return Point(onPointGrid((e * d - b * f) / determinant),
               onPointGrid((a * f - e * c) / determinant));
}

Point Director::convertToUI(const Point& glPoint) {
  const std::array<double, 16> t = currentTransform();
  // Transforms (x, y, 0, 1) and divides by w to get clip coordinates.
  const double w = t[3] * glPoint.x + t[7] * glPoint.y + t[15];
  const double cx = (t[0] * glPoint.x + t[4] * glPoint.y + t[12]) / w;
  const double cy = (t[1] * glPoint.x + t[5] * glPoint.y + t[13]) / w;
  const Size glSize = _openGLView ? _openGLView->getDesignResolutionSize() : _winSizeInPoints;
  // This is the inverse of the mapping in `convertToGL`: in a 480×320 view, clip (0, 0) becomes
  // (240, 160) and clip (−1, 1) becomes (0, 0).
  return Point(onPointGrid(glSize.width * (cx * 0.5 + 0.5)),
               onPointGrid(glSize.height * (0.5 - cy * 0.5)));
}

void Director::setScheduler(Scheduler* scheduler) {
  // Setting the same scheduler again returns early. Otherwise the new one is retained before the
  // old one is released.
  if (_scheduler == scheduler) return;
  if (scheduler) scheduler->retain();
  if (_scheduler) _scheduler->release();
  _scheduler = scheduler;
}

void Director::setActionManager(ActionManager* actionManager) {
  if (_actionManager == actionManager) return;
  if (actionManager) actionManager->retain();
  if (_actionManager) _actionManager->release();
  _actionManager = actionManager;
}

void Director::purgeCachedData() {
  FontFNT::purgeCachedData();
  FontAtlasCache::purgeCachedData();
  // Sprite frames and textures are purged only when there is a GL view. The font and file caches
  // are purged either way.
  if (_openGLView) {
    SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
    if (_textureCache) {
      _textureCache->removeUnusedTextures();
      log("%s\n", _textureCache->getDescription().c_str());
    }
  }
  FileUtils::getInstance()->purgeCachedEntries();
}

void Director::purgeDirector() {
  // Scheduling and event delivery stop first, before any scene is exited or released.
  _scheduler->unscheduleAll();
  _eventDispatcher->setEnabled(false);

  // The running scene is exited and cleaned up, while the stack's scenes are only released.
  if (_runningScene) {
    _runningScene->onExitTransitionDidStart();
    _runningScene->onExit();
    _runningScene->cleanup();
    _runningScene->release();
  }
  _runningScene = nullptr;
  _nextScene = nullptr;

  std::vector<Scene*> stack;
  // Swapping into a local empties `_scenesStack` before any release runs.
  stack.swap(_scenesStack);
  for (Scene* scene : stack) scene->release();

  // Setting `_invalid` makes every later `mainLoop` call do nothing.
  stopAnimation();

  for (LabelAtlas** label : {&_FPSLabel, &_SPFLabel, &_drawsLabel}) {
    if (*label) (*label)->release();
    *label = nullptr;
  }

  // Labels still alive keep their fonts; the library goes with the last of them.
  FontFNT::purgeCachedData();
  FontFreeType::shutdownFreeType();

  // The texture loader thread reads files and the configuration: it stops first.
  if (_textureCache) _textureCache->waitForQuit();
  AnimationCache::destroyInstance();
  SpriteFrameCache::destroyInstance();
  ShaderCache::destroyInstance();
  FileUtils::destroyInstance();
  Configuration::destroyInstance();
  UserDefault::destroyInstance();
  GL::invalidateStateCache();

  if (_textureCache) {
    _textureCache->waitForQuit();
    _textureCache->release();
    _textureCache = nullptr;
  }

  if (_openGLView) {
    _openGLView->end();
    _openGLView->release();
    _openGLView = nullptr;
  }

  // This drops the director's own reference. If it was the last one, the destructor releases the
  // remaining services and clears `s_instance`, so the next `getInstance` builds a new director.
  release();
}

void DisplayLinkDirector::startAnimation() {
  // Resets the frame clock so the first step does not include the time spent stopped. The
  // zero-step flag then makes that first frame skip anyway.
  _lastUpdate = readClock();
  _invalid = false;
  if (Application* app = Application::getInstance()) app->setAnimationInterval(_animationInterval);
  setNextDeltaTimeZero(true);
}

void DisplayLinkDirector::mainLoop() {
  if (_purgeDirectorInNextLoop) {
    // The flag is cleared before the purge, because the purge ends by releasing the director
    // itself.
    _purgeDirectorInNextLoop = false;
    purgeDirector();
  } else if (!_invalid) {
    drawScene();
    // The pool is cleared after each tick that calls `drawScene`, including ticks where it skipped
    // the frame, so anything autoreleased during a frame lives until that frame's end.
    PoolManager::getInstance()->getCurrentPool()->clear();
  }
}

void DisplayLinkDirector::stopAnimation() { _invalid = true; }

void DisplayLinkDirector::setAnimationInterval(double interval) {
  _animationInterval = interval;
  // Only a running loop is restarted, which hands the new interval to the application and zeroes
  // the next step. While the loop is stopped, the value is only stored for the next
  // `startAnimation`.
  if (!_invalid) {
    stopAnimation();
    startAnimation();
  }
}

float directorContentScaleFactor() {
  const Director* director = Director::getInstance();
  return director ? director->getContentScaleFactor() : 1.0f;
}

TextureCache* directorTextureCache() {
  Director* director = Director::getInstance();
  return director ? director->getTextureCache() : nullptr;
}

}  // namespace kite
