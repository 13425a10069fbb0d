-- The generated image and render-texture bindings. Set by the test: IMAGE, the path of a
-- 16 by 16 RGBA picture, and WRITABLE, the writable folder (a fresh temporary one).
local function check(cond, what) if not cond then error(what, 2) end end

-- Images.
local image = cc.Image:new()
check(tolua.type(image) == 'cc.Image', 'new image')
check(image:hasPremultipliedAlpha() == true and image:isPremultipliedAlpha() == false,
      'flags of a new image')
check(image:initWithImageFile('no/such/picture.png') == false, 'missing file')
check(image:initWithImageFile(IMAGE) == true, 'file read')
check(image:getWidth() == 16 and image:getHeight() == 16 and image:getDataLen() == 16 * 16 * 4,
      'size')
check(image:getFileType() == 1 and image:getRenderFormat() == 2, 'PNG decoded to RGBA8888')
check(image:getBitPerPixel() == 32 and image:hasAlpha() and not image:isCompressed(), 'format')
check(image:getData() == nil and image:getMipmaps() == nil, 'no Lua form for the buffers')
check(image:saveToFile(WRITABLE .. 'kept.png', false) == true, 'saved with alpha')
check(image:saveToFile(WRITABLE .. 'flat.png') == true, 'saved as RGB')
check(image:saveToFile(WRITABLE .. 'missing/x.png') == false, 'a failed write is reported')
check(image:saveToFile('rel.png') == true, 'a relative name is saved in the writable folder')
check(cc.Image:new():initWithImageFile(WRITABLE .. 'rel.png'), 'and found there')
for _, name in ipairs({'../image-bindings-escaped.png', 'a/../../image-bindings-escaped.png',
                       '/tmp/image-bindings-escaped.png', WRITABLE .. '../image-bindings-escaped.png',
                       ''}) do
  check(image:saveToFile(name) == false, 'refused: ' .. name)
end
local kept, flat = cc.Image:new(), cc.Image:new()
check(kept:initWithImageFile(WRITABLE .. 'kept.png') and kept:hasAlpha(), 'alpha kept')
check(flat:initWithImageFile(WRITABLE .. 'flat.png') and not flat:hasAlpha(), 'alpha dropped')

-- Render textures.
check(cc.RenderTexture:create(8) == nil, 'one number matches no form')
check(cc.RenderTexture:new() == nil, 'no render texture without a size')
local rt = cc.RenderTexture:create(8, 8)
check(tolua.type(rt) == 'cc.RenderTexture', 'render texture')
check(tolua.type(cc.RenderTexture:create(4, 4, 2)) == 'cc.RenderTexture', 'with a format')
rt:setClearColor({r = 0, g = 1, b = 0, a = 1})
local c = rt:getClearColor()
check(c.r == 0 and c.g == 1 and c.b == 0 and c.a == 1, 'clear colour')
rt:setClearDepth(0.5)
rt:setClearStencil(3)
rt:setClearFlags(0x4000)
check(rt:getClearDepth() == 0.5 and rt:getClearStencil() == 3 and rt:getClearFlags() == 0x4000,
      'clear values')
rt:setAutoDraw(true)
check(rt:isAutoDraw(), 'auto draw')
rt:setAutoDraw(false)
local sprite = rt:getSprite()
local count = sprite:getReferenceCount()
rt:setSprite(sprite)
check(rt:getSprite() == sprite and sprite:getReferenceCount() == count, 'same sprite again')
check(rt:setSprite(5) == nil and rt:getSprite() == sprite, 'a number is no sprite')

-- Red over the whole texture, saved when the renderer runs.
check(rt:beginWithClear(1, 0, 0, 1, 1, 'x') == nil, 'a string is no stencil value')
rt:beginWithClear(1, 0, 0, 1)
rt:endToLua()
check(rt:saveToFile('shot.png') == true, 'save queued')
for _, name in ipairs({'../x.png', '/tmp/x.png', 'a/../../x.png', ''}) do
  check(rt:saveToFile(name) == false, 'refused: ' .. name)
end
RT = rt

-- Called by the test once the renderer has run.
function readBack()
  local flipped = RT:newImage()
  check(tolua.type(flipped) == 'cc.Image' and flipped:getWidth() == 8, 'read back')
  flipped:release()
  local asRead = RT:newImage(false)
  check(asRead:getHeight() == 8 and asRead:getDataLen() == 8 * 8 * 4, 'read back unflipped')
  asRead:release()
end
