-- Image sizes and regions from a hostile script, in the entries that read or write pixels:
-- each call raises the entry's error or is answered as GL answers it (GL refusing the size),
-- and GL is never given a buffer smaller than what it reads or writes.
local function check(cond, what) if not cond then error(what, 2) end end

local TEXTURE_2D, RGBA, UBYTE = 0x0DE1, 0x1908, 0x1401
local INVALID_VALUE = 0x0501
local MAX = 2 ^ 31 - 1
local NAN = 0 / 0

-- Runs f(...) and checks that it raised the entry's message.
local function raises(glName, what, f, ...)
  local ok, err = pcall(f, ...)
  check(not ok and string.find(tostring(err), "error in function '" .. glName .. "'.", 1, true),
        what .. ' should raise: ' .. tostring(err))
end

local function bytes(n)
  local t = {}
  for i = 1, n do t[i] = i % 256 end
  return t
end

local texture = gl._createTexture()
gl._bindTexture(TEXTURE_2D, texture)
gl._texImage2D(TEXTURE_2D, 0, RGBA, 4, 4, 0, RGBA, UBYTE, 64, bytes(64))
check(gl.getError() == 0, 'a 4 x 4 texture to update')

-- Each entry called with a width, a height and a buffer of n bytes.
local entries = {
  glReadPixels = function(w, h, n) return gl.readPixels(0, 0, w, h, RGBA, UBYTE, n) end,
  glTexImage2D = function(w, h, n)
    return gl._texImage2D(TEXTURE_2D, 0, RGBA, w, h, 0, RGBA, UBYTE, n, bytes(n))
  end,
  glTexSubImage2D = function(w, h, n)
    return gl._texSubImage2D(TEXTURE_2D, 0, 0, 0, w, h, RGBA, UBYTE, n, bytes(n))
  end,
}

-- width, height, n, and the GL error an answered call leaves (nil: the call raises).
local cases = {
  {1e300, 1e300, 4},
  {MAX, MAX, 4},
  {MAX, 1, 4},
  {1, MAX, 4},
  {-1e300, -1e300, 4, INVALID_VALUE},
  {-1, 4, 4, INVALID_VALUE},
  {4, -(2 ^ 31), 4, INVALID_VALUE},
  {NAN, NAN, 4, 0},  -- taken as 0 x 0
}

