-- The generated sprite-frame and animation bindings. Set by the test: SHEET, the path of a
-- 64 by 64 picture whose frames "f1_quad.png" (0, 0, 32, 16) and "f1_dot.png" (0, 16, 12, 10,
-- offset (2, -3), original size 20 by 20) are in the sprite-frame cache.
local function check(cond, what) if not cond then error(what, 2) end end
local function sameRect(r, x, y, w, h)
  return r.x == x and r.y == y and r.width == w and r.height == h
end

-- Frames of the sheet.
local quad = cc.Sprite:createWithSpriteFrameName('f1_quad.png'):getSpriteFrame()
local dot = cc.Sprite:createWithSpriteFrameName('f1_dot.png'):getSpriteFrame()
check(tolua.type(quad) == 'cc.SpriteFrame' and sameRect(quad:getRect(), 0, 0, 32, 16), 'quad')
check(sameRect(dot:getRectInPixels(), 0, 16, 12, 10), 'dot rectangle')
check(dot:getOffset().x == 2 and dot:getOffset().y == -3, 'dot offset')
check(dot:getOriginalSize().width == 20 and dot:getOriginalSizeInPixels().height == 20, 'size')
local texture = quad:getTexture()
check(tolua.type(texture) == 'cc.Texture2D' and texture:getPixelsWide() == 64, 'sheet texture')

-- Made by scripts.
local made = cc.SpriteFrame:create(SHEET, {x = 4, y = 8, width = 16, height = 8})
check(sameRect(made:getRect(), 4, 8, 16, 8) and not made:isRotated(), 'from a file')
local turned = cc.SpriteFrame:createWithTexture(texture, {x = 0, y = 0, width = 8, height = 4},
                                                true, {x = 1, y = 1}, {width = 10, height = 6})
check(turned:isRotated() and turned:getOffsetInPixels().x == 1, 'rotated, with an offset')
check(turned:getOriginalSizeInPixels().width == 10, 'original size')
check(cc.SpriteFrame:createWithTexture(nil, {x = 0, y = 0, width = 8, height = 4}) == nil,
      'no frame without a texture')
check(cc.SpriteFrame:create(SHEET) == nil, 'one argument matches no form')
local copy = made:clone()
check(copy ~= made and sameRect(copy:getRect(), 4, 8, 16, 8), 'clone')
copy:setRect({x = 1, y = 2, width = 3, height = 4})
copy:setOffset({x = 5, y = 6})
copy:setOriginalSize({width = 7, height = 8})
copy:setRotated(true)
check(sameRect(copy:getRect(), 1, 2, 3, 4) and copy:getOffset().y == 6, 'rectangle, offset')
check(copy:getOriginalSize().height == 8 and copy:isRotated(), 'size, rotation')
copy:setRectInPixels({x = 2, y = 2, width = 2, height = 2})
copy:setOffsetInPixels({x = 3, y = 3})
copy:setOriginalSizeInPixels({width = 9, height = 9})
check(sameRect(copy:getRectInPixels(), 2, 2, 2, 2) and copy:getOffsetInPixels().x == 3
      and copy:getOriginalSizeInPixels().width == 9, 'in pixels')
check(copy:setTexture(nil) == nil and copy:getTexture() == texture, 'nil texture refused')
check(copy:initWithTexture(texture, {x = 0, y = 0, width = 4, height = 4}) == true, 'init')
check(copy:initWithTexture(texture, {x = 0, y = 0, width = 4, height = 4}, true) == nil,
      'three arguments match no form')
check(copy:initWithTextureFilename(SHEET, {x = 0, y = 0, width = 4, height = 4}, false,
                                   {x = 0, y = 0}, {width = 4, height = 4}) == true,
      'init from a file')

-- Animation frames.
local info = {name = 'hit', points = {1, 2, 3}, nested = {deep = {yes = true}}}
local frame = cc.AnimationFrame:create(quad, 2, info)
check(frame:getSpriteFrame() == quad and frame:getDelayUnits() == 2, 'animation frame')
local back = frame:getUserInfo()
-- Numbers in a converted table come back as their text.
check(back.name == 'hit' and tonumber(back.points[3]) == 3 and back.nested.deep.yes == true,
      'user info')
frame:setUserInfo({})
check(next(frame:getUserInfo()) == nil, 'user info replaced')
frame:setDelayUnits(3)
check(frame:clone():getDelayUnits() == 3, 'clone')
check(frame:setSpriteFrame(nil) == nil and frame:getSpriteFrame() == quad, 'nil frame refused')
frame:setSpriteFrame(dot)
check(frame:getSpriteFrame() == dot, 'frame replaced')

-- Animations.
local plain = cc.Animation:createWithSpriteFrames({quad, dot})
check(plain:getDelayPerUnit() == 0 and plain:getLoops() == 1, 'default delay and loops')
check(#plain:getFrames() == 2 and plain:getTotalDelayUnits() == 2, 'two frames')
local listed = cc.Animation:create({frame, cc.AnimationFrame:create(quad, 1, {})}, 0.5)
check(listed:getLoops() == 1 and listed:getDuration() == 2, 'frames with a delay')
local frames = listed:getFrames()
check(tolua.type(frames[1]) == 'cc.AnimationFrame' and frames[1] == frame
      and frames[2]:getSpriteFrame() == quad, 'frames in order')
check(cc.Animation:create({frame}) == nil, 'one argument matches no form')
check(cc.Animation:create(5, 1) == nil, 'frames must be a table')
check(#cc.Animation:createWithSpriteFrames({1, 2, 'x'}):getFrames() == 0, 'non-objects skipped')
listed:setFrames({})
check(#listed:getFrames() == 0, 'emptied')
local built = cc.Animation:create()
built:addSpriteFrame(quad)
built:addSpriteFrameWithFile(SHEET)
built:addSpriteFrameWithTexture(texture, {x = 0, y = 16, width = 12, height = 10})
check(built:addSpriteFrame(nil) == nil and #built:getFrames() == 3, 'frames added')
built:setDelayPerUnit(0.25)
built:setLoops(2)
built:setRestoreOriginalFrame(true)
check(built:getDuration() == 0.75 and built:getLoops() == 2 and built:getRestoreOriginalFrame(),
      'animation settings')
check(built:clone():getLoops() == 2, 'clone')

-- Run by the test with Animate: the quad for 0.1 s, then the dot for 0.1 s.
ANIMATION = cc.Animation:createWithSpriteFrames({quad, dot}, 0.1, 1)
