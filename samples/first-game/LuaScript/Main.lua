-- My first game: a ship that flies to where you touch, with a sound, and a button that
-- moves on to a second scene.

-- The loading screen covers the game until the scripts close it. The client puts it up
-- after this file has run, so close it when the shell says the game has started.
local function callShell(callType, params)
  return LuaObjcBridge.callStaticMethod("IOSGameShellCom", "callShellFunction",
                                        {callType = callType, jsonParams = params})
end
callShell("ToShell_Register_callGameFunction", function(event)
  if event == "ToGame_StartUp@BR@" then callShell("ToShell_ToCloseLogo", "") end
end)

-- Errors in handlers are shown on screen and written to standard error.
local errorLabel
function __G__TRACKBACK__(message)
  local text = debug.traceback(tostring(message), 2)
  io.stderr:write("script error: " .. text .. "\n")
  if errorLabel then errorLabel:setString(tostring(message)) end
  return text
end

local director = cc.Director:getInstance()
local size = director:getVisibleSize()
local audio = cc.SimpleAudioEngine:getInstance()

local function secondScene()
  local scene = cc.Scene:create()
  local layer = cc.LayerColor:create({r = 30, g = 110, b = 70, a = 255})
  scene:addChild(layer)
  local label = cc.Label:createWithSystemFont("Second scene", "sans-serif", 44)
  label:setPosition(size.width / 2, size.height / 2)
  layer:addChild(label)
  return scene
end

local scene = cc.Scene:create()
local layer = cc.LayerColor:create({r = 20, g = 30, b = 60, a = 255})
scene:addChild(layer)

local title = cc.Label:createWithSystemFont("Touch to fly", "sans-serif", 40)
title:setPosition(size.width / 2, size.height - 80)
layer:addChild(title)

errorLabel = cc.Label:createWithSystemFont("", "sans-serif", 20)
errorLabel:setTextColor({r = 255, g = 120, b = 120, a = 255})
errorLabel:setPosition(size.width / 2, 30)
layer:addChild(errorLabel)

local ship = cc.Sprite:create("Image/ship.png")
ship:setPosition(size.width / 2, size.height / 2)
layer:addChild(ship)

-- Touch kinds: 40 began (answer true to hear the rest of the touch), 42 ended.
local touch = cc.EventListenerTouchOneByOne:create()
touch:registerScriptHandler(function(t, event) return true end, 40)
touch:registerScriptHandler(function(t, event)
  audio:playEffect("Sound/pop.wav")
  ship:stopAllActions()
  ship:runAction(cc.MoveTo:create(0.3, t:getLocation()))
end, 42)
layer:getEventDispatcher():addEventListenerWithSceneGraphPriority(touch, layer)

-- A UI button: its handler hears (sender, kind), kind 2 when the touch ends on it.
local button = ccui.Button:create("Image/button.png")
button:setTitleText("Play")
button:setTitleFontSize(26)
button:setPosition({x = size.width / 2, y = 150})
button:addTouchEventListener(function(sender, kind)
  if kind == 2 then
    director:replaceScene(cc.TransitionFade:create(0.5, secondScene()))
  end
end)
layer:addChild(button)

director:runWithScene(scene)
