-- Physics: boxes and balls fall into a box the size of the screen and land on its floor; a
-- touch drops another ball, and a label counts what has reached the floor.

local function callShell(callType, params)
  return LuaObjcBridge.callStaticMethod("IOSGameShellCom", "callShellFunction",
                                        {callType = callType, jsonParams = params})
end
callShell("ToShell_Register_callGameFunction", function(event)
  if event == "ToGame_StartUp@BR@" then callShell("ToShell_ToCloseLogo", "") end
end)

local size = cc.Director:getInstance():getVisibleSize()
local scene = cc.Scene:createWithPhysics()
scene:getPhysicsWorld():setGravity({x = 0, y = -600})
local layer = cc.LayerColor:create({r = 235, g = 235, b = 240, a = 255})
scene:addChild(layer)

-- Walls, floor and ceiling: an edge box around the screen, 40 points thick (half of it
-- inside the screen), so that a slow frame (a long step) cannot carry a body through it.
local solid = {density = 1, restitution = 0, friction = 0.8}
local walls = cc.Node:create()
walls:setPosition(size.width / 2, size.height / 2)
walls:setPhysicsBody(cc.PhysicsBody:createEdgeBox(size, solid, 40))
layer:addChild(walls)
local floor = cc.LayerColor:create({r = 90, g = 95, b = 110, a = 255}, size.width, 20)
layer:addChild(floor)

local bodies = {}
local function drop(image, body, x, y)
  local sprite = cc.Sprite:create(image)
  sprite:setPhysicsBody(body)
  sprite:setPosition(x, y)
  layer:addChild(sprite)
  bodies[#bodies + 1] = body
end
for i = 0, 4 do
  -- Boxes that may not turn land flat, whatever the frame times were.
  local box = cc.PhysicsBody:createBox({width = 48, height = 48}, solid)
  box:setRotationEnable(false)
  drop("Image/box.png", box, 70 + i * 125, 250 + i * 50)
end
for i = 0, 3 do
  drop("Image/ball.png", cc.PhysicsBody:createCircle(20, solid), 130 + i * 125, 450 - i * 50)
end

-- Every frame, count the bodies near the floor.
local count = cc.Label:createWithSystemFont("", "sans-serif", 32)
count:setTextColor({r = 40, g = 40, b = 60, a = 255})
count:setPosition(size.width / 2, size.height - 60)
layer:addChild(count)
local function countTheFloor(dt)
  local down = 0
  for _, body in ipairs(bodies) do
    if body:getNode():getPositionY() < 80 then down = down + 1 end
  end
  count:setString("On the floor: " .. down .. " of " .. #bodies)
end
countTheFloor(0)
layer:scheduleUpdateWithPriorityLua(countTheFloor, 0)

local touch = cc.EventListenerTouchOneByOne:create()
touch:registerScriptHandler(function(t, event)
  local at = t:getLocation()
  drop("Image/ball.png", cc.PhysicsBody:createCircle(20, solid), at.x, at.y)
  return false
end, 40)
layer:getEventDispatcher():addEventListenerWithSceneGraphPriority(touch, layer)

cc.Director:getInstance():runWithScene(scene)
