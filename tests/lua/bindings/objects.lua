-- Objects of the bindings' classes for scripts that call documented forms: classTable(name)
-- finds a class table by its Lua name, make(name) an object of that class (nil when none can
-- be made), plainValues a value of each plain argument kind.

-- A class table by its Lua name: "cc.Sprite", "ccs.Bone", "TREditBox".
local function classTable(name)
  local t = _G
  for part in name:gmatch('[^.]+') do t = type(t) == 'table' and t[part] or nil end
  return t
end

local node = cc.Node:create()
local sprite = cc.Sprite:create()
local physicsScene = cc.Scene:createWithPhysics()
local bodyA, bodyB = cc.PhysicsBody:create(), cc.PhysicsBody:create()
local shapeA, shapeB = cc.PhysicsShapeCircle:create(4), cc.PhysicsShapeCircle:create(4)
local armature = ccs.Armature:create()
local bone = ccs.Bone:create()
local texture = cc.RenderTexture:create(4, 4):getSprite():getTexture()

-- Objects that a plain create() or new() cannot make.
local makers = {
  ['cc.Director'] = function() return cc.Director:getInstance() end,
  ['cc.PhysicsWorld'] = function() return physicsScene:getPhysicsWorld() end,
  ['cc.PhysicsBody'] = function() return bodyA end,
  ['cc.EventListenerPhysicsContactWithGroup'] = function()
    return cc.EventListenerPhysicsContactWithGroup:create(1)
  end,
  ['cc.EventListenerPhysicsContactWithBodies'] = function()
    return cc.EventListenerPhysicsContactWithBodies:create(bodyA, bodyB)
  end,
  ['cc.EventListenerPhysicsContactWithShapes'] = function()
    return cc.EventListenerPhysicsContactWithShapes:create(shapeA, shapeB)
  end,
  ['ccs.ArmatureAnimation'] = function() return ccs.ArmatureAnimation:create(armature) end,
  ['ccs.DisplayManager'] = function() return ccs.DisplayManager:create(bone) end,
  ['ccs.Tween'] = function() return ccs.Tween:create(bone) end,
  ['ccs.Armature'] = function() return armature end,
  ['ccs.Bone'] = function() return bone end,
  ['ccs.ActionManagerEx'] = function() return ccs.ActionManagerEx:getInstance() end,
  ['cc.MenuItemSprite'] = function() return cc.MenuItemSprite:create(cc.Node:create(), nil) end,
  ['cc.MenuItemLabel'] = function() return cc.MenuItemLabel:create(cc.Node:create()) end,
  ['cc.ProgressTimer'] = function() return cc.ProgressTimer:create(sprite) end,
  ['cc.GridBase'] = function() return cc.Grid3D:create({width = 2, height = 2}) end,
  ['cc.ScrollView'] = function() return cc.ScrollView:create({width = 8, height = 8}) end,
  ['cc.TableView'] = function() return cc.TableView:create({width = 8, height = 8}) end,
  ['cc.Touch'] = function() return cc.Touch:new() end,
  ['cc.AtlasNode'] = function() return cc.LabelAtlas:_create() end,
  ['cc.LabelAtlas'] = function() return cc.LabelAtlas:_create() end,
  ['cc.ParticleSystem'] = function() return cc.ParticleSystem:createWithTotalParticles(4) end,
  ['cc.ParticleBatchNode'] = function() return cc.ParticleBatchNode:createWithTexture(texture) end,
  ['cc.SpriteBatchNode'] = function() return cc.SpriteBatchNode:createWithTexture(texture) end,
  ['cc.CallFunc'] = function() return cc.CallFunc:create(function() end) end,
  ['cc.RenderTexture'] = function() return cc.RenderTexture:create(4, 4) end,
  ['cc.MotionStreak'] = function()
    return cc.MotionStreak:create(1, 1, 4, {r = 255, g = 255, b = 255}, texture)
  end,
  ['TREditBox'] = function() return TREditBox:create({width = 80, height = 20}, '', false) end,
}

local function make(name)
  if makers[name] then return makers[name]() end
  local class = classTable(name)
  if type(class) ~= 'table' then return nil end
  for _, maker in ipairs({'create', 'new'}) do
    if class[maker] then
      local ok, object = pcall(class[maker], class)
      if ok and object ~= nil then return object end
    end
  end
  return nil
end

local plainValues = {
  number = 1, integer = 1, boolean = false, string = '',
  size = {width = 8, height = 8}, point = {x = 1, y = 1},
  rect = {x = 0, y = 0, width = 4, height = 4}, color3b = {r = 1, g = 2, b = 3},
}

return {classTable = classTable, make = make, plainValues = plainValues}
