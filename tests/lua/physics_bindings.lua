-- The physics bindings against the real engine: a physics scene built through "cc", boxes
-- dropped on an edge box over real frames, contact handlers 53 to 56, the three queries,
-- point arrays good and bad, joints (also after destroy), and the constants.
local frameLoop = require 'modules.frame_loop'
local function check(cond, what) if not cond then error(what, 2) end end
local function near(a, b) return math.abs(a - b) < 1e-4 end

check(cc.PhysicsWorld.DEBUGDRAW_ALL == 7 and cc.PhysicsWorld.DEBUGDRAW_CONTACT == 4, 'constants')
check(PHYSICS_INFINITY > 1e308, 'infinity is a global')

local scene = cc.Scene:createWithPhysics()
local world = scene:getPhysicsWorld()
check(tolua.type(world) == 'cc.PhysicsWorld' and world:getScene() == scene, 'world and scene')
check(world:getGravity().y == -98, 'gravity')
world:setSpeed(-1)
world:setUpdateRate(0)
check(world:getSpeed() == 1 and world:getUpdateRate() == 1, 'bad speed and rate ignored')

-- An edge box 400 × 300 and three boxes above its floor.
-- A thick border: a frame delayed by the machine's load must not let a box pass through.
local edgeBody = cc.PhysicsBody:createEdgeBox({width = 400, height = 300},
                                             {density = 0.1, restitution = 0.5, friction = 0.5}, 8)
