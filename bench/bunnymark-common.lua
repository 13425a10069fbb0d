-- What the client's bunnymark (bench/bunnymark.lua) and the peer engine's
-- (bench/bunnymark-peer/main.lua) share, so that both move the same way and print the same
-- table: loaded with dofile by both, it answers a table of functions.

local common = {}

-- 30 warm-up and 300 measured frames per round; BUNNYMARK_FRAMES in the environment
-- replaces the measured frames (the warm-up is a tenth of them) for a quicker run.
common.measuredFrames = tonumber(os.getenv("BUNNYMARK_FRAMES") or "") or 300
common.warmUpFrames = math.ceil(common.measuredFrames / 10)

-- The counts of BUNNYMARK_COUNTS in the environment (comma-separated), else nil.
function common.countsFromEnvironment()
  local counts = {}
  for word in (os.getenv("BUNNYMARK_COUNTS") or ""):gmatch("[^,%s]+") do
    counts[#counts + 1] = assert(tonumber(word), "BUNNYMARK_COUNTS holds numbers")
  end
  return #counts > 0 and counts or nil
end

-- The motion of `count` bunnies in a maxX x maxY view (gravity, bounces off the edges),
-- starting at random places: place(i, x, y) is called for each bunny at the start and after
-- each move. Answers the per-frame update and the position arrays.
function common.makeMotion(count, maxX, maxY, place)
  local gravity = 0.5
  local xs, ys, vxs, vys = {}, {}, {}, {}
  for i = 1, count do
    xs[i], ys[i] = math.random() * maxX, math.random() * maxY
    vxs[i], vys[i] = math.random() * 10 - 5, math.random() * 10 - 5
    place(i, xs[i], ys[i])
  end
  local function update()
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
      place(i, x, y)
    end
  end
  return update, xs, ys
end

-- The process's resident memory in KiB (nil where /proc cannot be read).
function common.residentKiB()
  local file = io.open("/proc/self/statm", "r")
  if not file then return nil end
  local _, resident = file:read("*n", "*n")
  file:close()
  return resident and resident * 4
end

-- The table: its header, then one row per round (fields count, frameMs, luaMs,
-- luaUsPerSprite, and drawCalls and kibPerSprite when known).
function common.printHeader(width, height)
  print(string.format("bunnymark: %d warm-up and %d measured frames per round, view %dx%d",
                      common.warmUpFrames, common.measuredFrames, width, height))
  print(string.format("%8s %12s %12s %16s %12s %12s", "sprites", "frame ms", "Lua ms",
                      "Lua us/sprite", "draw calls", "KiB/sprite"))
end

function common.printRow(r)
  print(string.format("%8d %12.3f %12.3f %16.4f %12s %12s", r.count, r.frameMs, r.luaMs,
                      r.luaUsPerSprite, r.drawCalls and string.format("%.1f", r.drawCalls)
                      or "n/a", r.kibPerSprite and string.format("%.3f", r.kibPerSprite)
                      or "n/a"))
  io.stdout:flush()
end

-- The figures of a round from its sums over the measured frames.
function common.roundFigures(count, frameTime, luaTime, residentBefore, residentAfter)
  local frames = common.measuredFrames
  return {
    count = count,
    frameMs = frameTime / frames * 1000,
    luaMs = luaTime / frames * 1000,
    luaUsPerSprite = count > 0 and luaTime / frames / count * 1e6 or 0,
    kibPerSprite = count > 0 and residentBefore and residentAfter
                   and (residentAfter - residentBefore) / count or nil,
  }
end

return common
