-- A voice message's round trip through "LuaObjcBridge", run by the program with a WAV file
-- as the microphone and the test's loopback voice server: record, upload, play the stored
-- message, download and play another, stop it, and fail to download a third. Ends with 0
-- when the events came in order.
local uploadUrl = assert(os.getenv('TAVRIN_VOICE_UPLOAD'), 'no upload address')
local downUrl = assert(os.getenv('TAVRIN_VOICE_DOWN'), 'no download address')
local events = {}

local function callShell(callType, params)
  local ok, answer = LuaObjcBridge.callStaticMethod('IOSGameShellCom', 'callShellFunction',
                                                    {callType = callType, jsonParams = params})
  assert(ok, 'shell call ' .. callType .. ' failed: ' .. tostring(answer))
  return answer
end

local clock = require('socket.core').gettime

-- Runs `action` on the first frame after `seconds` of wall-clock time (the recorder's
-- clock).
local function after(seconds, action)
  local due = clock() + seconds
  local scheduler = cc.Director:getInstance():getScheduler()
  local entry
  entry = scheduler:scheduleScriptFunc(function()
    if clock() >= due then
      scheduler:unscheduleScriptEntry(entry)
      action()
    end
  end, 0, false)
end

local function playParams(name)
  return '{"local":"","server":"' .. name .. '","voiceDownUrl":"' .. downUrl .. '"}'
end

local function check()
  table.remove(events, 1)  -- the start-up events
  table.remove(events, 1)
  local expected = {
    '^ToGame_RecorderSendToServer@BR@{.*"time" : "1"',
    '^ToGame_RecorderPlayStart@BR@nil$',  -- the stored message
    '^ToGame_RecorderPlayEnd@BR@nil$',
    '^ToGame_RecorderPlayEnd@BR@nil$',    -- the next play ends the last one first
    '^ToGame_RecorderPlayStart@BR@nil$',  -- the downloaded message
    '^ToGame_RecorderPlayEnd@BR@nil$',    -- stopped
    '^ToGame_DownloadRecorderFailed@BR@nil$',
  }
  for i, pattern in ipairs(expected) do
    assert(events[i] and events[i]:find(pattern), 'event ' .. i .. ': ' .. tostring(events[i]))
  end
  assert(#events == #expected, 'more events than expected: ' .. tostring(events[#expected + 1]))
  print('voice round trip done')
  os.exit(0)
end

local serverName
local handlers = {
  -- The launch is over: record.
  ToGame_StartUp = function(payload)
    if payload ~= '' then return end
    callShell('ToShell_RecorderStart', '')
    after(1.6, function()
      callShell('ToShell_RecorderEnd', '{"voiceUrl":"' .. uploadUrl .. '"}')
    end)
  end,
  ToGame_RecorderSendToServer = function(payload)
    serverName = assert(payload:match('"server" : "([^"]+)"'), 'no server name: ' .. payload)
    callShell('ToShell_RecorderPlay', playParams(serverName))
  end,
  ToGame_RecorderPlayStart = function()
    if #events == 7 then
      -- The downloaded message plays: stop it.
      after(0.1, function() callShell('ToShell_RecorderPlayStop', '{}') end)
    end
  end,
  ToGame_RecorderPlayEnd = function()
    if #events == 5 then
      callShell('ToShell_RecorderPlay', playParams('remote.spx'))
    elseif #events == 8 then
      callShell('ToShell_RecorderPlay', playParams('absent.spx'))
    end
  end,
  ToGame_DownloadRecorderFailed = function()
    after(0.2, check)
  end,
}

callShell('ToShell_Register_callGameFunction', function(message)
  events[#events + 1] = message
  local callType, payload = message:match('^(.-)@BR@(.*)$')
  local handler = handlers[callType]
  if handler then handler(payload) end
end)
