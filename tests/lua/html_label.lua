-- The rich-text label as a game script uses it: a font registered by alias, a label made
-- from markup, its defaults, its packed preferred size, and text set and appended.
local helper = require 'modules.helper'
local expectEqual = helper.expectEqual

local dejavu = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
expectEqual(FontUtils:createFont('html-script', dejavu, 0xffffffff, 20), true, 'font')

-- A global class of its own: the cc table gains no field.
expectEqual(cc.CCHTMLLabel, nil, 'not in cc')
expectEqual(tolua.type(CCHTMLLabel:create()), 'cc.CCHTMLLabel', 'Lua type')

local label = CCHTMLLabel:createWithString('<font color="#FF0000">red</font> text',
                                           {width = 200, height = 0})
expectEqual(tolua.type(label), 'cc.CCHTMLLabel', 'createWithString')
expectEqual(label:getDefaultFontAlias(), 'default', 'alias defaults to "default"')
expectEqual(label:getString(), '<font color="#FF0000">red</font> text', 'text')
expectEqual(label:isPlainMode(), false, 'plain mode')
expectEqual(label:getDefaultColor(), 0xffffffff, 'colour')
expectEqual(label:getDefaultAlignment(), 0, 'alignment')
expectEqual(label:isDefaultWrapline(), true, 'wrap line')
expectEqual(label:getDefaultSpacing(), 1, 'spacing')
expectEqual(label:getDefaultPadding(), 0, 'padding')
local size = label:getContentSize()
expectEqual(size.width > 0 and size.height > 0, true, 'laid out')

label = CCHTMLLabel:createWithString('one', {width = 300.7, height = 40}, 'html-script', true)
expectEqual(label:getDefaultFontAlias(), 'html-script', 'given alias')
local preferred = label:getPreferredSize()
expectEqual(preferred.width, 300, 'width truncated')
expectEqual(preferred.height, 40, 'height')
label:setPreferredSize({width = 70000, height = -2})
preferred = label:getPreferredSize()
expectEqual(preferred.width, 4464, 'low 16 bits')
expectEqual(preferred.height, -2, 'signed')
label:setPreferredSize(nil)
preferred = label:getPreferredSize()
expectEqual(preferred.width, 0, 'nil width')
expectEqual(preferred.height, 0, 'nil height')

local before = label:getContentSize().height
label:appendString('<br/>two')
expectEqual(label:getString(), 'one<br/>two', 'appended')
expectEqual(label:getContentSize().height > before, true, 'grows')
label:setDefaultSpacing(70000)
expectEqual(label:getDefaultSpacing(), 4464, '16-bit spacing')
-- Listeners: registered and removed by their functions (touches: html_label_touch.lua).
local heard = function(id, name, value) end
label:registerLuaClickListener(heard)
label:registerLuaMovedListener(heard)
label:removeLuaListener(heard)
label:removeLuaListener(heard)
label:setPlainMode(true)
expectEqual(label:isPlainMode(), true, 'plain mode on')
expectEqual(label:initWithString('again', {width = 10, height = 10}), true, 'init')
expectEqual(label:getString(), 'again', 'init text')

os.exit(0)
