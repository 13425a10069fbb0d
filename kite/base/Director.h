#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kite/base/Ref.h"
#include "kite/math/Geometry.h"

namespace kite {

class ActionManager;
class Console;
class EventCustom;
class EventDispatcher;
class GLView;
class LabelAtlas;
class Node;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;

// The singleton that runs the game's frames. It owns the scene stack and the running
// scene, the scheduler, the action manager, the event dispatcher, the renderer, the texture cache,
// the debug console and the statistics display; it holds (retains) the GL view and sets up the
// projection. The concrete director is DisplayLinkDirector: the application's frame clock calls its
// `mainLoop` once per animation interval. Main thread only.
class Director : public Ref {
 public:
  // Names of the custom events the director dispatches; each carries the director as
  // user data.
  static const char* EVENT_PROJECTION_CHANGED;  // "director_projection_changed"
  static const char* EVENT_AFTER_UPDATE;        // "director_after_update"
  static const char* EVENT_AFTER_VISIT;         // "director_after_visit"
  static const char* EVENT_AFTER_DRAW;          // "director_after_draw"

  enum class Projection : int {
    _2D = 0,
    _3D = 1,
    CUSTOM = 2,
    DEFAULT = _3D,
  };

  // Created (with `init` run) on first use. Inline: culling asks for it once per sprite.
  static Director* getInstance() { return s_instance ? s_instance : createInstance(); }
  // How many directors the process has made: a program running one game makes one.
  static int instancesMade() { return s_instancesMade; }

  ~Director() override;
  virtual bool init();

  // The frame loop, implemented by DisplayLinkDirector.
  virtual void setAnimationInterval(double interval) = 0;
  virtual void stopAnimation() = 0;
  virtual void startAnimation() = 0;
  virtual void mainLoop() = 0;

  // Answers whether a scene is a scene transition, which runs the exit and entry of the
  // scenes it switches between itself. Installed by the transition code; until then no
  // scene is a transition.
  using TransitionSceneTest = std::function<bool(Scene*)>;
  void setTransitionSceneTest(TransitionSceneTest test) { _isTransitionScene = std::move(test); }
  // Answers whether a scene can be run; `runWithScene`, `pushScene` and `replaceScene` refuse
  // (with a log line) a null scene and one this test turns down. Installed by the transition
  // code, which turns down a transition without an incoming scene.
  using SceneRunnableTest = std::function<bool(Scene*)>;
  void setSceneRunnableTest(SceneRunnableTest test) { _isSceneRunnable = std::move(test); }

  // Set-up.
  GLView* getOpenGLView() { return _openGLView; }
  // Retains the view, takes its design resolution as the window size, sets the GL
  // defaults and enables the event dispatcher.
  void setOpenGLView(GLView* openGLView);
  void setDefaultValues();
  void setGLDefaultValues();
  void setAlphaBlending(bool on);
  void setDepthTest(bool on);
  Projection getProjection() const { return _projection; }
  void setProjection(Projection projection);
  void setViewport();
  float getContentScaleFactor() const { return _contentScaleFactor; }
  void setContentScaleFactor(float scaleFactor);

  // Scenes. Scenes switch at the start of the next drawn frame.
  Scene* getRunningScene() { return _runningScene; }
  void runWithScene(Scene* scene);
  void pushScene(Scene* scene);
  // Needs a running scene.
  void replaceScene(Scene* scene);
  // Popping the last scene ends the director.
  void popScene();
  void popToRootScene();
  // Level 0 ends the director; a level at or above the stack size does nothing.
  void popToSceneStackLevel(int level);
  // Tears the director down at the next `mainLoop`.
  void end();
  // True from `end` until the teardown runs: the frame drawn now is the director's last.
  bool isEnding() const { return _purgeDirectorInNextLoop; }
  bool isSendCleanupToScene() const { return _sendCleanupToScene; }
  // Drawn over every scene; retained. It gets no enter or exit calls.
  Node* getNotificationNode() const { return _notificationNode; }
  void setNotificationNode(Node* node);

  // Timing and state. `pause` slows the loop to 4 frames a second and stops the scheduler's
  // timers and per-frame entries, actions among them; the functions other threads queue for
  // the main thread still run on every frame. `resume` restores both and makes the next frame
  // time 0.
  void pause();
  void resume();
  bool isPaused() const { return _paused; }
  void setNextDeltaTimeZero(bool nextDeltaTimeZero) { _nextDeltaTimeZero = nextDeltaTimeZero; }
  bool isNextDeltaTimeZero() const { return _nextDeltaTimeZero; }
  double getAnimationInterval() const { return _animationInterval; }
  float getDeltaTime() const { return _deltaTime; }
  // With fixed time steps every frame's delta time is one animation interval, however long
  // the frame really took, so that actions, physics and timers advance the same on every run
  // (test runs and reference pictures). Process-wide; off unless the program is asked for it.
  static void setFixedTimeStep(bool fixed) { s_fixedTimeStep = fixed; }
  static bool isFixedTimeStep() { return s_fixedTimeStep; }
  unsigned int getTotalFrames() const { return _totalFrames; }
  float getFrameRate() const { return _frameRate; }
  float getSecondsPerFrame() const { return _secondsPerFrame; }
  bool isDisplayStats() const { return _displayStats; }
  void setDisplayStats(bool displayStats) { _displayStats = displayStats; }

