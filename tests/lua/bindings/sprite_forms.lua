-- The generated sprite, progress-timer, clipping, motion-streak and node-grid bindings.
-- Set by the test: IMAGE, the path of a 96 by 96 picture, and the sprite frame "badge-left",
-- its left half.
local function check(cond, what) if not cond then error(what, 2) end end
local function sameRect(r, x, y, w, h)
  return r.x == x and r.y == y and r.width == w and r.height == h
end

-- Creation forms.
local whole = cc.Sprite:create(IMAGE)
check(tolua.type(whole) == 'cc.Sprite', 'sprite from a file')
check(whole:getContentSize().width == 96 and sameRect(whole:getTextureRect(), 0, 0, 96, 96),
      'whole picture')
local texture = whole:getTexture()
check(tolua.type(texture) == 'cc.Texture2D', 'texture')
local part = cc.Sprite:create(IMAGE, {x = 8, y = 16, width = 32, height = 24})
check(sameRect(part:getTextureRect(), 8, 16, 32, 24), 'sprite from a rectangle')
-- The engine shows its placeholder for a file it cannot read; an empty name gives no sprite.
local missing = cc.Sprite:create('no/such/picture.png')
check(tolua.type(missing) == 'cc.Sprite' and missing:getTexture() ~= texture, 'missing file')
check(cc.Sprite:create('') == nil, 'empty name')
check(cc.Sprite:create(IMAGE, {x = 0, y = 0, width = 1, height = 1}, true) == nil,
      'three arguments match no form')
check(tolua.type(cc.Sprite:create()) == 'cc.Sprite', 'empty sprite')
local framed = cc.Sprite:createWithSpriteFrameName('badge-left')
check(sameRect(framed:getTextureRect(), 0, 0, 48, 96), 'sprite from a frame name')
local a = cc.Sprite:createWithTexture(texture, {x = 0, y = 0, width = 10, height = 20})
local b = cc.Sprite:createWithTexture(texture, {x = 0, y = 0, width = 10, height = 20}, false)
check(not a:isTextureRectRotated() and not b:isTextureRectRotated(), 'unrotated by default')
check(cc.Sprite:createWithTexture(texture):getContentSize().height == 96, 'whole texture')
local frame = framed:getSpriteFrame()
check(tolua.type(frame) == 'cc.SpriteFrame', 'frame of a sprite')
check(sameRect(cc.Sprite:createWithSpriteFrame(frame):getTextureRect(), 0, 0, 48, 96),
      'sprite from a frame object')
check(framed:isFrameDisplayed(frame) and not whole:isFrameDisplayed(frame), 'frame displayed')

-- Frames, textures and rectangles changed afterwards.
local sprite = cc.Sprite:create(IMAGE)
sprite:setSpriteFrame('badge-left')
check(sameRect(sprite:getTextureRect(), 0, 0, 48, 96), 'frame by name')
sprite:setSpriteFrame(cc.Sprite:create(IMAGE):getSpriteFrame())
check(sameRect(sprite:getTextureRect(), 0, 0, 96, 96), 'frame by object')
sprite:setSpriteFrame(nil)
check(sameRect(sprite:getTextureRect(), 0, 0, 96, 96), 'a nil frame changes nothing')
sprite:setTextureRect({x = 1, y = 2, width = 3, height = 4})
check(sameRect(sprite:getTextureRect(), 1, 2, 3, 4), 'texture rect')
sprite:setTextureRect({x = 0, y = 0, width = 5, height = 5}, true)
check(sameRect(sprite:getTextureRect(), 1, 2, 3, 4), 'two arguments match no form')
sprite:setTextureRect({x = 0, y = 0, width = 6, height = 7}, true, {width = 10, height = 12})
check(sprite:isTextureRectRotated() and sprite:getContentSize().width == 10, 'rotated rect')
sprite:setVertexRect({x = 0, y = 0, width = 2, height = 2})
check(sameRect(sprite:getTextureRect(), 0, 0, 2, 2), 'vertex rect')
local other = cc.Sprite:create()
other:setTexture(IMAGE)
check(other:getTexture() == texture, 'texture by file name')
other:setTexture(cc.Sprite:createWithSpriteFrameName('badge-left'):getTexture())
check(other:getTexture() == texture, 'texture by object')
sprite:setFlippedX(true)
check(sprite:isFlippedX() and not sprite:isFlippedY(), 'flipped x')
sprite:setFlippedY(true)
check(sprite:isFlippedY(), 'flipped y')
check(sprite:getBatchNode() == nil and sprite:getTextureAtlas() == nil, 'outside a batch')
sprite:setTextureAtlas(nil)
sprite:setAtlasIndex(3)
check(sprite:getAtlasIndex() == 3, 'atlas index')
sprite:setDirty(true)
check(sprite:isDirty(), 'dirty')
check(type(sprite:getOffsetPosition().x) == 'number', 'offset position')
sprite:addChild(cc.Sprite:create())
sprite:removeAllChildrenWithCleanup(true)
check(sprite:getChildrenCount() == 0, 'children removed')
check(cc.Sprite.getTexture(cc.Node:create()) == nil, 'a node is not a sprite')

-- Progress timer.
local timer = cc.ProgressTimer:create(cc.Sprite:create(IMAGE))
check(tolua.type(timer) == 'cc.ProgressTimer', 'timer')
check(timer:getContentSize().width == 96 and tolua.type(timer:getSprite()) == 'cc.Sprite',
      'timer sprite')
timer:setType(1)
timer:setPercentage(40)
check(timer:getType() == 1 and timer:getPercentage() == 40, 'bar at 40')
timer:setReverseDirection(true)
check(timer:isReverseDirection(), 'reverse direction')
timer:setMidpoint({x = 0, y = 0.5})
timer:setBarChangeRate({x = 1, y = 0})
check(timer:getMidpoint().x == 0 and timer:getBarChangeRate().y == 0, 'midpoint and rate')

-- Clipping node.
local clip = cc.ClippingNode:create()
check(clip:getStencil() == nil, 'no stencil')
local stencil = cc.Node:create()
local clipped = cc.ClippingNode:create(stencil)
check(clipped:getStencil() == stencil, 'the same stencil value')
clipped:setInverted(true)
clipped:setAlphaThreshold(0.5)
check(clipped:isInverted() and clipped:getAlphaThreshold() == 0.5, 'inverted, threshold')
clipped:setStencil(nil)
check(clipped:getStencil() == nil, 'stencil removed')

-- Motion streak: the texture form first, then the path form.
local white = {r = 255, g = 255, b = 255}
local byTexture = cc.MotionStreak:create(0.5, 1, 8, white, texture)
check(byTexture:getTexture() == texture, 'streak with a texture')
local byPath = cc.MotionStreak:create(0.5, 1, 8, white, IMAGE)
check(byPath:getTexture() == texture, 'streak with a path')
byPath:setFastMode(true)
byPath:setStartingPositionInitialized(true)
check(byPath:isFastMode() and byPath:isStartingPositionInitialized(), 'streak flags')
byPath:tintWithColor({r = 1, g = 2, b = 3})
byPath:reset()

-- Node grid.
local grid = cc.NodeGrid:create()
check(tolua.type(grid) == 'cc.NodeGrid' and grid:getGrid() == nil, 'node grid')
grid:setTarget(cc.Node:create())
grid:setGrid(nil)
