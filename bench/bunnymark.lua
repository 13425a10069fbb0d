-- Bunnymark: N sprites of one 26 x 37 texture moved from Lua every frame (gravity, bounce off
-- the edges), for N = 1,000, 10,000 and 50,000. Each round runs 30 warm-up frames and 300
-- measured ones back to back, each frame being the Lua update then one turn of the director
-- (update, visit, render, present), without the display link's pacing.
--
--   tavrin --headless --script bench/bunnymark.lua [--timeout 600]
--
-- Prints per round: the mean frame time (wall clock), the Lua update time (whole and per
-- sprite), the draw calls per frame and the resident memory the round added per sprite (read
-- after the warm-up frames). BUNNYMARK_COUNTS (a table, or in the environment a
-- comma-separated list; 0 times an empty frame) replaces the default counts; the bench
-- wrapper (bench_bunnymark) sets it, and provides bunnymarkDrawCalls() and
-- bunnymarkThreadClock(); without them the draw calls are not printed and the Lua update is
-- timed by the wall clock. BUNNYMARK_FRAMES in the environment sets the measured frames.
-- bench/bunnymark-peer is the same benchmark for the peer engine;
-- both take their motion and table from bench/bunnymark-common.lua.

local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local common = dofile(here .. "bunnymark-common.lua")
local gettime = require("socket.core").gettime
-- The Lua update's clock: the main thread's processor time when the bench wrapper gives it
-- (the renderer's threads may still be drawing the last frame meanwhile), else wall time.
local luaClock = bunnymarkThreadClock or gettime

local counts = BUNNYMARK_COUNTS or common.countsFromEnvironment() or {1000, 10000, 50000}

local director = cc.Director:getInstance()
local size = director:getWinSize()
local maxX, maxY = size.width, size.height

-- The per-frame update of `count` objects with a setPosition method.
local function makeUpdater(objects, count)
  return (common.makeMotion(count, maxX, maxY,
                            function(i, x, y) objects[i]:setPosition(x, y) end))
end
bunnymarkMakeUpdater = makeUpdater

-- One round: the scene, N bunnies, then the frames. Answers the figures.
local function round(count)
  collectgarbage()
  local residentBefore = common.residentKiB()
  local scene = cc.Scene:create()
  director:replaceScene(scene)
  local first = cc.Sprite:create("bunny.png")
  assert(first, "bunny.png not found")
  local texture = first:getTexture()
  local bunnies = {}
  for i = 1, count do
    bunnies[i] = cc.Sprite:createWithTexture(texture)
    scene:addChild(bunnies[i])
  end
  local update = makeUpdater(bunnies, count)

  local luaTime, frameTime, drawCalls, residentAfter = 0, 0, 0, nil
  for frame = 1, common.warmUpFrames + common.measuredFrames do
    if frame == common.warmUpFrames + 1 then residentAfter = common.residentKiB() end
    local start, luaStart = gettime(), luaClock()
    update()
    local updated = luaClock()
    director:mainLoop()
    -- The last frame of the warm-up and of the measured run is finished too: without a
    -- window, a frame may still be drawing when the next one starts.
    if frame == common.warmUpFrames or frame == common.warmUpFrames + common.measuredFrames then
      gl.finish()
    end
    local finished = gettime()
    if frame > common.warmUpFrames then
      luaTime = luaTime + (updated - luaStart)
      frameTime = frameTime + (finished - start)
      if bunnymarkDrawCalls then drawCalls = drawCalls + bunnymarkDrawCalls() end
    end
  end
  scene:removeAllChildren()
  local figures = common.roundFigures(count, frameTime, luaTime, residentBefore, residentAfter)
  figures.drawCalls = bunnymarkDrawCalls and drawCalls / common.measuredFrames or nil
  return figures
end

common.printHeader(maxX, maxY)
BUNNYMARK_RESULTS = {}
for _, count in ipairs(counts) do
  local r = round(count)
  BUNNYMARK_RESULTS[#BUNNYMARK_RESULTS + 1] = r
  common.printRow(r)
end
if not BUNNYMARK_EMBEDDED then os.exit(0) end
