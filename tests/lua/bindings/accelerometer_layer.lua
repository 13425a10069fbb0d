-- A layer that hears the accelerometer through its script handler, every half second. Leaves
-- SCENE and LAYER, and HEARD: one {x, y, z, timestamp} per reading the handler was given.

HEARD = {}
SCENE = cc.Scene:create()
LAYER = cc.Layer:create()
SCENE:addChild(LAYER)
LAYER:registerScriptAccelerateHandler(function(x, y, z, timestamp)
  HEARD[#HEARD + 1] = {x = x, y = y, z = z, timestamp = timestamp}
end)
LAYER:setAccelerometerInterval(0.5)
LAYER:setAccelerometerEnabled(true)
assert(LAYER:isAccelerometerEnabled())
cc.Director:getInstance():runWithScene(SCENE)
