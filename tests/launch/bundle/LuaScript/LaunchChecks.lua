-- What the launch test looks for, written one line at a time to the file the test names in
-- LAUNCH_TEST_REPORT. With LAUNCH_TEST_PORT set it also talks to the game server, listens
-- for the shell's events and the background and foreground game events, and ends the run
-- once everything arrived; without it the run ends after the first frame. With
-- LAUNCH_TEST_MUSIC set it plays that file as looping music and reports whether music plays
-- at the start, in the background, and on returning.
local M = {}

local report = assert(io.open(assert(os.getenv("LAUNCH_TEST_REPORT")), "a"))
local function say(...)
  report:write(table.concat({...}, " "), "\n")
  report:flush()
end

local scheduler = cc.Node:create():getScheduler()
local function afterFrames(count, fn)
  local entry
  entry = scheduler:scheduleScriptFunc(function()
    count = count - 1
    if count <= 0 then
      scheduler:unscheduleScriptEntry(entry)
      fn()
    end
  end, 0, false)
end

local function finish()
  say("done")
  report:close()
  os.exit(0)
end

function M.run(which)
  say("main", which)
  local port = tonumber(os.getenv("LAUNCH_TEST_PORT") or "")
  if not port then
    afterFrames(1, finish)
    return
  end

  local expected = {reply = true, background = true, foreground = true, startup = true}
  local function seen(what)
    expected[what] = nil
    if next(expected) == nil then afterFrames(1, finish) end
  end

  local music = os.getenv("LAUNCH_TEST_MUSIC")
  local audio = cc.SimpleAudioEngine:getInstance()
  local function sayMusic(when)
    if music then say("music", when, tostring(audio:isMusicPlaying())) end
  end
  local ok = LuaObjcBridge.callStaticMethod("IOSGameShellCom", "callShellFunction", {
    callType = "ToShell_Register_callGameFunction",
    jsonParams = function(event)
      say("shell", event)
      if event == "ToGame_StartUp@BR@" then seen("startup") end
      -- Sent once the application is in the background.
      if event == "ToGame_RecorderSendToServer@BR@" then sayMusic("background") end
    end,
  })
  if not ok then
    say("no shell bridge")
    seen("startup")
  end

  if music then
    audio:playMusic(music, true)
    sayMusic("start")
  end

  Game:startup()
  local dispatcher = Game:getDispatcher()
  local owner = {}
  dispatcher:attachEventLua(owner, 12, function()
    say("connected")
    local message = DataEncoder:new()
    message:putShort(2001)
    message:putByte(5)
    message:putBool(true)
    message:putShort(-2)
    message:putInt(123456)
    message:putLong("9000000000")
    message:putFloat(1.5)
    message:putString("launch")
    dispatcher:dispatchActionLua(message)
  end)
  dispatcher:attachActionLua(owner, 2002, function(d)
    say("reply", d:getByte(), tostring(d:getBool()), d:getShort(), d:getInt(), d:getLong(),
        d:getFloat(), d:getString())
    seen("reply")
  end)
  dispatcher:attachEventLua(owner, 16, function(bundle)
    say("event", bundle:getString("event_id", ""))
    seen("background")
  end)
  dispatcher:attachEventLua(owner, 17, function(bundle)
    say("event", bundle:getString("event_id", ""))
    sayMusic("foreground")
    seen("foreground")
  end)
  dispatcher:startup("127.0.0.1", port)
end

return M
