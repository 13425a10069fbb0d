-- The generated cc.Director against the running engine: the singleton, sizes, the shared
-- managers, timing, and the scene stack driven through real frames.
local frameLoop = require 'modules.frame_loop'
local function check(cond, what) if not cond then error(what, 2) end end

local director = cc.Director:getInstance()
check(tolua.type(director) == 'cc.Director', 'director type ' .. tolua.type(director))
check(cc.Director:getInstance() == director, 'one Lua value for the singleton')
check(cc.Director.getInstance() == nil, 'static with a dot')
check(director.getWinSize(cc.Node:create()) == nil, 'a node is not a director')
check(director.retain == nil, 'no base class')

-- Sizes: the window in points, in pixels through the content scale factor.
local win = director:getWinSize()
check(win.width > 0 and win.height > 0, 'window size')
local scale = director:getContentScaleFactor()
director:setContentScaleFactor(2)
local pixels = director:getWinSizeInPixels()
check(pixels.width == win.width * 2 and pixels.height == win.height * 2, 'size in pixels')
director:setContentScaleFactor(scale)
check(director:getWinSize().width == win.width, 'points unchanged')
local visible = director:getVisibleSize()
check(visible.width > 0 and type(director:getVisibleOrigin().x) == 'number', 'visible area')
local ui = director:convertToUI({x = 10, y = 20})
local back = director:convertToGL(ui)
check(math.abs(back.x - 10) < 0.01 and math.abs(back.y - 20) < 0.01,
      'GL and UI round trip ' .. back.x .. ', ' .. back.y)
check(director:convertToGL() == nil and director:convertToGL(5) == nil, 'point forms')

-- The shared managers are the engine's: a new node uses the same ones.
local node = cc.Node:create()
check(director:getScheduler() == node:getScheduler(), 'scheduler')
check(director:getActionManager() == node:getActionManager(), 'action manager')
check(director:getEventDispatcher() == node:getEventDispatcher(), 'event dispatcher')
check(tolua.type(director:getScheduler()) == 'cc.Scheduler', 'scheduler type')
check(tolua.type(director:getEventDispatcher()) == 'cc.EventDispatcher', 'dispatcher type')
check(tolua.type(director:getConsole()) == 'cc.Console', 'console')
-- The running director is never initialised again (it would drop its scenes and managers).
check(director:init() == nil and director:getScheduler() == node:getScheduler(), 'no second init')
director:setScheduler(nil)
director:setActionManager(nil)
check(director:getScheduler() == node:getScheduler(), 'nil scheduler refused')
check(director:getActionManager() == node:getActionManager(), 'nil action manager refused')

-- Flags and timing.
director:setDisplayStats(true)
check(director:isDisplayStats(), 'display stats on')
director:setDisplayStats(false)
check(not director:isDisplayStats(), 'display stats off')
director:setNextDeltaTimeZero(true)
check(director:isNextDeltaTimeZero(), 'next delta zero')
director:setNextDeltaTimeZero(false)
local interval = director:getAnimationInterval()
director:setAnimationInterval(1 / 60)
check(director:getAnimationInterval() == 1 / 60, 'interval at double precision')
director:setAnimationInterval(1 / 7)
check(director:getAnimationInterval() == 1 / 7, 'another interval')
director:setAnimationInterval(interval)
check(director:setAnimationInterval('x') == nil and director:getAnimationInterval() == interval,
      'wrong kind')
director:pause()
check(director:isPaused() and director:getAnimationInterval() == 0.25, 'paused')
director:resume()
check(not director:isPaused() and director:getAnimationInterval() == interval, 'resumed')
check(director:isSendCleanupToScene() == false or director:isSendCleanupToScene() == true,
      'cleanup flag')

local notification = cc.Node:create()
director:setNotificationNode(notification)
check(director:getNotificationNode() == notification, 'notification node')
director:setNotificationNode(nil)
check(director:getNotificationNode() == nil, 'notification node released')

-- The scene stack, one step per frame: changes take effect at the next frame.
-- The scenes are kept across frames by the script.
local first, second, third = cc.Scene:create(), cc.Scene:create(), cc.Scene:create()
first:retain()
second:retain()
third:retain()
check(director:runWithScene(cc.Sprite:create()) == nil, 'a sprite is not a scene')
check(director:runWithScene(nil) == nil and director:pushScene(nil) == nil, 'nil scene refused')
director:replaceScene(nil)
local startFrames = director:getTotalFrames()
local steps = {
  function() director:runWithScene(first) end,
  function()
    check(director:getRunningScene() == first and first:isRunning(), 'first running')
    director:pushScene(second)
  end,
  function()
    check(director:getRunningScene() == second and not first:isRunning(), 'second pushed')
    director:popScene()
  end,
  function()
    check(director:getRunningScene() == first, 'second popped')
    director:replaceScene(third)
  end,
  function()
    check(director:getRunningScene() == third and not first:isRunning(), 'third replaced')
    director:pushScene(second)
  end,
  function()
    check(director:getRunningScene() == second, 'pushed on the third')
    director:popToSceneStackLevel(1.7)
  end,
  function()
    check(director:getRunningScene() == third, 'back to level 1')
    check(director:getTotalFrames() > startFrames, 'frames counted')
    check(director:getDeltaTime() >= 0 and director:getSecondsPerFrame() >= 0, 'timing')
    first:release()
    second:release()
    third:release()
    os.exit(0)
  end,
}
local step = 0
frameLoop.everyFrame(function()
  step = step + 1
  steps[step]()
end)
