-- Bunnymark: N sprites of one 26 x 37 texture moved from Lua every frame (gravity, bounce off
-- the edges), for N = 1,000, 10,000 and 50,000. Each round runs 30 warm-up frames and 300
-- measured ones back to back, each frame being the Lua update then one turn of the director
-- (update, visit, render, present), without the display link's pacing.
--
--   tavrin --headless --script bench/bunnymark.lua [--timeout 600]
--
-- Prints per round: the mean frame time (wall clock), the Lua update time (whole and per
-- sprite) and the draw calls per frame. BUNNYMARK_COUNTS (a table) replaces the default counts; the bench
-- wrapper (bench_bunnymark) sets it, and provides bunnymarkDrawCalls() and
-- bunnymarkThreadClock(); without them the draw calls are not printed and the Lua update is
-- timed by the wall clock.

local gettime = require("socket.core").gettime
-- The Lua update's clock: the main thread's processor time when the bench wrapper gives it
-- (the renderer's threads may still be drawing the last frame meanwhile), else wall time.
local luaClock = bunnymarkThreadClock or gettime

local counts = BUNNYMARK_COUNTS or {1000, 10000, 50000}
local warmUpFrames, measuredFrames = 30, 300
local gravity = 0.5

local director = cc.Director:getInstance()
local size = director:getWinSize()
local maxX, maxY = size.width, size.height

-- The per-frame update of `count` objects with a setPosition method.
local function makeUpdater(objects, count)
  local xs, ys, vxs, vys = {}, {}, {}, {}
  for i = 1, count do
    xs[i], ys[i] = math.random() * maxX, math.random() * maxY
    vxs[i], vys[i] = math.random() * 10 - 5, math.random() * 10 - 5
    objects[i]:setPosition(xs[i], ys[i])
  end
  return function()
    for i = 1, count do
      local x, y, vx, vy = xs[i] + vxs[i], ys[i] + vys[i], vxs[i], vys[i] - gravity
      if x > maxX then
        vx, x = -vx, maxX
      elseif x < 0 then
        vx, x = -vx, 0
      end
      if y < 0 then
        vy, y = -vy * 0.85, 0
        if math.random() > 0.5 then vy = vy + math.random() * 6 end
      elseif y > maxY then
        vy, y = 0, maxY
      end
      xs[i], ys[i], vxs[i], vys[i] = x, y, vx, vy
      objects[i]:setPosition(x, y)
    end
  end
end
bunnymarkMakeUpdater = makeUpdater

-- One round: the scene, N bunnies, then the frames. Answers the figures.
local function round(count)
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

  local luaTime, frameTime, drawCalls = 0, 0, 0
  for frame = 1, warmUpFrames + measuredFrames do
    local start, luaStart = gettime(), luaClock()
    update()
    local updated = luaClock()
    director:mainLoop()
    local finished = gettime()
    if frame > warmUpFrames then
      luaTime = luaTime + (updated - luaStart)
      frameTime = frameTime + (finished - start)
      if bunnymarkDrawCalls then drawCalls = drawCalls + bunnymarkDrawCalls() end
    end
  end
  scene:removeAllChildren()
  return {
    count = count,
    frameMs = frameTime / measuredFrames * 1000,
    luaMs = luaTime / measuredFrames * 1000,
    luaUsPerSprite = luaTime / measuredFrames / count * 1e6,
    drawCalls = bunnymarkDrawCalls and drawCalls / measuredFrames or nil,
  }
end

print(string.format("bunnymark: %d warm-up and %d measured frames per round, view %dx%d",
                    warmUpFrames, measuredFrames, maxX, maxY))
print(string.format("%8s %12s %12s %16s %12s", "sprites", "frame ms", "Lua ms",
                    "Lua us/sprite", "draw calls"))
BUNNYMARK_RESULTS = {}
for _, count in ipairs(counts) do
  local r = round(count)
  BUNNYMARK_RESULTS[#BUNNYMARK_RESULTS + 1] = r
  print(string.format("%8d %12.3f %12.3f %16.4f %12s", r.count, r.frameMs, r.luaMs,
                      r.luaUsPerSprite, r.drawCalls and string.format("%.1f", r.drawCalls)
                      or "n/a"))
end
if not BUNNYMARK_EMBEDDED then os.exit(0) end
