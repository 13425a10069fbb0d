-- The generated particle bindings. Set by the test: PLIST, a gravity-mode particle list of
-- 60 particles whose texture is DOT (the path of a 16 by 16 picture).
local function check(cond, what) if not cond then error(what, 2) end end
local function near(a, b) return math.abs(a - b) < 1e-5 end

-- Creation forms.
local fountain = cc.ParticleSystemQuad:create(PLIST)
check(tolua.type(fountain) == 'cc.ParticleSystemQuad', 'system from a list')
check(fountain:getTotalParticles() == 60 and fountain:getEmitterMode() == 0, 'list read')
check(tolua.type(fountain:getTexture()) == 'cc.Texture2D', 'texture of the list')
check(cc.ParticleSystemQuad:create('no/such/list.plist') == nil, 'unreadable list')
local empty = cc.ParticleSystemQuad:create()
check(tolua.type(empty) == 'cc.ParticleSystemQuad' and empty:getParticleCount() == 0,
      'empty system')
check(cc.ParticleSystem.create(PLIST) == nil, 'a dot call counts no argument')
check(tolua.type(cc.ParticleSystem:create(PLIST)) == 'cc.ParticleSystem', 'base system')
check(cc.ParticleSystemQuad:createWithTotalParticles(50):getTotalParticles() == 50,
      'count given')

-- The eleven presets, each of its own class and answering the base methods.
local presets = {'Fire', 'Fireworks', 'Sun', 'Galaxy', 'Flower', 'Meteor', 'Spiral',
                 'Explosion', 'Smoke', 'Snow', 'Rain'}
for _, name in ipairs(presets) do
  local class = cc['Particle' .. name]
  local made = class:create()
  check(tolua.type(made) == 'cc.Particle' .. name, name .. ' preset')
  check(made:getTotalParticles() > 0 and made:getTexture() ~= nil, name .. ' is set up')
  local counted = class:createWithTotalParticles(100)
  check(tolua.type(counted) == 'cc.Particle' .. name and counted:getTotalParticles() == 100,
        name .. ' with a count')
  counted:setPosition({x = 3, y = 4})
  check(counted:getPositionX() == 3, name .. ' answers node methods')
end
check(cc.ParticleFire:create(1) == nil, 'a preset has no one-argument create')

-- Property round trips.
local s = cc.ParticleSystemQuad:createWithTotalParticles(20)
local numbers = {'Duration', 'Life', 'LifeVar', 'Angle', 'AngleVar', 'StartSize', 'StartSizeVar',
                 'EndSize', 'EndSizeVar', 'StartSpin', 'StartSpinVar', 'EndSpin', 'EndSpinVar',
                 'EmissionRate', 'Speed', 'SpeedVar', 'TangentialAccel', 'TangentialAccelVar',
                 'RadialAccel', 'RadialAccelVar', 'StartRadius', 'StartRadiusVar', 'EndRadius',
                 'EndRadiusVar', 'RotatePerSecond', 'RotatePerSecondVar'}
for i, p in ipairs(numbers) do
  s['set' .. p](s, i + 0.25)
  check(s['get' .. p](s) == i + 0.25, p)
end
s:setStartSize(0.1)
check(near(s:getStartSize(), 0.1) and s:getStartSize() ~= 0.1, 'numbers are stored as floats')
for _, p in ipairs({'PositionType', 'EmitterMode', 'AtlasIndex'}) do
  s['set' .. p](s, 1)
  check(s['get' .. p](s) == 1, p)
end
local flags = {{'isBlendAdditive', 'setBlendAdditive'}, {'getRotationIsDir', 'setRotationIsDir'},
               {'isAutoRemoveOnFinish', 'setAutoRemoveOnFinish'},
               {'isOpacityModifyRGB', 'setOpacityModifyRGB'}}
for _, f in ipairs(flags) do
  s[f[2]](s, true)
  check(s[f[1]](s) == true, f[1])
  s[f[2]](s, false)
  check(s[f[1]](s) == false, f[1] .. ' off')
end
for i, p in ipairs({'Gravity', 'PosVar', 'SourcePosition'}) do
  s['set' .. p](s, {x = i, y = -i})
  local q = s['get' .. p](s)
  check(q.x == i and q.y == -i, p)
end
s:setPosVar(5)
check(s:getPosVar().x == 2, 'a number is no point')
for _, p in ipairs({'StartColor', 'StartColorVar', 'EndColor', 'EndColorVar'}) do
  s['set' .. p](s, {r = 1, g = 0.5, b = 0.25, a = 0.75})
  local c = s['get' .. p](s)
  check(c.r == 1 and c.g == 0.5 and c.b == 0.25 and c.a == 0.75, p)
end
s:setStartColor({r = 1, g = 0, b = 0})
local red = s:getStartColor()
check(red.r == 1 and red.g == 0 and red.b == 0 and red.a == 0, 'missing alpha reads 0')
s:setTotalParticles(10)
check(s:getTotalParticles() == 10, 'fewer particles')
s:setRotation(30)
s:setScale(2)
check(s:getRotation() == 30 and s:getScale() == 2, 'node setters')

-- Running: particles are added and the system stops.
s:setEmitterMode(0)
s:setLife(1)
s:setTotalParticles(10)
s:resetSystem()
check(s:isActive(), 'active after reset')
check(s:addParticle() == true and s:getParticleCount() == 1, 'one particle added')
for _ = 2, 10 do s:addParticle() end
check(s:isFull() and s:addParticle() == false, 'full')
s:stopSystem()
check(not s:isActive(), 'stopped')
s:updateWithNoTime()
s:postStep()
check(s:initParticle(nil) == nil and s:updateQuadWithParticle(nil, {x = 0, y = 0}) == nil,
      'no particle record from Lua')

-- Textures and the batch node.
local texture = fountain:getTexture()
s:setTexture(texture)
check(s:getTexture() == texture, 'texture set')
s:setTextureWithRect(texture, {x = 0, y = 0, width = 8, height = 8})
check(s:getTexture() == texture, 'texture with a rectangle')
check(s:setTextureWithRect(nil, {x = 0, y = 0, width = 8, height = 8}) == nil
      and s:getTexture() == texture, 'nil texture refused')
local batch = cc.ParticleBatchNode:create(DOT)
check(tolua.type(batch) == 'cc.ParticleBatchNode', 'batch from a file')
check(tolua.type(batch:getTexture()) == 'cc.Texture2D', 'texture of a batch')
-- The test reads the atlas capacities (500 by default, 20 and 30 given).
BATCHES = {batch, cc.ParticleBatchNode:create(DOT, 20),
           cc.ParticleBatchNode:createWithTexture(batch:getTexture(), 30)}
local drawn = cc.ParticleSystemQuad:create(PLIST)
drawn:setTexture(batch:getTexture())
batch:addChild(drawn)
check(drawn:getBatchNode() == batch and batch:getChildrenCount() == 1, 'system in a batch')
check(batch:insertChild(nil, 0) == nil, 'nil system refused')
batch:setTextureAtlas(nil) -- refused: the test finds the atlas kept
batch:disableParticle(0)
batch:disableParticle(100000)
batch:removeChildAtIndex(5, true)
check(batch:getChildrenCount() == 1, 'no child at 5')
batch:removeChildAtIndex(0, true)
check(batch:getChildrenCount() == 0 and drawn:getBatchNode() == nil, 'system removed')
batch:addChild(drawn)
batch:removeAllChildrenWithCleanup(true)
check(batch:getChildrenCount() == 0, 'all removed')
check(s.getLife(nil) == nil and s.getLife(batch) == nil, 'receivers are checked')
