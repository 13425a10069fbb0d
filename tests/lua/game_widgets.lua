-- The game's screen placement and colour-filter sprite as scripts use them.
local helper = require 'modules.helper'
local expectEqual = helper.expectEqual

-- VisibleRect: the visible area grown by one point on every side.
local director = cc.Director:getInstance()
local origin, visible = director:getVisibleOrigin(), director:getVisibleSize()
local rect = VisibleRect:rect()
expectEqual(rect.x, origin.x - 1, 'rect x')
expectEqual(rect.width, visible.width + 2, 'rect width')
local centre = VisibleRect:center()
expectEqual(centre.x, rect.x + rect.width / 2, 'center x')
expectEqual(VisibleRect:topRight().y, rect.y + rect.height, 'topRight y')
expectEqual(VisibleRect:SFGetScale(), 1, 'scale')
expectEqual(VisibleRect:autoFontSize(17), 17, 'font size')
expectEqual(VisibleRect:getScaleSize({width = 3, height = 4}).height, 4, 'scale size')

local target = cc.Node:create()
target:setContentSize({width = 300, height = 200})
local node = cc.Node:create()
node:setContentSize({width = 100, height = 50})
node:setAnchorPoint({x = 0.5, y = 0.5})
VisibleRect:relativePosition(node, target, 0x100 + 0x20)
expectEqual(node:getPositionX(), 350, 'right of')
expectEqual(node:getPositionY(), 225, 'above')
-- The defaults: centred on the target, no offset.
VisibleRect:relativePosition(node, target)
expectEqual(node:getPositionX(), 150, 'centred x')
VisibleRect:relativePosition(node, target, 0x8 + 0x4, {x = 3, y = 4})
expectEqual(node:getPositionX(), 53, 'offset x')
-- A nil node is logged and refused: nothing happens, nothing is returned.
expectEqual(VisibleRect:relativePosition(nil, target), nil, 'nil node')
expectEqual(VisibleRect:nodeSize(nil), nil, 'nil node size')
expectEqual(VisibleRect:nodeSize(node).width, 100, 'node size')
node:setScale(3)
VisibleRect:autoSizeNode(node)
expectEqual(node:getScale(), 1, 'auto size')

-- ColorSprite: a cc.Sprite with filters.
-- A missing picture shows the placeholder texture, filtered like any other.
local sprite = ColorSprite:create('no/such/picture.png', 3)
expectEqual(tolua.type(sprite), 'ColorSprite', 'Lua type')
expectEqual(sprite:getContentSize().width > 0, true, 'initialised')
sprite:setSpriteSky()
sprite:setSpriteNormal()
sprite:setSpriteColor(9)
sprite:setPosition(10, 20)  -- a cc.Sprite and cc.Node function
expectEqual(sprite:getPositionY(), 20, 'node function')
local blank = ColorSprite:new()
expectEqual(tolua.type(blank), 'ColorSprite', 'new')
expectEqual(blank:initWithTexture(sprite:getTexture(), {x = 0, y = 0, width = 2, height = 2}),
            true, 'initWithTexture')
expectEqual(blank:getContentSize().width, 2, 'rect size')
expectEqual(ColorSprite:create(''), nil, 'empty name')
expectEqual(ColorSprite:createWithSpriteFrame(nil), nil, 'nil frame')

os.exit(0)
