-- A scene built through the generated "cc" bindings: a coloured background layer, a layer of
-- draw-node shapes, coloured squares moved, rotated, scaled, faded and tinted by actions, and
-- a square moved by a per-frame update. Every action ends within 0.5 s, so the picture after
-- 40 frames of 1/60 s is fixed. Sets the globals `scene` and `updates`.
scene = cc.Scene:create()
scene:addChild(cc.LayerColor:create({r = 20, g = 24, b = 60, a = 255}))

local shapes = cc.Layer:create()
scene:addChild(shapes, 1)
local draw = cc.DrawNode:create()
shapes:addChild(draw)
draw:drawDot({x = 16, y = 80}, 10, {r = 1, g = 0.8, b = 0, a = 1})
draw:drawSegment({x = 4, y = 4}, {x = 92, y = 20}, 2, {r = 0, g = 1, b = 0.5, a = 1})
draw:drawTriangle({x = 60, y = 60}, {x = 92, y = 60}, {x = 76, y = 92},
                  {r = 0.9, g = 0.2, b = 0.9, a = 1})
draw:drawQuadraticBezier({x = 4, y = 40}, {x = 48, y = 70}, {x = 92, y = 40}, 16,
                         {r = 1, g = 1, b = 1, a = 1})

local function square(colour, size)
  local layer = cc.LayerColor:create(colour, size, size)
  layer:ignoreAnchorPointForPosition(false)
  layer:setAnchorPoint({x = 0.5, y = 0.5})
  shapes:addChild(layer)
  return layer
end

-- Moved by an action, its end position exact.
local moved = square({r = 255, g = 0, b = 0, a = 255}, 12)
moved:setPosition(10, 50)
moved:runAction(cc.MoveTo:create(0.25, {x = 40, y = 50}))

-- Rotated and scaled by actions on the same node.
local turned = square({r = 0, g = 160, b = 255, a = 255}, 10)
turned:setPosition(70, 30)
turned:runAction(cc.RotateBy:create(0.2, 45))
turned:runAction(cc.ScaleTo:create(0.2, 1.5))

-- Faded to half and tinted: the colour's low 8 bits (300 is 44) reach the node.
local faded = square({r = 255, g = 255, b = 255, a = 255}, 10)
faded:setPosition(30, 30)
faded:setCascadeOpacityEnabled(true)
faded:runAction(cc.FadeTo:create(0.1, 128))
faded:runAction(cc.TintTo:create(0.1, 300, 255, 0))

-- A repeat and a delay, done before the picture is taken.
local hopped = square({r = 255, g = 128, b = 0, a = 255}, 6)
hopped:setPosition(50, 80)
hopped:runAction(cc.Repeat:create(cc.MoveBy:create(0.1, {x = 5, y = 0}), 3))

-- Moved by its per-frame update: one pixel a frame, stopping after 20 calls.
updates = 0
local stepped = square({r = 0, g = 255, b = 0, a = 255}, 6)
stepped:setPosition(60, 88)
stepped:scheduleUpdateWithPriorityLua(function(dt)
  updates = updates + 1
  stepped:setPositionX(stepped:getPositionX() + 1)
  if updates == 20 then stepped:unscheduleUpdate() end
end, 0)
