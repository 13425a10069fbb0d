-- The "gl" table with a current context: every entry that hands GL a buffer refuses a count
-- that does not cover what GL reads or writes, a negative count and one above the cap; the
-- pointer rules; the queries' edge cases; the argument conversions GL can observe.
local function check(cond, what) if not cond then error(what, 2) end end

-- Runs f(...) and checks that it raised the entry's message.
local function raises(glName, f, ...)
  local ok, err = pcall(f, ...)
  check(not ok, glName .. ' should have raised')
  check(string.find(err, "error in function '" .. glName .. "'.", 1, true),
        'message of ' .. glName .. ': ' .. tostring(err))
end

local TEXTURE_2D, RGBA, RGB, UBYTE, USHORT, FLOAT = 0x0DE1, 0x1908, 0x1907, 0x1401, 0x1403, 0x1406
local ARRAY, ELEMENTS, STATIC = 0x8892, 0x8893, 0x88E4

local function filled(n, value)
  local t = {}
  for i = 1, n do t[i] = value or i end
  return t
end

-- Pixel reads: 4 x 4 RGBA bytes, then 3 x 2 RGB rows padded to 4 bytes but the last.
check(gl.getError() == 0, 'no error at the start')
raises('glReadPixels', gl.readPixels, 0, 0, 4, 4, RGBA, UBYTE, 63)
raises('glReadPixels', gl.readPixels, 0, 0, 4, 4, RGBA, UBYTE, -1)
raises('glReadPixels', gl.readPixels, 0, 0, 4, 4, 0x1234, UBYTE, 1000)
check(#gl.readPixels(0, 0, 4, 4, RGBA, UBYTE, 64) == 64, 'a read of the exact size')
check(#gl.readPixels(0, 0, 4, 4, RGBA, UBYTE, 0 + 70) == 70, 'a larger buffer is returned whole')
-- GL ES may refuse to read RGB (an error code, not a read): only the size rule matters here.
raises('glReadPixels', gl.readPixels, 0, 0, 3, 2, RGB, UBYTE, 20)
check(#gl.readPixels(0, 0, 3, 2, RGB, UBYTE, 21) == 21, 'padded rows, last row unpadded')
gl.pixelStorei(0x0D05, 1)
check(#gl.readPixels(0, 0, 3, 2, RGB, UBYTE, 18) == 18, 'pack alignment 1')
gl.pixelStorei(0x0D05, 4)
check(#gl.readPixels(0, 0, 0, 0, RGBA, UBYTE, 0) == 0, 'an empty read')
gl.getError()

-- Texture uploads.
local texture = gl._createTexture()
gl._bindTexture(TEXTURE_2D, texture)
raises('glTexImage2D', gl._texImage2D, TEXTURE_2D, 0, RGBA, 2, 2, 0, RGBA, UBYTE, 15, filled(15))
raises('glTexImage2D', gl._texImage2D, TEXTURE_2D, 0, RGBA, 2, 2, 0, RGBA, UBYTE, -4, {})
raises('glTexImage2D', gl._texImage2D, TEXTURE_2D, 0, RGBA, 2, 2, 0, 0x1234, UBYTE, 16, {})
gl._texImage2D(TEXTURE_2D, 0, RGBA, 2, 2, 0, RGBA, UBYTE, 16, filled(16))
gl._texImage2D(TEXTURE_2D, 0, RGBA, 8, 8, 0, RGBA, UBYTE, 0, {})   -- no data: storage only
check(gl.getError() == 0, 'uploads of the right size')
raises('glTexSubImage2D', gl._texSubImage2D, TEXTURE_2D, 0, 0, 0, 2, 2, RGBA, UBYTE, 15, {})
local given = gl._texSubImage2D(TEXTURE_2D, 0, 1, 1, 2, 2, RGBA, UBYTE, 16, filled(16, 300))
check(#given == 16 and given[1] == 44 and given[16] == 44, 'the bytes given come back')
raises('glCompressedTexImage2D', gl.compressedTexImage2D, TEXTURE_2D, 0, 0x8D64, 4, 4, 0, 8, 4,
       {})
raises('glCompressedTexImage2D', gl.compressedTexImage2D, TEXTURE_2D, 0, 0x8D64, 4, 4, 0, -8, 0,
       {})
raises('glCompressedTexSubImage2D', gl.compressedTexSubImage2D, TEXTURE_2D, 0, 0, 0, 4, 4,
       0x8D64, 8, 7, {})
gl._deleteTexture(texture)
check(not gl.isTexture(texture), 'deleted')

-- Buffers: sizes in floats, offsets times 4 (a 5-float buffer takes 3 floats at offset 2 but
-- not at offset 3), a negative count, a count above the cap.
local buffer = gl._createBuffer()
gl._bindBuffer(ARRAY, buffer)
gl.bufferData(ARRAY, 5, filled(5), STATIC)
raises('glBufferData', gl.bufferData, ARRAY, -1, {}, STATIC)
raises('glBufferData', gl.bufferData, ARRAY, 1e9, {}, STATIC)
gl.bufferSubData(ARRAY, 2, 3, {7, 8, 9})
check(gl.getError() == 0, 'offset 2 and 3 floats fit in 5 floats')
gl.bufferSubData(ARRAY, 3, 3, {7, 8, 9})
check(gl.getError() == 0x0501, 'offset 3 and 3 floats do not')

-- Pointers: no client memory is ever read.
gl.vertexAttribPointer(0, 2, FLOAT, false, 0, 0)
gl._bindBuffer(ARRAY, 0)
raises('glVertexAttribPointer', gl.vertexAttribPointer, 0, 2, FLOAT, false, 0, 64)
cc.DrawPrimitives.drawLine({x = 0, y = 0}, {x = 10, y = 10})
raises('glDrawArrays', gl.drawArrays, 0, 0, 2)
raises('glDrawElements', gl.drawElements, 0, 2, USHORT, 2, {0, 1})
gl.disableVertexAttribArray(0)
gl.disableVertexAttribArray(1)
gl.disableVertexAttribArray(2)
gl.drawElements(0, 2, FLOAT, 2, {0, 1})   -- another index type: nothing, no error
raises('glDrawElements', gl.drawElements, 0, 3, USHORT, 2, {0, 1})
raises('glDrawElements', gl.drawElements, 0, -1, USHORT, 2, {0, 1})
local indices = gl._createBuffer()
gl._bindBuffer(ELEMENTS, indices)
raises('glDrawElements', gl.drawElements, 0, 2, USHORT, 2, {0, 1})
gl._bindBuffer(ELEMENTS, 0)
gl._deleteBuffer(indices)

-- A program with a float array before a mat4, an int vector and a sampler.
local function shader(kind, source)
  local id = gl._createShader(kind)
  gl._shaderSource(id, source)
  gl._compileShader(id)
  check(gl._getShaderParameter(id, 0x8B81) == 1, gl._getShaderInfoLog(id))
  check(gl._getShaderSource(id) == source, 'the source comes back')
  return id
end
local program = gl._createProgram()
gl._attachShader(program, shader(0x8B31, [[
attribute vec4 a_position;
uniform float u_values[4];
uniform mat4 u_matrix;
void main() { gl_Position = u_matrix * a_position * u_values[3]; }
]]))
gl._attachShader(program, shader(0x8B30, [[
precision mediump float;
uniform ivec3 u_ints;
uniform sampler2D u_texture;
void main() { gl_FragColor = vec4(float(u_ints.x + u_ints.y + u_ints.z)) * texture2D(u_texture, vec2(0.5)); }
]]))
gl._linkProgram(program)
check(gl._getProgramParameter(program, 0x8B82) == 1, 'linked: ' .. gl._getProgramInfoLog(program))
check(#gl._getAttachedShaders(program) == 2, 'two shaders attached')
gl._useProgram(program)

local size, kind, name = gl._getActiveAttrib(program, 5)
check(size == -1 and kind == 4294967295 and name == '', 'past the last attribute')
check(gl.getError() == 0x0501, 'GL reports the index')
size, kind, name = gl._getActiveAttrib(program, 0)
check(size == 1 and name == 'a_position', 'the attribute')

local ints = gl._getUniformLocation(program, 'u_ints')
gl.uniform3i(ints, 1, 2, 3)
local read = gl._getUniform(program, ints)
check(#read == 3 and read[1] == 1 and read[2] == 2 and read[3] == 3, 'an int vector')
gl.uniform3iv(ints, 1, 3, {4, 5, 6})
check(gl._getUniform(program, ints)[3] == 6, 'uniform3iv')
raises('glUniform3iv', gl.uniform3iv, ints, 2, 3, {4, 5, 6})
raises('glUniform3iv', gl.uniform3iv, ints, -1, 3, {4, 5, 6})
raises('glGetUniformfv', gl._getUniform, program, gl._getUniformLocation(program, 'u_texture'))
raises('glGetUniformfv', gl._getUniform, program, 12345)

local matrix = gl._getUniformLocation(program, 'u_matrix')
local matrixIndex
for index = 0, gl._getProgramParameter(program, 0x8B86) - 1 do
  local _, _, uniformName = gl._getActiveUniform(program, index)
  if uniformName == 'u_matrix' then matrixIndex = index end
end
check(matrixIndex ~= nil and matrixIndex ~= matrix, 'the matrix location is not its index')
gl.uniformMatrix4fv(matrix, nil, 16, filled(16))
local m = gl._getUniform(program, matrix)
check(#m == 16 and m[1] == 1 and m[2] == 2 and m[16] == 16, 'one matrix, not transposed')
raises('glUniformMatrix4fv', gl.uniformMatrix4fv, matrix, false, 15, filled(15))
local values = gl._getUniformLocation(program, 'u_values')
gl.uniform1fv(values, 4, 4, {0.5, 1.5, 2.5, 3.5})
check(gl._getUniform(program, values)[1] == 0.5, 'uniform1fv')
raises('glUniform1fv', gl.uniform1fv, values, 4, 3, {1, 2, 3})
raises('glUniform2fv', gl.uniform2fv, values, 1, 1, {1})
raises('glUniform4iv', gl.uniform4iv, ints, 1, 3, {1, 2, 3})
raises('glUniformMatrix2fv', gl.uniformMatrix2fv, matrix, 0, 3, {1, 2, 3})
raises('glUniformMatrix3fv', gl.uniformMatrix3fv, matrix, 0, 8, filled(8))
raises('glVertexAttrib3fv', gl.vertexAttrib3fv, 0, 2, {1, 2})
gl.vertexAttrib4fv(1, 4, {1, 2, 3, 4})
gl.uniform1f(values, 0.5)
check(gl._getUniform(program, values)[1] == 0.5, 'uniform1f keeps 0.5')
check(gl.getError() == 0, 'no error after the uniforms')

-- Conversions: -1 as a location stays -1 (GL ignores it); -1 as a mask becomes 0.
gl.uniform1i(-1, 3)
gl.clear(-1)
check(gl.getError() == 0, 'uniform1i(-1) and clear(-1) raise no GL error')
gl.clearColor(0.5, 0.25, 0, 1)
gl._useProgram(0)
gl._deleteProgram(program)
gl._bindBuffer(ARRAY, 0)
gl._deleteBuffer(buffer)

-- Arguments: creates with and without their unused argument, wrong kinds, extra arguments.
raises('glGenFramebuffers', gl._createFramebuffer)
local framebuffer = gl._createFramebuffer(7)
check(type(framebuffer) == 'number' and framebuffer > 0, 'a fresh framebuffer name')
gl._deleteFramebuffer(framebuffer)
raises('glGenRenderbuffers', gl._createRenderbuffer)
raises('glClearColor', gl.clearColor, 'x', 0, 0, 0)
raises('glClearColor', gl.clearColor, 0, 0, 0, 0, 0)
raises('glGenBuffers', gl._createBuffer, 1)
raises('glDeleteTextures', gl._deleteTexture)
raises('glGetSupportedExtensions', gl.getSupportedExtensions, 1)
raises('glEnableVertexAttribs', gl.glEnableVertexAttribs)
local extensions = gl.getSupportedExtensions()
check(type(extensions) == 'table' and #extensions > 1 and type(extensions[1]) == 'string',
      'the extension list')
check(gl._getProgramInfoLog(gl._createProgram()) == '', 'a program without a log')
check(gl.getError() == 0, 'no error at the end')