  // Geometry, in points unless said otherwise.
  const Size& getWinSize() const { return _winSizeInPoints; }
  Size getWinSizeInPixels() const;
  Size getVisibleSize() const;
  Point getVisibleOrigin() const;
  float getZEye() const;
  // Between the view's top-left, y-down coordinates and the GL's bottom-left ones.
  Point convertToGL(const Point& uiPoint);
  Point convertToUI(const Point& glPoint);
  // Called by the GL view when its design resolution changes.
  void setWinSizeInPoints(const Size& size) { _winSizeInPoints = size; }
  void createStatsLabel();

  // Owned services.
  Scheduler* getScheduler() const { return _scheduler; }
  void setScheduler(Scheduler* scheduler);
  ActionManager* getActionManager() const { return _actionManager; }
  void setActionManager(ActionManager* actionManager);
  EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
  Renderer* getRenderer() const { return _renderer; }
  Console* getConsole() const { return _console; }
  TextureCache* getTextureCache() const { return _textureCache; }

  // Frees cached resources (memory warnings).
  void purgeCachedData();
  // One frame: time step, updates, scene switch, visit, render, swap.
  void drawScene();

 protected:
  Director();

  static Director* createInstance();
  static inline Director* s_instance = nullptr;
  static inline int s_instancesMade = 0;
  static inline bool s_fixedTimeStep = false;

  // Runs the teardown requested by `end`; the director is destroyed at its end.
  void purgeDirector();
  void setNextScene();
  void showStats();
  void calculateDeltaTime();
  // A reading of the frame clock, the process clock (kite::Clock), which tests set.
  struct TimeValue {
    int64_t seconds = 0;
    int64_t microseconds = 0;
  };
  static TimeValue readClock();
  void calculateMPF();
  // False, logged, for a scene that cannot be run.
  bool canRun(Scene* scene, const char* operation) const;

  bool _purgeDirectorInNextLoop = false;
  Scheduler* _scheduler = nullptr;
  ActionManager* _actionManager = nullptr;
  EventDispatcher* _eventDispatcher = nullptr;
  EventCustom* _eventProjectionChanged = nullptr;
  EventCustom* _eventAfterDraw = nullptr;
  EventCustom* _eventAfterVisit = nullptr;
  EventCustom* _eventAfterUpdate = nullptr;
  float _deltaTime = 0;
  GLView* _openGLView = nullptr;
  TextureCache* _textureCache = nullptr;  // owned
  double _animationInterval = 0;
  double _oldAnimationInterval = 0;
  bool _displayStats = false;
  float _accumDt = 0;
  float _frameRate = 0;
  // The statistics labels (label atlases over the texture cache's character sheet),
  // retained; null without a GL view.
  LabelAtlas* _FPSLabel = nullptr;
  LabelAtlas* _SPFLabel = nullptr;
  LabelAtlas* _drawsLabel = nullptr;
  // The renderer's counts the labels show.
  size_t _shownBatches = 0;
  size_t _shownVertices = 0;
  bool _paused = false;
  unsigned int _totalFrames = 0;
  unsigned int _frames = 0;
  float _secondsPerFrame = 0;
  Scene* _runningScene = nullptr;
  Scene* _nextScene = nullptr;  // not retained beyond the stack
  bool _sendCleanupToScene = false;
  std::vector<Scene*> _scenesStack;  // retained
  TimeValue _lastUpdate;
  TransitionSceneTest _isTransitionScene;
  SceneRunnableTest _isSceneRunnable;
  bool _nextDeltaTimeZero = false;
  Projection _projection = Projection::DEFAULT;
  Size _winSizeInPoints;
  float _contentScaleFactor = 1.0f;
  Node* _notificationNode = nullptr;
  Renderer* _renderer = nullptr;  // owned
  Console* _console = nullptr;    // owned
};

// The director driven by the application's frame clock.
class DisplayLinkDirector : public Director {
 public:
  DisplayLinkDirector() = default;

  void mainLoop() override;
  void setAnimationInterval(double value) override;
  void startAnimation() override;
  void stopAnimation() override;

  // True while the frame loop is stopped.
  bool isInvalid() const { return _invalid; }

 private:
  bool _invalid = false;
};

// The director's content scale factor, 1 while there is no director.
float directorContentScaleFactor();
// The director's texture cache, null while there is no director.
TextureCache* directorTextureCache();

}  // namespace kite
