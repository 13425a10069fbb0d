-- A GL node drawing with raw GL calls between two sprites, in a 64 x 64 view with the 2D
-- projection. Its handler compiles its own shader, fills a buffer with bufferData and draws
-- a green triangle with vertexAttribPointer and drawArrays, placed by the translation of the
-- model-view table it receives; then it leaves its program and buffer bound for the engine
-- to clean up. A second GL node's handler raises an error every frame and leaves a matrix
-- pushed: the frame goes on. Set by the test: SHIP (an image). Sets the globals `scene`,
-- `glNode`, `calls` and `lastTable`.
local function check(cond, what) if not cond then error(what, 2) end end

cc.Director:getInstance():setProjection(0)
scene = cc.Scene:create()
scene:addChild(cc.LayerColor:create({r = 10, g = 10, b = 40, a = 255}))

local before = cc.Sprite:create(SHIP)
before:setPosition(14, 50)
before:setScale(0.2)
scene:addChild(before, 1)

local node = cc.GLNode:create()
glNode = node
check(tolua.type(node) == 'cc.GLNode', 'a cc.GLNode')
node:setPosition(32, 16)
scene:addChild(node, 2)

local vs = [[
attribute vec2 a_position;
uniform vec2 u_offset;
void main() { gl_Position = vec4((a_position + u_offset) / 32.0 - 1.0, 0.0, 1.0); }
]]
local fs = [[
precision mediump float;
uniform vec4 u_colour;
void main() { gl_FragColor = u_colour; }
]]

local function shader(kind, source)
  local id = gl._createShader(kind)
  gl._shaderSource(id, source)
  gl._compileShader(id)
  check(gl._getShaderParameter(id, gl.COMPILE_STATUS or 0x8B81) == 1,
        'compiled: ' .. gl._getShaderInfoLog(id))
  return id
end

local program, buffer, offsetAt, colourAt
calls = 0
node:registerScriptDrawHandler(function(transform, changed)
  calls = calls + 1
  lastTable = transform
  check(type(changed) == 'boolean', 'the flag is a boolean')
  if not program then
    program = gl._createProgram()
    gl._attachShader(program, shader(0x8B31, vs))
    gl._attachShader(program, shader(0x8B30, fs))
    gl._bindAttribLocation(program, 0, 'a_position')
    gl._linkProgram(program)
    check(gl._getProgramParameter(program, 0x8B82) == 1, 'linked')
    offsetAt = gl._getUniformLocation(program, 'u_offset')
    colourAt = gl._getUniformLocation(program, 'u_colour')
    buffer = gl._createBuffer()
    gl._bindBuffer(0x8892, buffer)
    gl.bufferData(0x8892, 6, {-12, 0, 12, 0, 0, 24}, 0x88E4)
  end
  gl._useProgram(program)
  gl.uniform2f(offsetAt, transform[13], transform[14])
  gl.uniform4f(colourAt, 0, 1, 0, 1)
  gl._bindBuffer(0x8892, buffer)
  -- Only the position array: others left enabled by the engine point at client memory.
  gl.glEnableVertexAttribs(1)
  gl.vertexAttribPointer(0, 2, 0x1406, false, 0, 0)
  gl.drawArrays(4, 0, 3)
end)

local failing = cc.GLNode:create()
scene:addChild(failing, 3)
failing:registerScriptDrawHandler(function()
  kmGLPushMatrix()
  kmGLTranslatef(100, 100, 0)
  error('a handler that fails')
end)

local after = cc.Sprite:create(SHIP)
after:setPosition(50, 50)
after:setScale(0.2)
scene:addChild(after, 4)
