-- A scene of the three older label classes made through the bindings: a TrueType label with a
-- stroke and one flipped in x, a bitmap-font label with one letter tinted, and a
-- character-map label, over a dark layer. Nothing moves. Sets the global `scene`.
scene = cc.Scene:create()
scene:addChild(cc.LayerColor:create({r = 20, g = 40, b = 40, a = 255}))

local stroked = cc.LabelTTF:create('Kite', 'DejaVu Sans', 22)
stroked:setFontFillColor({r = 255, g = 230, b = 90})
stroked:enableStroke({r = 200, g = 40, b = 40}, 2)
stroked:setPosition(40, 104)
scene:addChild(stroked)

local flipped = cc.LabelTTF:create('Flip', 'DejaVu Sans', 18)
flipped:enableShadow({width = 2, height = -2}, 1, 0)
flipped:setFlippedX(true)
flipped:setPosition(116, 104)
scene:addChild(flipped)

local bitmap = cc.LabelBMFont:create('Hello', FNT)
bitmap:getLetter(0):setColor({r = 0, g = 255, b = 0})
bitmap:setPosition(64, 64)
scene:addChild(bitmap)

local digits = cc.LabelAtlas:_create('2024', PLIST)
digits:setColor({r = 120, g = 200, b = 255})
digits:setPosition(32, 12)
scene:addChild(digits)