for name, call in pairs(entries) do
  for _, c in ipairs(cases) do
    local w, h, n, glError = c[1], c[2], c[3], c[4]
    local what = string.format('%s of %s x %s with %d bytes', name, tostring(w), tostring(h), n)
    gl.getError()
    if glError == nil then
      raises(name, what, call, w, h, n)
    else
      local ok, result = pcall(call, w, h, n)
      check(ok, what .. ' should be answered: ' .. tostring(result))
      check(gl.getError() == glError, what .. ': the error GL gives')
      if name == 'glReadPixels' then
        check(#result == n, what .. ': n bytes')
        for i = 1, n do check(result[i] == 0, what .. ': nothing read') end
      end
    end
  end
end

-- Without pixels an upload only sizes the texture: a size above the GPU's largest is refused
-- before GL works out the storage.
for _, size in ipairs({{MAX, MAX}, {MAX, 1}, {1, 2 ^ 28}}) do
  raises('glTexImage2D', 'a texture of ' .. size[1] .. ' x ' .. size[2], gl._texImage2D,
         TEXTURE_2D, 0, RGBA, size[1], size[2], 0, RGBA, UBYTE, 0, {})
end
gl._texImage2D(TEXTURE_2D, 0, RGBA, 4, 4, 0, RGBA, UBYTE, 0, {})
check(gl.getError() == 0, 'storage only')

-- A region whose end passes the largest GLint is refused (GL would wrap the sum and write
-- outside the texture); one that ends past the texture is GL's to refuse.
local ETC1 = 0x8D64
local regions = {
  glTexSubImage2D = function(x, y, w, h)
    return gl._texSubImage2D(TEXTURE_2D, 0, x, y, w, h, RGBA, UBYTE, 4 * w * h, bytes(4 * w * h))
  end,
  glCopyTexSubImage2D = function(x, y, w, h)
    return gl.copyTexSubImage2D(TEXTURE_2D, 0, x, y, 0, 0, w, h)
  end,
  glCompressedTexSubImage2D = function(x, y, w, h)
    return gl.compressedTexSubImage2D(TEXTURE_2D, 0, x, y, w, h, ETC1, 8, 8, bytes(8))
  end,
}
for name, call in pairs(regions) do
  for _, r in ipairs({{MAX, 0, 4, 4}, {0, MAX - 1, 4, 4}, {MAX - 3, MAX - 3, 4, 4}}) do
    raises(name, name .. ' at ' .. r[1] .. ', ' .. r[2], call, r[1], r[2], r[3], r[4])
  end
  gl.getError()
  check(pcall(call, MAX - 4, 0, 4, 4), name .. ' ending at the largest GLint')
  check(gl.getError() ~= 0, name .. ': GL refuses a region past the texture')
end
gl._texImage2D(TEXTURE_2D, 0, RGBA, 4, 4, 0, RGBA, UBYTE, 0, {})
regions.glTexSubImage2D(2, 2, 2, 2)
regions.glCopyTexSubImage2D(0, 0, 4, 4)
check(gl.getError() == 0, 'regions inside the texture')

-- So is a region of the framebuffer GL reads from (the driver's clipping would wrap as well
-- and read outside it), at the largest GLint or at a number past it; one that ends at the
-- largest GLint reads nothing there, as any read outside the framebuffer.
local sources = {
  glReadPixels = function(x, y, w, h)
    return gl.readPixels(x, y, w, h, RGBA, UBYTE, 4 * w * h)
  end,
  glCopyTexImage2D = function(x, y, w, h)
    return gl.copyTexImage2D(TEXTURE_2D, 0, RGBA, x, y, w, h, 0)
  end,
  glCopyTexSubImage2D = function(x, y, w, h)
    return gl.copyTexSubImage2D(TEXTURE_2D, 0, 0, 0, x, y, w, h)
  end,
}
for name, call in pairs(sources) do
  for _, r in ipairs({{0, MAX, 2, 28576}, {MAX, 0, 4, 4}, {0, 1e300, 4, 4}, {1e300, 1e300, 4, 4},
                      {MAX - 3, MAX - 3, 4, 4}}) do
    raises(name, name .. ' from ' .. r[1] .. ', ' .. r[2], call, r[1], r[2], r[3], r[4])
  end
  gl._texImage2D(TEXTURE_2D, 0, RGBA, 4, 4, 0, RGBA, UBYTE, 0, {})
  gl.getError()
  check(pcall(call, MAX - 4, MAX - 4, 4, 4), name .. ' ending at the largest GLint')
  check(gl.getError() == 0, name .. ': a read outside the framebuffer')
end

-- OpenGL ES 3 rows may be longer than the image and start past skipped pixels and rows: the
-- buffer must reach the last pixel GL touches. (An OpenGL ES 2 context has no such state.)
local PACK_ROW_LENGTH, PACK_SKIP_PIXELS, PACK_SKIP_ROWS = 0x0D02, 0x0D04, 0x0D03
local UNPACK_ROW_LENGTH, UNPACK_SKIP_PIXELS, UNPACK_SKIP_ROWS = 0x0CF2, 0x0CF4, 0x0CF3
gl.getError()
gl.pixelStorei(PACK_ROW_LENGTH, 100000)
if gl.getError() == 0 then
  raises('glReadPixels', 'a read of long rows into a buffer of short ones', gl.readPixels, 0, 0,
         64, 64, RGBA, UBYTE, 64 * 64 * 4)
  gl.pixelStorei(PACK_ROW_LENGTH, 100)
  gl.pixelStorei(PACK_SKIP_PIXELS, 3)
  gl.pixelStorei(PACK_SKIP_ROWS, 2)
  gl.clearColor(0, 0, 0, 1)
  gl.clear(0x4000)
  local needed = (2 + 1) * 400 + (3 + 4) * 4
  raises('glReadPixels', 'one byte short', gl.readPixels, 0, 0, 4, 2, RGBA, UBYTE, needed - 1)
  local read = gl.readPixels(0, 0, 4, 2, RGBA, UBYTE, needed)
  check(#read == needed and gl.getError() == 0, 'a read of the exact size')
  -- The last pixel's alpha (opaque) is the buffer's last byte; skipped bytes stay 0.
  check(read[needed] == 255 and read[needed - 16] == 0, 'the rows where GL put them')
  gl.pixelStorei(PACK_ROW_LENGTH, 0)
  gl.pixelStorei(PACK_SKIP_PIXELS, 0)
  gl.pixelStorei(PACK_SKIP_ROWS, 0)

  for _, state in ipairs({{UNPACK_ROW_LENGTH, 1000}, {UNPACK_SKIP_PIXELS, 1000},
                          {UNPACK_SKIP_ROWS, 1000}}) do
    gl.pixelStorei(state[1], state[2])
    raises('glTexImage2D', 'an upload past the buffer', entries.glTexImage2D, 2, 2, 16)
    raises('glTexSubImage2D', 'an update past the buffer', entries.glTexSubImage2D, 2, 2, 16)
    gl.pixelStorei(state[1], 0)
  end
  check(gl.getError() == 0, 'no error from the pixel storage')

  -- Rows of 2^30 float pixels: 2^30 of them step 2^64 bytes, which a size that wraps would
  -- take for nothing, leaving one pixel's 16 bytes enough.
  local FLOAT = 0x1406
  gl.pixelStorei(PACK_ROW_LENGTH, 2 ^ 30)
  raises('glReadPixels', 'a read of rows past 2^64 bytes', gl.readPixels, 0, 0, 1, 2 ^ 30 + 1,
         RGBA, FLOAT, 16)
  gl.pixelStorei(PACK_ROW_LENGTH, 0)
  gl.pixelStorei(UNPACK_ROW_LENGTH, 2 ^ 30)
  raises('glTexSubImage2D', 'an update of rows past 2^64 bytes', gl._texSubImage2D, TEXTURE_2D,
         0, 0, 0, 1, 2 ^ 30 + 1, RGBA, FLOAT, 16, bytes(16))
  gl.pixelStorei(UNPACK_ROW_LENGTH, 0)
  check(gl.getError() == 0, 'rows past 2^64 bytes leave no error')
end

gl._deleteTexture(texture)
