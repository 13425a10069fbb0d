-- Labels and rich text: system-font labels with a shadow, a wrapped paragraph, a score in
-- a character map, a rich text of coloured runs and an image, and an HTML-like label.

local function callShell(callType, params)
  return LuaObjcBridge.callStaticMethod("IOSGameShellCom", "callShellFunction",
                                        {callType = callType, jsonParams = params})
end
callShell("ToShell_Register_callGameFunction", function(event)
  if event == "ToGame_StartUp@BR@" then callShell("ToShell_ToCloseLogo", "") end
end)

local size = cc.Director:getInstance():getVisibleSize()
local scene = cc.Scene:create()
local layer = cc.LayerColor:create({r = 28, g = 32, b = 48, a = 255})
scene:addChild(layer)

-- A title: any font name finds a system font (DejaVu Sans when the name is unknown).
local title = cc.Label:createWithSystemFont("Labels and rich text", "sans-serif", 40)
title:setTextColor({r = 255, g = 230, b = 150, a = 255})
title:enableShadow({r = 0, g = 0, b = 0, a = 255}, {width = 3, height = -3})
title:setPosition(size.width / 2, size.height - 80)
layer:addChild(title)

-- A paragraph wrapped to 520 points, centred (alignment 1).
local paragraph = cc.Label:createWithSystemFont(
  "Labels wrap to the width you give them and keep whole words together on each line.",
  "sans-serif", 26, {width = 520, height = 0}, 1)
paragraph:setTextColor({r = 210, g = 215, b = 230, a = 255})
paragraph:setPosition(size.width / 2, size.height - 200)
layer:addChild(paragraph)

-- A score drawn from a character map: cells of 16 x 24 starting at "0".
local score = cc.Label:createWithCharMap("Fonts/digits.plist")
score:setString("0042")
score:setScale(3)
score:setPosition(size.width / 2, size.height - 330)
layer:addChild(score)

-- Rich text: runs of their own colour and size, and an image, on one line.
local rich = ccui.RichText:create()
rich:pushBackElement(ccui.RichElementText:create(1, {r = 255, g = 90, b = 90}, 255,
                                                 "Red ", "sans-serif", 30))
rich:pushBackElement(ccui.RichElementText:create(2, {r = 110, g = 230, b = 130}, 255,
                                                 "green ", "sans-serif", 30))
rich:pushBackElement(ccui.RichElementImage:create(3, {r = 255, g = 255, b = 255}, 255,
                                                  "Image/badge.png"))
rich:pushBackElement(ccui.RichElementText:create(4, {r = 120, g = 170, b = 255}, 255,
                                                 " blue", "sans-serif", 30))
rich:setPosition(size.width / 2, size.height - 480)
layer:addChild(rich)

-- The game's HTML-like label: font colours, a line break and underlined text.
local html = CCHTMLLabel:createWithString(
  '<font color="#FFAA44">Markup</font> in a label:<br/><u>underlined</u> and ' ..
  '<font color="#88BBFF">blue</font>.', {width = 520, height = 200})
html:setPosition(60, 260)
layer:addChild(html)

cc.Director:getInstance():runWithScene(scene)
