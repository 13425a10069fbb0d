-- The TMX parse results, layers made from them, the tile map atlas and the parallax node.
-- Set by the test: ORTHO (the 8 by 4 fixture map), MAPS (its folder), ATLAS_TILES and
-- ATLAS_MAP (the atlas's tiles and 2 by 2 TGA map: (0, 1) holds 7 and (1, 0) holds 5).
local function check(cond, what) if not cond then error(what, 2) end end

-- Map infos from a file and from text, no Lua base, only their own functions.
local info = cc.TMXMapInfo:create(ORTHO)
check(tolua.type(info) == 'cc.TMXMapInfo' and info.retain == nil, 'info without a Lua base')
check(cc.TMXMapInfo:create('no/such.tmx') == nil, 'unreadable file')
check(info:getMapSize().width == 8 and info:getTileSize().height == 8, 'sizes')
check(info:getOrientation() == 0 and info:getTMXFileName():find('ortho.tmx') ~= nil, 'file')
local layers = info:getLayers()
check(#layers >= 2 and tolua.type(layers[1]) == 'cc.TMXLayerInfo', 'layer infos')
local tilesets = info:getTilesets()
check(#tilesets == 1 and tolua.type(tilesets[1]) == 'cc.TMXTilesetInfo', 'tileset infos')
check(tolua.type(info:getObjectGroups()[1]) == 'cc.TMXObjectGroup', 'object groups')
check(info:getProperties().title == 'test map', 'map properties')
local file = assert(io.open(ORTHO))
local text = file:read('*a')
file:close()
local fromText = cc.TMXMapInfo:createWithXML(text, MAPS)
check(fromText and fromText:getMapSize().height == 4, 'info from text')
check(cc.TMXMapInfo:createWithXML('<map', MAPS) == nil, 'broken text')

-- Accessors store what they are given.
local blank = cc.TMXMapInfo:new()
blank:setOrientation(2)
blank:setParentGID(9)
blank:setStoringCharacters(true)
blank:setCurrentString('abc')
blank:setTileProperties({['3'] = {kind = 'rock'}})
blank:setLayers({layers[1], 5, layers[2]})
check(blank:getOrientation() == 2 and blank:getParentGID() == 9 and blank:isStoringCharacters() and
      blank:getCurrentString() == 'abc', 'stored values')
check(blank:getTileProperties()['3'].kind == 'rock', 'int-keyed properties, keys as text')
check(#blank:getLayers() == 2 and blank:getLayers()[2] == layers[2], 'numbers skipped')
check(blank:parseXMLString(text) == true, 'parse text into an info')

-- Layers made by scripts: sizes must match the cells.
local layer = cc.TMXLayer:create(tilesets[1], layers[1], info)
check(tolua.type(layer) == 'cc.TMXLayer' and layer:getLayerSize().width == 8, 'layer')
layer:setupTiles()
layer:setLayerSize({width = 4, height = 8})
check(layer:getLayerSize().width == 4, 'a size of the same cell count')
layer:setLayerSize({width = 5, height = 5})
check(layer:getLayerSize().width == 4, 'a size of another cell count is refused')
layer:setLayerSize({width = 8, height = 4})
check(layer:setTiles({1, 2, 3}) == nil, 'no Lua form of the cells')
layer:setTileGID(2, {x = 1, y = 1}, 1073741824)
check(layer:getTileGIDAt({x = 1, y = 1}) == 2, 'the vertical flip as flags')
check(layer:getTileGIDAt({x = 8, y = 0}) == 0 and layer:getTileAt({x = -1, y = 0}) == nil,
      'outside the layer')
layer:removeTileAt({x = 40, y = 40})
local empty = cc.TMXLayer:new()
check(tolua.type(empty) == 'cc.TMXLayer' and empty:getLayerSize().width == 0, 'an empty layer')
check(empty:getTileGIDAt({x = 0, y = 0}) == 0, 'no cells')
check(empty:initWithTilesetInfo(tilesets[1], layers[1], info) == true, 'initialised')
empty:setupTiles()
check(empty:getLayerSize().width == 8 and empty:getTileGIDAt({x = 3, y = 2}) ==
      layer:getTileGIDAt({x = 3, y = 2}), 'cells of the layer info')
check(cc.TMXLayer:create(tilesets[1], nil, info) == nil, 'a layer info is needed')

-- The tile map atlas: colour tables, coordinates outside the map refused.
local atlas = cc.TileMapAtlas:create(ATLAS_TILES, ATLAS_MAP, 8, 8)
check(tolua.type(atlas) == 'cc.TileMapAtlas', 'atlas')
local cell = atlas:getTileAt({x = 0, y = 1})
check(cell.r == 7 and cell.g == 0 and cell.b == 0, 'cell colour table')
atlas:setTile({r = 3, g = 0, b = 0}, {x = 1, y = 0})
check(atlas:getTileAt({x = 1, y = 0}).r == 3, 'set a cell')
atlas:setTile({r = 3, g = 0, b = 0}, {x = 5, y = 5})
check(atlas:getTileAt({x = 5, y = 5}).r == 0, 'outside the map')
check(atlas:getTGAInfo() == nil and atlas:setTGAInfo(1, 2, 3) == nil, 'no Lua form of the image')
check(cc.TileMapAtlas:new():initWithTileFile(ATLAS_TILES, ATLAS_MAP, 8, 8) == true, 'init')
check(cc.TileMapAtlas:create(ATLAS_TILES, 'no.tga', 8, 8) == nil, 'missing map')

-- The parallax node.
local parallax = cc.ParallaxNode:create()
parallax:addChild(cc.Node:create(), 1, {x = 0.5, y = 1}, {x = 0, y = 0})
check(#parallax:getChildren() == 1 and parallax:addChild(cc.Node:create(), 1, {x = 1, y = 1}) == nil,
      'the four-argument form only')
check(parallax:getParallaxArray() == nil and parallax:setParallaxArray({}) == nil,
      'no Lua form of the parallax array')