check(not edgeBody:isDynamic() and edgeBody:getMass() == PHYSICS_INFINITY, 'edge body static')
local edge = cc.Node:create()
edge:setPhysicsBody(edgeBody)
edge:setPosition({x = 200, y = 150})
scene:addChild(edge)
for _, shape in ipairs(edgeBody:getShapes()) do shape:setContactTestBitmask(-1) end
check(#edgeBody:getFirstShape():getPoints() == 4, 'edge box points')

local boxes = {}
for i = 1, 3 do
  local body = cc.PhysicsBody:createBox({width = 20, height = 20})
  body:setTag(i)
  body:getFirstShape():setContactTestBitmask(-1)
  local node = cc.Node:create()
  node:setPhysicsBody(body)
  node:setPosition({x = 80 * i, y = 100})
  scene:addChild(node)
  boxes[i] = node
end
check(boxes[2]:getPhysicsBody():getNode() == boxes[2], 'body and node')
check(#world:getAllBodies() == 4 and world:getBody(3) == boxes[3]:getPhysicsBody(), 'bodies')
local boxShape = boxes[1]:getPhysicsBody():getFirstShape()
check(tolua.type(boxShape) == 'cc.PhysicsShapeBox' and boxShape:getPointsCount() == 4, 'box shape')
check(#boxShape:getPoints() == 4 and boxShape:getPoints()[1].x == -10, 'box points')
check(near(boxShape:getDensity(), 0.1) and boxShape:getFriction() == 0.5, 'body material by default')

-- Shape creators default to density 0; a missing material key reads 0.
check(cc.PhysicsShapeBox:create({width = 10, height = 10}):getDensity() == 0, 'shape material')
local circle = cc.PhysicsShapeCircle:create(5, {density = 1, restitution = 0.25})
check(circle:getFriction() == 0 and circle:getRestitution() == 0.25, 'material without friction')
check(circle:getMaterial().density == 1, 'material table')

-- Point arrays.
local triangle = {{x = 0, y = 0}, {x = 10, y = 0}, {x = 0, y = 10}}
local polygon = cc.PhysicsBody:createPolygon(triangle)
check(polygon and near(polygon:getFirstShape():getDensity(), 0.1), 'body polygon')
check(cc.PhysicsShapePolygon:create(triangle):getDensity() == 0, 'shape polygon')
check(cc.PhysicsShapePolygon:create({{x = 0}, {x = 10, y = 0}, {x = 0, y = 10}}) ~= nil,
      'a point without y reads 0')
check(cc.PhysicsBody:createPolygon({}) == nil, 'empty table: no body')
check(cc.PhysicsBody:createPolygon({{x = 0, y = 0}, 5, {x = 1, y = 1}}) == nil, 'number element')
check(cc.PhysicsBody:createPolygon('points') == nil, 'not a table')
check(cc.PhysicsBody:createEdgeChain({{x = 0, y = 0}}) == nil, 'chain too short')
local many = {}
for i = 1, 5000 do many[i] = {x = math.cos(i), y = math.sin(i)} end
check(cc.PhysicsBody:createPolygon(many) == nil, 'too many points')
local chain = cc.PhysicsShapeEdgeChain:create({{x = 0, y = 0}, {x = 5, y = 0}, {x = 5, y = 5}})
check(#chain:getPoints() == chain:getPointsCount() and chain:getPointsCount() == 3, 'chain points')
local square = {{x = 0, y = 0}, {x = 0, y = 2}, {x = 2, y = 2}, {x = 2, y = 0}}
local moved = cc.PhysicsShape:recenterPoints(square)
check(moved[1].x == -1 and square[1].x == 0, 'recentred copy')
check(cc.PhysicsShape:getPolyonCenter(square).x == 1, 'centre')
check(cc.PhysicsShapePolygon:calculateArea(square) == 4, 'area')
check(cc.PhysicsShapePolygon:calculateMoment('heavy', square) == nil, 'mass not a number')
check(type(cc.PhysicsShapePolygon:calculateMoment(1, square)) == 'number', 'moment')

-- Joints between two loose bodies, and one between boxes in the world.
local a = cc.PhysicsBody:create()
local b = cc.PhysicsBody:create()
local pin = cc.PhysicsJointPin:construct(a, b, {x = 1, y = 1})
check(tolua.type(pin) == 'cc.PhysicsJointPin' and pin:getBodyA() == a, 'pin joint')
check(cc.PhysicsJointLimit:construct(a, b, {x = 0, y = 0}, {x = 0, y = 0}, 1) == nil, 'five args')
local rotary = cc.PhysicsJointRotaryLimit:construct(a, b)
check(rotary:getMin() == 0 and rotary:getMax() == 0, 'rotary limit of two bodies')
check(cc.PhysicsJointPin:construct(nil, b, {x = 0, y = 0}) == nil, 'nil body')
check(#a:getJoints() == 2 and tolua.type(a:getJoints()[2]) == 'cc.PhysicsJointRotaryLimit', 'joints')
cc.PhysicsJoint:destroy(pin)
cc.PhysicsJoint:destroy()
check(pin:getTag() == nil and #a:getJoints() == 1, 'a destroyed joint is empty')
world:removeJoint(nil)
local distance = cc.PhysicsJointDistance:construct(boxes[1]:getPhysicsBody(),
                                                   boxes[2]:getPhysicsBody(), {x = 0, y = 0},
                                                   {x = 0, y = 0})
world:addJoint(distance)
world:addJoint(distance)
distance:setEnable(true)
distance:setEnable(true)
check(distance:getWorld() == world and distance:isEnabled(), 'joint in the world once')

-- Contact handlers.
local counts = {[53] = 0, [54] = 0, [55] = 0, [56] = 0}
local keptSolve
local listener = cc.EventListenerPhysicsContact:create()
listener:registerScriptHandler(function() error('replaced handler called') end, 53)
listener:registerScriptHandler(function(contact)
  counts[53] = counts[53] + 1
  check(contact:getEventCode() == 1, 'begin code')
  local data = contact:getContactData()
  check(data.POINT_MAX == 4 and #data.points >= 1, 'contact data')
  check(tolua.type(contact:getShapeA()):find('cc.PhysicsShape') == 1, 'shape a')
  return true
end, 53.9)
listener:registerScriptHandler(function(contact, solve)
  counts[54] = counts[54] + 1
  check(contact:getEventCode() == 2 and solve:getFriction() >= 0, 'pre-solve')
  keptSolve = solve
  return 1
end, 54)
listener:registerScriptHandler(function(contact, solve)
  counts[55] = counts[55] + 1
  check(contact:getEventCode() == 3 and solve:getRestitution() >= 0, 'post-solve')
end, 55)
listener:registerScriptHandler(function(contact)
  counts[56] = counts[56] + 1
  check(contact:getEventCode() == 4, 'separate')
end, 56)
listener:registerScriptHandler(function() error('type 57 registered') end, 57)
scene:getEventDispatcher():addEventListenerWithSceneGraphPriority(listener, scene)

-- Queries.
local rayHits = 0
local lastInfo
world:rayCast(function(w, info)
  rayHits = rayHits + 1
  lastInfo = info
end, {x = 10, y = 100}, {x = 390, y = 100})
check(rayHits == 1 and lastInfo.ended.x == 390 and lastInfo.start.x == 10, 'ray stops at nil')
check(tolua.type(lastInfo.shape) == 'cc.PhysicsShapeBox', 'ray shape')
rayHits = 0
world:rayCast(function() rayHits = rayHits + 1 return true end, {x = 10, y = 100}, {x = 390, y = 100})
check(rayHits == 3, 'ray sees every box')
world:rayCast('not a function', {x = 10, y = 100}, {x = 390, y = 100})
local rectHits = 0
world:queryRect(function(w, shape) rectHits = rectHits + 1 return false end,
                {x = 0, y = 50, width = 400, height = 100})
check(rectHits == 1, 'rect query stops at the first false')
local pointHits = 0
world:queryPoint(function(w, shape)
  pointHits = pointHits + 1
  check(w == world and shape:getBody() == boxes[2]:getPhysicsBody(), 'point query shape')
  return false
end, {x = 160, y = 100})
check(pointHits == 1 and #world:getShapes({x = 160, y = 100}) == 1, 'point query')
world:setDebugDrawMask(cc.PhysicsWorld.DEBUGDRAW_ALL)

-- A world whose scene nobody keeps dies with it at the end of the frame.
local lostWorld = cc.Scene:createWithPhysics():getPhysicsWorld()
check(lostWorld:getSpeed() == 1, 'a live world')

-- Real frames: the boxes fall onto the floor of the edge box and come to rest there (at most
-- 1200 frames).
local function resting(node)
  local body = node:getPhysicsBody()
  local y = node:getPositionY()
  return y > 5 and y < 30 and math.abs(body:getVelocity().y) < 1
end
local director = cc.Director:getInstance()
director:runWithScene(scene)
local frame = 0
local restedAt
frameLoop.everyFrame(function()
  frame = frame + 1
  if not restedAt then
    if resting(boxes[1]) and resting(boxes[2]) and resting(boxes[3]) then
      restedAt = frame
      for i = 1, 3 do
        local position = boxes[i]:getPhysicsBody():getPosition()
        check(near(position.x, boxes[i]:getPositionX()), 'node ' .. i .. ' follows its body')
      end
      check(counts[53] >= 3 and counts[54] > 0 and counts[55] > 0, 'contact handlers called')
      check(keptSolve:getFriction() == nil, 'a kept pre-solve object is empty')
      check(lostWorld:getSpeed() == nil, 'a world used after its scene died is empty')
      boxes[3]:removeFromParent()  -- its contacts with the floor separate
    end
    if frame >= 1200 then
      local state = {}
      for i = 1, 3 do
        state[i] = string.format('(%.2f, %.2f v %.2f)', boxes[i]:getPositionX(),
                                 boxes[i]:getPositionY(),
                                 boxes[i]:getPhysicsBody():getVelocity().y)
      end
      error('the boxes did not come to rest: ' .. table.concat(state, ' '))
    end
  elseif frame == restedAt + 2 then
    check(counts[56] >= 1, 'separate handler called')
    check(#world:getAllBodies() == 3, 'removed node took its body out')
    world:removeBody(1)
    world:removeBody(boxes[2]:getPhysicsBody())
    world:removeBody('neither')
    check(#world:getAllBodies() == 1, 'remove by tag and by body')
    os.exit(0)
  end
end)
