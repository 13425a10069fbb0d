-- The peer engine's side of bench/bunnymark.lua, for bench/bunnymark-side-by-side.py: the
-- same 26 x 37 sprite (bench/bunny.png), the same motion and table (bench/bunnymark-common.lua;
-- mirrored vertically since this engine's y axis points down, drawn centred as the client's
-- sprites are) and the same rounds: 30 warm-up and 300 measured frames back to back, each
-- frame the Lua update, then the events, the clear, one draw per sprite and the present,
-- without pacing. The draw calls are not counted here.
--
--   love bench/bunnymark-peer [N ...]                      (a window)
--   SDL_VIDEODRIVER=offscreen love bench/bunnymark-peer    (headless: an EGL pbuffer)
--
-- BUNNYMARK_COUNTS (comma-separated, in the environment) or the arguments replace the
-- default counts 1000, 10000 and 50000; 0 times an empty frame.

-- The shared files lie beside this folder, outside the engine's file sandbox.
local bench = love.filesystem.getSource() .. "/../"
local common = dofile(bench .. "bunnymark-common.lua")

local function readCounts(arguments)
  local counts = {}
  for _, word in ipairs(arguments) do
    if tonumber(word) then counts[#counts + 1] = tonumber(word) end
  end
  if #counts == 0 then counts = common.countsFromEnvironment() or {1000, 10000, 50000} end
  return counts
end

local function loadBunny()
  local file = assert(io.open(bench .. "bunny.png", "rb"), "bunny.png not found in " .. bench)
  local bytes = file:read("*a")
  file:close()
  return love.graphics.newImage(love.filesystem.newFileData(bytes, "bunny.png"))
end

local function round(image, count, maxX, maxY)
  collectgarbage()
  local residentBefore = common.residentKiB()
  local update, xs, ys = common.makeMotion(count, maxX, maxY, function() end)
  local originX, originY = image:getWidth() / 2, image:getHeight() / 2
  local draw, getTime = love.graphics.draw, love.timer.getTime

  local luaTime, frameTime, residentAfter = 0, 0, nil
  for frame = 1, common.warmUpFrames + common.measuredFrames do
    if frame == common.warmUpFrames + 1 then residentAfter = common.residentKiB() end
    local start = getTime()
    update()
    local updated = getTime()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then os.exit(1) end
    end
    love.graphics.origin()
    love.graphics.clear(0, 0, 0, 1)
    for i = 1, count do
      draw(image, xs[i], maxY - ys[i], 0, 1, 1, originX, originY)
    end
    -- Without a window nothing here waits for a frame to be drawn: the warm-up frames and
    -- the measured ones are finished by reading the last of each back (in the present), as
    -- the client finishes the last frame of each.
    if frame == common.warmUpFrames or frame == common.warmUpFrames + common.measuredFrames then
      love.graphics.captureScreenshot(function() end)
    end
    love.graphics.present()
    local finished = getTime()
    if frame > common.warmUpFrames then
      luaTime = luaTime + (updated - start)
      frameTime = frameTime + (finished - start)
    end
  end
  return common.roundFigures(count, frameTime, luaTime, residentBefore, residentAfter)
end

function love.run()
  local counts = readCounts(arg or {})
  local image = loadBunny()
  return function()
    local width, height = love.graphics.getDimensions()
    common.printHeader(width, height)
    for _, count in ipairs(counts) do common.printRow(round(image, count, width, height)) end
    return 0
  end
end
