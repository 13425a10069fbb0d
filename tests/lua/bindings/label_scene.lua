-- A scene of labels made through the bindings: TrueType with an outline and a shadow, a
-- bitmap font, a character map tinted green and a system-font label, over a dark layer.
-- Nothing moves, so every frame is the same. Sets the global `scene`.
scene = cc.Scene:create()
scene:addChild(cc.LayerColor:create({r = 30, g = 30, b = 50, a = 255}))

local title = cc.Label:createWithTTF({fontFilePath = SANS, fontSize = 22, outlineSize = 1}, 'Kite')
title:setTextColor({r = 255, g = 230, b = 90, a = 255})
title:enableOutline({r = 200, g = 40, b = 40, a = 255})
title:setPosition(64, 108)
scene:addChild(title)

local shadowed = cc.Label:createWithTTF('Shadow', SANS, 16)
shadowed:enableShadow({r = 0, g = 0, b = 0, a = 255}, {width = 2, height = -2})
shadowed:setPosition(64, 80)
scene:addChild(shadowed)

local bitmap = cc.Label:createWithBMFont(FNT, 'Hello', 1)
bitmap:setPosition(64, 55)
scene:addChild(bitmap)

local digits = cc.Label:createWithCharMap(PLIST)
digits:setString('42')
digits:setColor({r = 0, g = 255, b = 120})
digits:setPosition(32, 22)
scene:addChild(digits)

local system = cc.Label:createWithSystemFont('sys', 'sans-serif', 16)
system:setTextColor({r = 120, g = 200, b = 255, a = 255})
system:setPosition(96, 22)
scene:addChild(system)
