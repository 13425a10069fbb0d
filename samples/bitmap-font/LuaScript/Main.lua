-- A bitmap font: labels drawn from Fonts/arcade.fnt, a text file that says where each glyph
-- sits on its page, Fonts/arcade.png, and how far the pen moves after it. The glyphs keep the
-- colours they were drawn in. tools/fixtures/make_font_fixtures.py --sample made both files.

local function callShell(callType, params)
  return LuaObjcBridge.callStaticMethod("IOSGameShellCom", "callShellFunction",
                                        {callType = callType, jsonParams = params})
end
callShell("ToShell_Register_callGameFunction", function(event)
  if event == "ToGame_StartUp@BR@" then callShell("ToShell_ToCloseLogo", "") end
end)

local size = cc.Director:getInstance():getVisibleSize()
local scene = cc.Scene:create()
local layer = cc.LayerColor:create({r = 24, g = 30, b = 52, a = 255})
scene:addChild(layer)

local font = "Fonts/arcade.fnt"

local title = cc.Label:createWithBMFont(font, "BITMAP FONT")
title:setScale(1.5)
title:setPosition(size.width / 2, size.height - 120)
layer:addChild(title)

-- The kerning pairs of the file pull "AV" and "LT" together.
local kerned = cc.Label:createWithBMFont(font, "AVOID THE SALT!")
kerned:setPosition(size.width / 2, size.height - 260)
layer:addChild(kerned)

-- Several lines, centred (alignment 1): each line is the file's lineHeight below the last.
local lines = cc.Label:createWithBMFont(font, "SCORE 004250\nLEVEL 7", 1)
lines:setPosition(size.width / 2, size.height / 2)
layer:addChild(lines)

-- A label's colour multiplies the glyphs' own: white leaves them as drawn, this one turns the
-- gold green.
local tinted = cc.Label:createWithBMFont(font, "GAME OVER")
tinted:setColor({r = 120, g = 255, b = 160})
tinted:setScale(2)
tinted:setPosition(size.width / 2, 260)
layer:addChild(tinted)

cc.Director:getInstance():runWithScene(scene)
