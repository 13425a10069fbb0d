-- The tile map and parallax bindings. Set by the test: ORTHO, the path of the 8 by 4
-- orthogonal fixture map (ground row y holds gid 1 + (x + y) mod 8 from row 1 on; the
-- overlay's first row holds gid 6 with every flag combination).
local function check(cond, what) if not cond then error(what, 2) end end
local H, V = 0x80000000, 0x40000000

local map = cc.TMXTiledMap:create(ORTHO)
check(tolua.type(map) == 'cc.TMXTiledMap', 'map from a file')
check(cc.TMXTiledMap:create('no/such/map.tmx') == nil, 'unreadable map')
local size, tile = map:getMapSize(), map:getTileSize()
check(size.width == 8 and size.height == 4 and tile.width == 8 and tile.height == 8, 'sizes')
check(map:getMapOrientation() == 0, 'orthogonal')
check(map:getProperty('title') == 'test map' and map:getProperty('none') == nil, 'property')
check(map:getProperties().level == '3', 'properties')

-- Layers and their cells.
local ground, overlay = map:getLayer('ground'), map:getLayer('overlay')
check(tolua.type(ground) == 'cc.TMXLayer' and map:getLayer('hidden') == nil and
      map:getLayer('nothing') == nil, 'layers by name')
check(ground:getLayerName() == 'ground' and ground:getLayerSize().width == 8, 'layer')
check(ground:getMapTileSize().height == 8 and ground:getProperty('speed') == '2', 'layer data')
for y = 1, 3 do
  for x = 0, 7 do
    check(ground:getTileGIDAt({x = x, y = y}) == 1 + (x + y) % 8, 'gid at ' .. x .. ',' .. y)
  end
end
check(ground:getTileGIDAt({x = 0, y = 0}) == 0, 'empty cell')
check(overlay:getTileGIDAt({x = 1, y = 0}) == 6, 'the gid without its flags')
check(ground:getTileGIDAt({x = 1, y = 1}, {}) == nil, 'no Lua form for the flags output')
check(ground:getTileGIDAt({x = 8, y = 0}) == 0 and ground:getTileGIDAt({x = 0, y = -1}) == 0,
      'outside the layer')
local p = ground:getPositionAt({x = 0, y = 0})
check(p.x == 0 and p.y == 24, 'position of a cell')
local sprite = overlay:getTileAt({x = 1, y = 0})
check(tolua.type(sprite) == 'cc.Sprite' and overlay:getTileAt({x = 0, y = 1}) == nil,
      'tile sprite')
check(ground:getTileAt({x = 99, y = 99}) == nil, 'no sprite outside the layer')

ground:setTileGID(5, {x = 0, y = 0})
check(ground:getTileGIDAt({x = 0, y = 0}) == 5, 'set a tile')
ground:setTileGID(3, {x = 1, y = 0}, V)
check(ground:getTileGIDAt({x = 1, y = 0}) == 3, 'set a flipped tile')
ground:setTileGID({x = 2, y = 0}, 4)
check(ground:getTileGIDAt({x = 2, y = 0}) == 0, 'coordinate first does nothing')
ground:setTileGID(4, {x = 100, y = 0})
ground:removeTileAt({x = 0, y = 0})
check(ground:getTileGIDAt({x = 0, y = 0}) == 0, 'removed')
ground:removeTileAt({x = -5, y = 300})

local tileset = ground:getTileSet()
check(tolua.type(tileset) == 'cc.TMXTilesetInfo', 'tile set')
local r = tileset:getRectForGID(2)
check(r.x == 10 and r.y == 1 and r.width == 8 and r.height == 8, 'rect of gid 2')
ground:setTileSet(tileset)
ground:setTileSet(nil)
check(ground:getTileSet() == tileset, 'a nil tile set is refused')

-- Object groups.
local group = map:getObjectGroup('objects')
check(tolua.type(group) == 'cc.TMXObjectGroup' and map:getObjectGroup('nothing') == nil,
      'group by name')
check(group:getGroupName() == 'objects' and group:getProperty('kind') == 'enemies', 'group')
local offset = group:getPositionOffset()
check(offset.x == 8 and offset.y == 0, 'offset in points')
local spawn = group:getObject('spawn')
check(spawn.type == 'start' and spawn.x == 24 and spawn.y == 16 and spawn.hp == '12', 'object')
local objects = group:getObjects()
check(#objects == 3 and objects[2].name == 'zone' and #objects[2].points == 3, 'objects')

local made = {cc.TMXObjectGroup:new(), cc.TMXObjectGroup:new()}
made[1]:setGroupName('first')
made[2]:setGroupName('second')
made[2]:setObjects({{name = 'a'}, {name = 'b'}})
made[2]:setProperties({colour = 'red'})
map:setObjectGroups({made[1], 42, made[2]})
local groups = map:getObjectGroups()
check(#groups == 2 and groups[1] == made[1] and groups[2] == made[2], 'only groups are kept')
check(map:getObjectGroup('second'):getObject('b').name == 'b', 'objects set from Lua')
check(groups[2]:getProperty('colour') == 'red', 'properties set from Lua')

local info = cc.TMXLayerInfo:new()
info:setProperties({a = 'x'})
check(info:getProperties().a == 'x', 'layer info properties')

-- A parallax node places each child at ratio × its position + offset, in its parent's space:
-- the child's own position is offset + (ratio - 1) × the node's position.
local parallax = cc.ParallaxNode:create()
check(tolua.type(parallax) == 'cc.ParallaxNode', 'parallax node')
parallax:setPosition(-100, -100)
local near, far = cc.Node:create(), cc.Node:create()
parallax:addChild(near, 0, {x = 0.5, y = 0.5}, {x = 1, y = 1})
parallax:addChild(far, 1, {x = 0.25, y = 0}, {x = 10, y = 20})
local x, y = near:getPosition()
check(x == 51 and y == 51, 'placed when added: ' .. x .. ',' .. y)
x, y = far:getPosition()
check(x == 85 and y == 120, 'second child: ' .. x .. ',' .. y)
parallax:addChild(cc.Node:create(), 0, {x = 1, y = 1})
parallax:addChild(nil, 0, {x = 1, y = 1}, {x = 0, y = 0})
check(parallax:getChildrenCount() == 2, 'three arguments or no child do nothing')
parallax:removeAllChildrenWithCleanup(true)
check(parallax:getChildrenCount() == 0, 'children removed')
