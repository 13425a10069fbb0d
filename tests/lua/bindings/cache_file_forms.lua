-- The resource caches, file utilities, user defaults and application as scripts see them.
-- Set by the test: SHEET (a sprite sheet whose texture sits beside it), SHEET_IMAGE, its
-- image, WRITABLE (the writable folder), REFUSED (names that lead out of it), VERTEX and
-- FRAGMENT (shader files).
local function check(cond, what) if not cond then error(what, 2) end end

-- Sprite frames: the sheet is known after loading it, the two-argument forms by kind.
local frames = cc.SpriteFrameCache:getInstance()
check(tolua.type(frames) == 'cc.SpriteFrameCache' and frames == cc.SpriteFrameCache:getInstance(),
      'one sprite frame cache')
check(frames:haveSpriteFramesWithFile(SHEET) == false, 'not loaded yet')
frames:addSpriteFrames(SHEET)
check(frames:haveSpriteFramesWithFile(SHEET) == true, 'loaded')
local frame = frames:getSpriteFrame('hero_quad.png')
check(tolua.type(frame) == 'cc.SpriteFrame', 'a frame of the sheet')
frames:removeSpriteFramesFromFile(SHEET)
check(frames:haveSpriteFramesWithFile(SHEET) == false, 'removed')
local textures = cc.Director:getInstance():getTextureCache()
check(tolua.type(textures) == 'cc.TextureCache', 'the director answers its texture cache')
local texture = textures:addImage(SHEET_IMAGE)
check(tolua.type(texture) == 'cc.Texture2D' and textures:getTextureForKey(SHEET_IMAGE) == texture,
      'texture by path')
frames:addSpriteFrames(SHEET, texture)
check(frames:getSpriteFrame('hero_quad.png'):getTexture() == texture, 'texture form')
frames:removeSpriteFramesFromTexture(texture)
local placeholder = frames:getSpriteFrame('no such frame')
check(frames:getSpriteFrame('hero_quad.png') == placeholder, 'frames of the texture removed')
frames:addSpriteFrames(SHEET, SHEET_IMAGE)
check(frames:getSpriteFrame('hero_quad.png') ~= placeholder, 'file-name form')
check(frames:addSpriteFrames(SHEET, SHEET_IMAGE, 3) == nil, 'three arguments')
frame = frames:getSpriteFrame('hero_quad.png')
frames:addSpriteFrame(frame, 'mine')
check(frames:getSpriteFrame('mine') == frame, 'a frame added by name')
frames:removeSpriteFrameByName('mine')
check(frames:init() == true, 'init')

-- Textures: an image and a key; an image alone gives nothing.
local image = cc.Image:new()
check(image:initWithImageFile(SHEET_IMAGE), 'image')
local fromImage = textures:addImage(image, 'by-key')
check(tolua.type(fromImage) == 'cc.Texture2D' and textures:getTextureForKey('by-key') == fromImage,
      'texture from an image')
check(textures:addImage(image) == nil, 'image without a key')
check(type(textures:getCachedTextureInfo()) == 'string' and textures:getDescription() ~= '',
      'descriptions')
textures:removeTextureForKey('by-key')
check(textures:getTextureForKey('by-key') == nil, 'removed by key')
local ownTextures = cc.TextureCache:new()
check(ownTextures ~= textures and ownTextures:getTextureForKey(SHEET_IMAGE) == nil,
      'a separate texture cache')

-- Animations and shaders: the singletons and caches of a script's own.
local animations = cc.AnimationCache:getInstance()
check(animations == cc.AnimationCache:getInstance() and animations:init() == true, 'animations')
local own = cc.AnimationCache:new()
check(tolua.type(own) == 'cc.AnimationCache' and own ~= animations and own ~= cc.AnimationCache:new(),
      'new makes separate caches')
local animation = cc.Animation:createWithSpriteFrames({frame}, 0.1)
own:addAnimation(animation, 'walk')
check(own:getAnimation('walk') == animation and animations:getAnimation('walk') == nil,
      'kept by the own cache only')
own:removeAnimation('walk')
check(own:getAnimation('walk') == nil, 'removed')
own:addAnimationsWithDictionary({animations = {run = {delay = 0.1, frames = {'hero_quad.png'}}}},
                                SHEET)
check(tolua.type(own:getAnimation('run')) == 'cc.Animation', 'animations from a table')

