-- Run by AlertProgramTest: the program's own launch, with a publisher SDK whose start fails
-- (SDKConfig.json), frames of a fixed step. The script copies a text (the copy note shows for
-- 2 s), asks to log in (the SDK's failed start shows its alert, and the login fails), and then,
-- through the console, taps as a player would: beside the panel, on "重试" (the SDK starts
-- again and fails again; a login asked for then fails too), on "退出", which ends the run with
-- status 0. Every other end is a failure whose status names the step, with a line that says
-- why.
local socket = require 'socket.core'

local director = cc.Director:getInstance()
-- The tags the shell gives its alert layer, the panel shown, and button i (100 + i).
local ALERT_LAYER, PANEL, BUTTON_BASE = 0x416c7274, 1, 100
-- The headless window shows the 640 × 960 design area one to one; the console's taps are in
-- window points counted from the top.
local HEIGHT = 960

local function fail(status, why)
  print('alert run: ' .. why)
  os.exit(status)
end

local function callShell(callType, params)
  local ok, answer = LuaObjcBridge.callStaticMethod('IOSGameShellCom', 'callShellFunction',
                                                    {callType = callType, jsonParams = params})
  if not ok then fail(10, 'shell call ' .. callType .. ' failed: ' .. tostring(answer)) end
end

-- The publisher would log the player in if its start had not failed: a login heard is a fault.
callShell('ToShell_Register_callGameFunction', function(event)
  if string.find(event, '^ToGame_LoginSuccess') then fail(8, 'logged in after a failed start') end
end)

-- A scene in four colours that counts the touches reaching it.
local sceneTouches = 0
local scene = cc.Scene:create()
local colours = {{r = 200, g = 40, b = 40, a = 255}, {r = 40, g = 160, b = 60, a = 255},
                 {r = 40, g = 80, b = 200, a = 255}, {r = 230, g = 200, b = 40, a = 255}}
for i = 0, 3 do
  local quarter = cc.LayerColor:create(colours[i + 1], 320, 480)
  quarter:setPosition({x = 320 * (i % 2), y = 480 * math.floor(i / 2)})
  scene:addChild(quarter)
end
local touchLayer = cc.Layer:create()
touchLayer:registerScriptTouchHandler(function(event)
  sceneTouches = sceneTouches + 1
  return true
end)
touchLayer:setTouchEnabled(true)
scene:addChild(touchLayer)
director:runWithScene(scene)

-- The console on a free loopback port, and a client of it. "mark NAME" runs on the main
-- thread after the taps sent before it.
local console = director:getConsole()
local listener = assert(socket.tcp())
assert(listener:bind('127.0.0.1', 0))
assert(listener:listen(4))
local _, port = listener:getsockname()
assert(console:listenOnFileDescriptor(listener:getfd()), 'the console listens')
listener:setfd(-1)
local marks = {}
console:addCommand({name = 'mark', help = 'marks a step'}, function(fd, args)
  marks[args] = true
end)
local client = assert(socket.tcp())
assert(client:connect('127.0.0.1', port))
client:settimeout(0)

local function panel()
  local overlay = director:getNotificationNode()
  local layer = overlay and overlay:getChildByTag(ALERT_LAYER)
  return layer and layer:getChildByTag(PANEL)
end
local function buttons() local p = panel() return p and p:getChildByTag(BUTTON_BASE) ~= nil end
local function tapAndMark(x, y, mark)
  assert(client:send(string.format('touch tap %d %d\nmark %s\n', x, y, mark)))
end
local function tapButton(index, mark)
  local p = panel()
  local box = p:getChildByTag(BUTTON_BASE + index):getBoundingBox()
  local centre = p:convertToWorldSpace({x = box.x + box.width / 2, y = box.y + box.height / 2})
  tapAndMark(centre.x, HEIGHT - centre.y, mark)
end

local frame = 0
local noteShown, retriedAt, quitAt
local step = 'note'
callShell('ToShell_CopyString', '{"txt":"abc","format":"已复制 %s","label":""}')
if not panel() or buttons() then fail(2, 'the copy note is not shown') end
noteShown = frame

local steps = {
  -- The note goes after 2 s, 120 frames of 1/60 s.
  note = function()
    if panel() then return end
    local shownFor = frame - noteShown
    if shownFor < 119 or shownFor > 121 then
      fail(2, 'the copy note was shown for ' .. shownFor .. ' frames')
    end
    callShell('ToShell_SdkLogin', '')
    return 'failure'
  end,
  -- The SDK's failed start shows its alert; the test's screenshot is taken at frame 150.
  failure = function()
    if frame < 170 then return end
    if not buttons() then fail(3, 'the SDK failure alert is not shown') end
    tapAndMark(20, 20, 'beside')
    return 'beside'
  end,
  beside = function()
    if not marks.beside then return end
    if sceneTouches ~= 0 then fail(4, 'a tap beside the panel reached the scene') end
    if not buttons() then fail(5, 'a tap beside the panel closed the alert') end
    tapButton(1, 'retry')
    return 'retry'
  end,
  retry = function()
    if not marks.retry then return end
    retriedAt = retriedAt or frame
    if frame < retriedAt + 10 then return end
    if not buttons() then fail(6, 'no alert after the SDK started again') end
    callShell('ToShell_SdkLogin', '')
    tapButton(0, 'quit')
    return 'quit'
  end,
  quit = function()
    if not marks.quit then return end
    quitAt = quitAt or frame
    if frame > quitAt + 60 then fail(7, '"退出" did not end the run') end
  end,
}

director:getScheduler():scheduleScriptFunc(function()
  frame = frame + 1
  if frame > 1200 then fail(9, 'the run did not end; stopped at step ' .. step) end
  step = steps[step]() or step
end, 0, false)
