-- cc.DrawPrimitives from a GL node's draw handler, in a 64 x 64 view with the 2D projection:
-- the handler loads the node's model-view table with kmGLLoadMatrix between a push and a
-- pop, and draws a filled rectangle, a polygon outline, a filled circle, lines, points and
-- a spline. Sets the global `scene`.
cc.Director:getInstance():setProjection(0)
scene = cc.Scene:create()
scene:addChild(cc.LayerColor:create({r = 0, g = 0, b = 0, a = 255}))

local node = cc.GLNode:create()
node:setPosition(4, 4)
scene:addChild(node)
local P = cc.DrawPrimitives
node:registerScriptDrawHandler(function(transform)
  kmGLPushMatrix()
  kmGLLoadMatrix(transform)
  P.drawSolidRect({x = 0, y = 0}, {x = 20, y = 20}, {r = 1, g = 0, b = 0, a = 1})
  P.drawColor4B(255, 255, 0, 255)
  P.drawPoly({{x = 30, y = 2}, {x = 54, y = 2}, {x = 42, y = 22}}, 3, true)
  P.drawSolidPoly({{x = 30, y = 30}, {x = 40, y = 30}, {x = 35, y = 40}}, 3,
                  {r = 0, g = 1, b = 1, a = 1})
  P.drawColor4F(0, 0, 1, 1)
  P.drawSolidCircle({x = 12, y = 44}, 8, 0, 24)
  P.drawColor4F(1, 1, 1, 1)
  P.drawLine({x = 0, y = 56}, {x = 56})            -- a point without y is at y = 0
  P.drawCircle({x = 46, y = 46}, 6, 0, 16, true, 1.5)
  P.setPointSize(3)
  P.drawPoints({{x = 2, y = 28}, {x = 6, y = 28}}, 2)
  P.drawPoints({{x = 99, y = 99}}, 0)               -- n = 0 draws nothing
  P.drawCatmullRom({{x = 22, y = 50}, {x = 28, y = 58}, {x = 34, y = 50}}, 12)
  P.drawCatmullRom({}, 12)                          -- no control points: nothing
  kmGLPopMatrix()
end)
