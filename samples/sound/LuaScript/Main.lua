-- Sound and a scene transition: music loops from the start, the button plays an effect,
-- and a second later the game fades to its second scene (or at once when you press it).

local function callShell(callType, params)
  return LuaObjcBridge.callStaticMethod("IOSGameShellCom", "callShellFunction",
                                        {callType = callType, jsonParams = params})
end
callShell("ToShell_Register_callGameFunction", function(event)
  if event == "ToGame_StartUp@BR@" then callShell("ToShell_ToCloseLogo", "") end
end)

local director = cc.Director:getInstance()
local size = director:getVisibleSize()
local audio = cc.SimpleAudioEngine:getInstance()
audio:preloadEffect("Sound/tap.wav")
audio:playMusic("Sound/music.ogg", true)

local function titled(text, colour)
  local scene = cc.Scene:create()
  local layer = cc.LayerColor:create(colour)
  scene:addChild(layer)
  local title = cc.Label:createWithSystemFont(text, "sans-serif", 44)
  title:setPosition(size.width / 2, size.height * 0.7)
  layer:addChild(title)
  return scene, layer
end

local second = titled("Second scene", {r = 30, g = 110, b = 70, a = 255})
second:retain()  -- kept for later: a scene not yet shown belongs to nobody

local moved = false
local function goOn()
  if moved then return end
  moved = true
  audio:playEffect("Sound/tap.wav")
  director:replaceScene(cc.TransitionFade:create(0.5, second))
  second:release()
end

local first, layer = titled("First scene", {r = 110, g = 40, b = 50, a = 255})
local button = ccui.Button:create("Image/button.png")
button:setTitleText("Next")
button:setTitleFontSize(26)
button:setPosition({x = size.width / 2, y = size.height * 0.4})
button:addTouchEventListener(function(sender, kind)
  if kind == 2 then goOn() end
end)
layer:addChild(button)

-- After one second the game moves on by itself; the entry stops after its first run.
local entry
entry = director:getScheduler():scheduleScriptFunc(function(dt)
  director:getScheduler():unscheduleScriptEntry(entry)
  goOn()
end, 1.0, false)

director:runWithScene(first)
