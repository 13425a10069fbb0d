-- Waiting for frames, the same way in both of the runner's modes.
local frameLoop = {}

-- Calls `step(dt)` once per frame, from the next frame on, until it answers true. Inside a
-- coroutine (a script run with --script-in-coroutine) the script waits right here, yielding
-- between frames, and `step` runs on the coroutine; in the main chunk the scheduler calls
-- `step` and the script goes on at once.
function frameLoop.everyFrame(step)
  local thread, main = coroutine.running()
  if thread and not main then
    repeat
      local dt = coroutine.yield()
    until step(dt)
    return
  end
  local scheduler = cc.Director:getInstance():getScheduler()
  local entry
  entry = scheduler:scheduleScriptFunc(function(dt)
    if step(dt) then scheduler:unscheduleScriptEntry(entry) end
  end, 0, false)
end

return frameLoop