local shaders = cc.ShaderCache:getInstance()
check(shaders == cc.ShaderCache:getInstance() and shaders ~= cc.ShaderCache:new(), 'shader caches')
check(shaders:getProgram('no such key') == nil, 'unknown key')
local program = cc.GLProgram:create(VERTEX, FRAGMENT)
check(tolua.type(program) == 'cc.GLProgram' and program:getProgram() > 0, 'program from files')
check(cc.GLProgram:create(VERTEX) == nil, 'one file')
shaders:addProgram(program, 'mine')
check(shaders:getProgram('mine') == program, 'program by key')

-- File utilities: a plain user data, the same value while held.
local files = cc.FileUtils:getInstance()
check(tolua.type(files) == 'cc.FileUtils' and files == cc.FileUtils:getInstance(), 'files')
check(cc.FileUtils.getInstance() == nil, 'with a dot: one argument too few')
check(files.retain == nil, 'no Ref functions')
check(files:getWritablePath() == WRITABLE, 'writable folder')
check(files:isAbsolutePath('/x') and not files:isAbsolutePath('x'), 'absolute paths')
check(files:isFileExist(SHEET) and not files:isFileExist(WRITABLE .. 'none'), 'files exist')
check(files:fullPathForFilename(SHEET) == SHEET, 'full path')
check(files:writeToFile({a = 1, b = {c = 'd'}}, WRITABLE .. 'saved.plist') == true, 'write inside')
local saved = files:getValueMapFromFile(WRITABLE .. 'saved.plist')
check(tonumber(saved.a) == 1 and saved.b.c == 'd', 'read back')
check(files:writeToFile({a = 1}, 'relative.plist') == true, 'relative names are inside')
for _, name in ipairs(REFUSED) do
  check(files:writeToFile({a = 1}, name) == false, 'refused: ' .. name)
end
check(files:getStringFromFile(WRITABLE .. 'saved.plist'):find('<plist') ~= nil, 'text of a file')
check(files:getStringFromFile(WRITABLE .. 'none') == '', 'missing file: empty text')
check(files:getStringFromFile() == nil, 'no name')
check(#files:getValueVectorFromFile(WRITABLE .. 'none') == 0, 'no vector')
local full = files:fullPathForFilename('saved.plist')
files:removePathFromPathCache('saved.plist')
files:removePathFromPathCache('never looked up')
check(files:fullPathForFilename('saved.plist') == full, 'looked up again')
files:setPopupNotify(false)
check(files:isPopupNotify() == false, 'popup notify')

-- User defaults: the engine's defaults for the one-argument getters.
local defaults = cc.UserDefault:getInstance()
check(tolua.type(defaults) == 'cc.UserDefault' and defaults == cc.UserDefault:getInstance(),
      'user defaults')
check(defaults:getIntegerForKey('never') == 0 and defaults:getIntegerForKey('never', 7) == 7 and
      defaults:getStringForKey('never') == '' and defaults:getBoolForKey('never') == false and
      defaults:getFloatForKey('never') == 0 and defaults:getDoubleForKey('never', 0.1) == 0.1,
      'defaults')
check(defaults:setIntegerForKey('level') == nil, 'key alone sets nothing')
check(defaults:getIntegerForKey('level', -1) == -1, 'still unset')
defaults:setIntegerForKey('level', 3)
defaults:setDoubleForKey('ratio', 0.1)
defaults:setFloatForKey('scale', 0.1)
defaults:setBoolForKey('sound', true)
defaults:setStringForKey('name', 'kite')
defaults:flush()
check(defaults:getIntegerForKey('level') == 3 and defaults:getDoubleForKey('ratio') == 0.1 and
      defaults:getFloatForKey('scale') == 0.10000000149011612 and defaults:getBoolForKey('sound') and
      defaults:getStringForKey('name') == 'kite', 'values back')
check(type(cc.UserDefault:getXMLFilePath()) == 'string' and
      type(cc.UserDefault:isXMLFileExist()) == 'boolean', 'the legacy file statics')

-- Destroyed singletons: the old user data answers nothing, a new one works.
cc.UserDefault:destroyInstance()
check(defaults:getIntegerForKey('level') == nil, 'old store answers nothing')
check(cc.UserDefault:getInstance():getIntegerForKey('level') == 3, 'read back from the file')
cc.FileUtils:destroyInstance()
check(files:isAbsolutePath('/x') == nil and files:getWritablePath() == nil, 'old files answer nothing')
check(cc.FileUtils:getInstance():getWritablePath() == WRITABLE, 'new file utilities')

-- The application.
local app = cc.Application:getInstance()
if app then
  check(tolua.type(app) == 'cc.Application' and app == cc.Application:getInstance(), 'application')
  check(type(app:getTargetPlatform()) == 'number' and type(app:getCurrentLanguage()) == 'number',
        'platform and language')
end
