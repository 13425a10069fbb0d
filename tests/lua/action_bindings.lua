-- The generated scene, layer, action, action-manager, scheduler, component and texture
-- bindings against the real engine: forms chosen by count, values read back, objects typed
-- by their own class, and actions run by the frame loop.
local frameLoop = require 'modules.frame_loop'
local function check(cond, what) if not cond then error(what, 2) end end

-- Scenes and layers.
local scene = cc.Scene:create()
check(tolua.type(scene) == 'cc.Scene' and scene:getScene() == scene, 'scene')
check(scene:getPhysicsWorld() == nil, 'no physics world in a plain scene')
check(cc.Scene.create() == nil, 'static with a dot')
local layer = cc.Layer:create()
check(tolua.type(layer) == 'cc.Layer', 'layer')
check(cc.LayerColor:create({r = 1, g = 2, b = 3, a = 4}, 100) == nil, 'colour and one number')
local colour = cc.LayerColor:create({r = 1, g = 2, b = 3, a = 4}, 100, 50)
check(colour:getContentSize().width == 100 and colour:getContentSize().height == 50, 'size')
colour:changeWidth(30)
check(colour:getContentSize().width == 30, 'changeWidth through the class')
check(colour:getOpacity() == 4 and colour:getColor().b == 3, 'colour layer colour')
scene:addChild(layer)
layer:addChild(colour)
check(scene:getChildren()[1] == layer and tolua.type(layer:getChildren()[1]) == 'cc.LayerColor',
      'children typed by class')

-- Actions: each create pushes its own class; forms are chosen by count.
local move = cc.MoveBy:create(1, {x = 10, y = 0})
check(tolua.type(move) == 'cc.MoveBy' and move:getDuration() == 1, 'move by')
check(tolua.type(move:clone()) == 'cc.MoveBy', 'clone typed by its class')
check(tolua.type(move:reverse()) == 'cc.MoveBy', 'reverse')
check(tolua.type(cc.MoveTo:create(1, {x = 0, y = 0})) == 'cc.MoveTo', 'move to')
check(cc.ScaleTo:create(1, 2) and cc.ScaleTo:create(1, 2, 3) and cc.ScaleTo:create(1, 2, 3, 4),
      'scale forms')
check(cc.ScaleTo:create(1, 2, 3, 4, 5) == nil, 'five arguments')
check(tolua.type(cc.RotateBy:create(1, {})) == 'cc.RotateBy', 'rotation by a 3D angle')
check(cc.RotateTo:create(1, 90, 45) ~= nil, 'rotate to x and y')
check(cc.Follow:create(layer) and cc.Follow:create(layer, {x = 0, y = 0, width = 9, height = 9}),
      'follow forms')
local follow = cc.Follow:create(layer)
follow:setBoudarySet(true)
check(follow:isBoundarySet(), 'boudary set')
local speed = cc.Speed:create(move, 2)
check(speed:getSpeed() == 2 and speed:getInnerAction() == move, 'speed')
local inner = cc.DelayTime:create(0.5)
local repeated = cc.Repeat:create(inner, 3)
check(repeated:getInnerAction() == inner, 'repeat inner')
repeated:setInnerAction(inner)
check(repeated:getInnerAction() == inner and inner:getReferenceCount() >= 1, 'same inner kept')
local forever = cc.RepeatForever:create(cc.Blink:create(1, 3))
check(tolua.type(forever:getInnerAction()) == 'cc.Blink', 'forever inner')
check(cc.FadeIn:create(1) and cc.FadeOut:create(1) and cc.SkewBy:create(1, 2, 3), 'fades, skew')
check(cc.JumpTo:create(1, {x = 1, y = 1}, 5, 2) and cc.TintBy:create(1, 70000, 0, 0), 'jump, tint')
local camera = cc.ActionCamera:new()
camera:setEye(1, 2, 3)
check(camera:getEye() == nil and camera:getUp() == nil, 'no Lua form for vectors')
local orbit = cc.OrbitCamera:create(1, 2, 3, 4, 5, 6, 7)
local radius, zenith, azimuth = orbit:sphericalRadius(0, 0, 0)
check(radius > 0 and zenith == 0 and azimuth == 0, 'spherical position as numbers')
check(orbit:sphericalRadius() == nil, 'wrong count')

-- Wrong receivers do nothing and return nothing.
check(move.getDuration(layer) == nil and move.getDuration(nil) == nil, 'invalid self')
check(move:getTag() == -1, 'default tag')
move:setTag(7)
check(move:getTag() == 7, 'tag')

-- The action manager, scheduler and components.
local target = cc.Node:create()
target:retain()
local manager = target:getActionManager()
check(tolua.type(manager) == 'cc.ActionManager', 'manager')
local tinted = cc.TintTo:create(0.05, 300, 0, 0)
tinted:setTag(5)
tinted:retain()
manager:addAction(tinted, target, false)
check(manager:getNumberOfRunningActionsInTarget(target) == 1, 'running')
check(manager:getActionByTag(5, target) == tinted, 'by tag')
local paused = manager:pauseAllRunningActions()
check(#paused >= 1, 'paused targets')
manager:resumeTargets(paused)
local scheduler = target:getScheduler()
check(scheduler:getTimeScale() == 1, 'time scale')
check(tolua.type(cc.Scheduler:new()) == 'cc.Scheduler', 'new scheduler')
local component = cc.Component:create()
check(component:getOwner() == nil and component:isEnabled(), 'component')
component:setName('c')
check(component:getName() == 'c' and component:init(), 'component name')
check(target:addComponent(component) and component:getOwner() == target, 'owner')

-- Textures made from Lua.
local texture = cc.Texture2D:new()
check(texture:getPixelsWide() == 0 and texture:getName() == 0, 'empty texture')
check(texture:updateWithData(nil, 0, 0, 1, 1) == nil, 'no data form')
check(type(cc.Texture2D:getDefaultAlphaPixelFormat()) == 'number', 'default format')
check(texture:getBitsPerPixelForFormat(cc.Texture2D:getDefaultAlphaPixelFormat()) > 0, 'bits')

-- The tint runs through the frame loop; its red 300 arrives as 44.
local frames = 0
frameLoop.everyFrame(function()
  frames = frames + 1
  if tinted:isDone() then
    check(target:getColor().r == 44, 'tinted red ' .. target:getColor().r)
    check(manager:getNumberOfRunningActionsInTarget(target) == 0, 'done')
    target:release()
    tinted:release()
    os.exit(0)
  elseif frames > 600 then
    error('the tint never finished')
  end
end)
