-- The scripts' login road through "LuaObjcBridge", run by the program against the simulated
-- publisher and the test's loopback identity and report servers: server list, server
-- choice, SDK login, identity, player steps. Ends with 0 when the events came in order.
local events = {}
local finished = false

local function callShell(callType, params)
  local ok, answer = LuaObjcBridge.callStaticMethod('IOSGameShellCom', 'callShellFunction',
                                                    {callType = callType, jsonParams = params})
  assert(ok, 'shell call ' .. callType .. ' failed: ' .. tostring(answer))
  return answer
end

local function finish()
  local expected = {
    'ToGame_StartUp@BR@nil',
    'ToGame_StartUp@BR@',
    'ToGame_LogoClosed@BR@nil',
    'ToGame_EndCheckUpdate@BR@nil',
    'ToGame_LoginSuccess@BR@nil',
    'ToGame_showWaiting@BR@nil',
    'ToGame_hideWaiting@BR@nil',
    'ToGame_IdentityResult@BR@{"code":0,"identityId":"ID-24681357"}',
  }
  for i, event in ipairs(expected) do
    assert(events[i] == event, 'event ' .. i .. ': ' .. tostring(events[i]) .. ', not ' .. event)
  end
  assert(#events == #expected, 'more events than expected: ' .. tostring(events[#expected + 1]))
  -- The run ends when the test has seen the last reports reach the server: it then writes
  -- "reports-arrived" into the writable folder.
  local arrived = cc.FileUtils:getInstance():getWritablePath() .. 'reports-arrived'
  local scheduler = cc.Director:getInstance():getScheduler()
  scheduler:scheduleScriptFunc(function()
    local file = io.open(arrived)
    if file then
      file:close()
      os.exit(0)
    end
  end, 0, false)
end

local handlers = {
  ToGame_StartUp = function(payload)
    if payload ~= '' then return end
    callShell('ToShell_ToCloseLogo', '')
    callShell('ToShell_ServerListResult',
              '{"serversList":[{"id":3,"name":"Three","clientVer":"1.2"},' ..
              '{"id":4,"name":"Four","clientVer":"9.0"}]}')
    callShell('ToShell_LocalServerId', '3')
    callShell('ToShell_PlayerInfo', '{"playerId":"p-7","playerName":"Road & Runner","lvl":5}')
    callShell('ToShell_SdkLogin', '')
  end,
  ToGame_LoginSuccess = function()
    callShell('ToShell_GetIdentity', '3')
  end,
  ToGame_IdentityResult = function()
    callShell('ToShell_PlayerStep', '17')
    callShell('ToShell_PlayerStep', '21')
    assert(callShell('ToShell_GetVersion', '') == '1.2.0.5', 'version')
    assert(callShell('ToShell_MD5', 'abc') == '900150983cd24fb0d6963f7d28e17f72', 'md5')
    finished = true
    finish()
  end,
}

callShell('ToShell_Register_callGameFunction', function(event)
  events[#events + 1] = event
  local name, payload = string.match(event, '^(.-)@BR@(.*)$')
  local handler = handlers[name]
  if handler and not finished then handler(payload) end
end)
