-- Input and actions: the ship flies to where you touch and spins on any key, while a row
-- of badges plays a few actions one after the other.

-- The loading screen covers the game until the scripts close it. It goes up after this
-- file has run, so close it when the shell says the game has started.
local function callShell(callType, params)
  return LuaObjcBridge.callStaticMethod("IOSGameShellCom", "callShellFunction",
                                        {callType = callType, jsonParams = params})
end
callShell("ToShell_Register_callGameFunction", function(event)
  if event == "ToGame_StartUp@BR@" then callShell("ToShell_ToCloseLogo", "") end
end)

local size = cc.Director:getInstance():getVisibleSize()
local scene = cc.Scene:create()
local layer = cc.LayerColor:create({r = 20, g = 30, b = 60, a = 255})
scene:addChild(layer)

local ship = cc.Sprite:create("Image/ship.png")
ship:setPosition(size.width / 2, size.height / 2)
layer:addChild(ship)

-- Touch kinds: 40 began (answer true to hear the rest of the touch), 41 moved, 42 ended.
local touch = cc.EventListenerTouchOneByOne:create()
touch:registerScriptHandler(function(t, event) return true end, 40)
touch:registerScriptHandler(function(t, event)
  ship:stopAllActions()
  ship:runAction(cc.EaseOut:create(cc.MoveTo:create(0.4, t:getLocation()), 2))
end, 42)
layer:getEventDispatcher():addEventListenerWithSceneGraphPriority(touch, layer)

-- Keyboard kinds: 38 pressed, 39 released; the handler hears the key code.
local keys = cc.EventListenerKeyboard:create()
keys:registerScriptHandler(function(code, event)
  ship:runAction(cc.RotateBy:create(0.3, 90))
end, 38)
layer:getEventDispatcher():addEventListenerWithSceneGraphPriority(keys, layer)

-- Four badges: each waits its turn, jumps up, grows and fades a little, then turns green.
for i = 1, 4 do
  local badge = cc.Sprite:create("Image/badge.png")
  badge:setPosition(110 + (i - 1) * 140, 160)
  badge:setScale(0.8)
  layer:addChild(badge)
  badge:runAction(cc.Sequence:create(
    cc.DelayTime:create(0.2 * i),
    cc.JumpBy:create(0.5, {x = 0, y = 120}, 60, 1),
    cc.Spawn:create(cc.ScaleTo:create(0.3, 1.2), cc.FadeTo:create(0.3, 200)),
    cc.CallFunc:create(function(node) node:setColor({r = 120, g = 255, b = 140}) end)))
end

cc.Director:getInstance():runWithScene(scene)
