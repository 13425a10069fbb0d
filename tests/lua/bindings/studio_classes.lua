-- The generated "ccs" classes: their functions, bases and the quirks of the module, against
-- the real engine. Run by StudioBindingsTest with the armature fixtures on the search path.
local function check(cond, what) if not cond then error(what, 2) end end

-- Each class with its functions and its Lua base (nil: no parent at all).
local classes = {
  Tween = {base = nil, 'getAnimation', 'gotoAndPause', 'play', 'gotoAndPlay', 'init',
    'setAnimation', 'new', 'create'},
  ContourData = {base = 'cc.Ref', 'init', 'addVertex', 'new', 'create'},
  DisplayData = {base = 'cc.Ref', 'copy', 'new', 'changeDisplayToTexture', 'create'},
  ArmatureDisplayData = {base = 'ccs.DisplayData', 'create'},
  MovementData = {base = 'cc.Ref', 'getMovementBoneData', 'addMovementBoneData', 'new', 'create'},
  ArmatureDataManager = {base = 'cc.Ref', 'getAnimationDatas', 'removeAnimationData',
    'addArmatureData', 'addArmatureFileInfo', 'removeArmatureFileInfo', 'getTextureDatas',
    'getTextureData', 'getArmatureData', 'getAnimationData', 'addAnimationData', 'init',
    'removeArmatureData', 'getArmatureDatas', 'removeTextureData', 'addTextureData',
    'isAutoLoadSpriteFile', 'addSpriteFrameFromFile', 'destroyInstance', 'getInstance',
    'removeAllArmatureFileInfo', 'addArmatureFileInfoAsync'},
  ArmatureData = {base = 'cc.Ref', 'addBoneData', 'init', 'getBoneData', 'new', 'create'},
  BaseData = {base = 'cc.Ref', 'getColor', 'setColor', 'new', 'create'},
  FrameData = {base = 'ccs.BaseData', 'copy', 'new', 'create'},
  BoneData = {base = 'ccs.BaseData', 'getDisplayData', 'init', 'addDisplayData', 'new', 'create'},
  ParticleDisplayData = {base = 'ccs.DisplayData', 'create'},
  BatchNode = {base = 'cc.Node', 'init', 'create'},
  ActionObject = {base = 'cc.Ref', 'setCurrentTime', 'pause', 'setName', 'setUnitTime',
    'getTotalTime', 'getName', 'stop', 'play', 'getCurrentTime', 'removeActionNode', 'getLoop',
    'addActionNode', 'getUnitTime', 'isPlaying', 'updateToFrameByTime', 'setLoop',
    'simulationActionUpdate', 'new'},
  Skin = {base = 'cc.Sprite', 'getBone', 'getNodeToWorldTransformAR', 'initWithFile',
    'getDisplayName', 'updateArmatureTransform', 'initWithSpriteFrameName', 'setBone', 'new',
    'create', 'createWithSpriteFrameName'},
  MovementBoneData = {base = 'cc.Ref', 'init', 'getFrameData', 'addFrameData', 'new', 'create'},
  DisplayManager = {base = 'cc.Ref', 'getDisplayRenderNode', 'getAnchorPointInPoints',
    'getDisplayRenderNodeType', 'removeDisplay', 'setForceChangeDisplay', 'init',
    'getContentSize', 'getBoundingBox', 'addDisplay', 'containPoint', 'changeDisplayWithIndex',
    'changeDisplayWithName', 'isForceChangeDisplay', 'getCurrentDisplayIndex', 'getAnchorPoint',
    'getDecorativeDisplayList', 'isVisible', 'setVisible', 'new', 'create'},
  GUIReader = {base = 'cc.Ref', 'widgetFromJsonFile', 'getFilePath', 'getVersionInteger',
    'destroyInstance', 'getInstance'},
  ArmatureAnimation = {base = nil, 'getSpeedScale', 'pause', 'setSpeedScale', 'init',
    'playWithIndexes', 'play', 'gotoAndPause', 'resume', 'stop', 'update', 'getAnimationData',
    'playWithIndex', 'getCurrentMovementID', 'setAnimationData', 'gotoAndPlay', 'playWithNames',
    'getMovementCount', 'new', 'create', 'setMovementEventCallFunc', 'setFrameEventCallFunc'},
  Armature = {base = 'cc.Node', 'getBone', 'changeBoneParent', 'setAnimation', 'getBoneAtPoint',
    'getArmatureTransformDirty', 'setVersion', 'updateOffsetPoint', 'getParentBone',
    'setArmatureData', 'removeBone', 'getBatchNode', 'getName', 'init', 'setParentBone',
    'drawContour', 'setBatchNode', 'setName', 'addBone', 'getArmatureData', 'getVersion',
    'getAnimation', 'getBoneDic', 'new', 'create'},
  SpriteDisplayData = {base = 'ccs.DisplayData', 'copy', 'new', 'create'},
  ActionManagerEx = {base = 'cc.Ref', 'playActionByName', 'getActionByName', 'releaseActions',
    'destroyInstance', 'getInstance'},
  Bone = {base = 'cc.Node', 'isTransformDirty', 'isIgnoreMovementBoneData', 'updateZOrder',
    'getDisplayRenderNode', 'isBlendDirty', 'addChildBone', 'getWorldInfo', 'getTween',
    'getParentBone', 'updateColor', 'getName', 'setTransformDirty', 'getDisplayRenderNodeType',
    'removeDisplay', 'setBoneData', 'init', 'setParentBone', 'addDisplay', 'setName',
    'removeFromParent', 'getColliderDetector', 'getChildArmature', 'getTweenData',
    'changeDisplayWithIndex', 'changeDisplayWithName', 'setArmature', 'setBlendDirty',
    'removeChildBone', 'setChildArmature', 'getNodeToArmatureTransform', 'getDisplayManager',
    'getArmature', 'getBoneData', 'new', 'create', 'setIgnoreMovementBoneData',
    'getIgnoreMovementBoneData'},
  TextureData = {base = 'cc.Ref', 'getContourData', 'init', 'addContourData', 'new', 'create'},
  AnimationData = {base = 'cc.Ref', 'getMovement', 'getMovementCount', 'addMovement', 'new',
    'create'},
  SceneReader = {base = 'tolua_commonclass', 'setTarget', 'createNodeWithSceneFile',
    'getAttachComponentType', 'getNodeByTag', 'destroyInstance', 'sceneReaderVersion',
    'getInstance'},
  ComAttribute = {base = 'cc.Component', 'getFloat', 'getString', 'setFloat', 'setString',
    'getBool', 'setInt', 'parse', 'getInt', 'setBool', 'create', 'createInstance'},
  ComAudio = {base = 'cc.Component', 'stopAllEffects', 'getEffectsVolume', 'stopEffect',
    'getBackgroundMusicVolume', 'willPlayBackgroundMusic', 'setBackgroundMusicVolume', 'end',
    'stopBackgroundMusic', 'pauseBackgroundMusic', 'isBackgroundMusicPlaying', 'isLoop',
    'resumeAllEffects', 'pauseAllEffects', 'preloadBackgroundMusic', 'playBackgroundMusic',
    'playEffect', 'preloadEffect', 'setLoop', 'unloadEffect', 'rewindBackgroundMusic',
    'pauseEffect', 'resumeBackgroundMusic', 'setFile', 'setEffectsVolume', 'getFile',
    'resumeEffect', 'create', 'createInstance'},
  ComController = {base = 'cc.Component', 'create', 'createInstance'},
  ComRender = {base = 'cc.Component', 'setNode', 'getNode', 'create', 'createInstance'},
}
local hand_written = 5  -- two animation callbacks, the asynchronous load, the bone flag pair
local total, count = 0, 0
for class, names in pairs(classes) do
  local t = ccs[class]
  check(type(t) == 'table', 'ccs.' .. class)
  local own = 0
  for key, value in pairs(t) do
    if type(value) == 'function' and type(key) == 'string' and key:sub(1, 2) ~= '__' then
      own = own + 1
    end
  end
  check(own == #names, class .. ' has ' .. own .. ' functions, not ' .. #names)
  for _, name in ipairs(names) do
    check(type(rawget(t, name)) == 'function', class .. '.' .. name)
  end
  local parent = getmetatable(t)
  if names.base then
    check(parent == debug.getregistry()[names.base], class .. ' base ' .. names.base)
  else
    check(parent == nil, class .. ' has no parent')
  end
  total = total + #names
  count = count + 1
end
check(count == 29, 'the 29 classes')
check(total == 267 + hand_written, 'the 267 generated functions and the hand-written ones')
local present = 0
for _ in pairs(ccs) do present = present + 1 end
check(present == count, 'no other class tables in ccs')

-- The armature of the fixture: a name-keyed bone table, empty for an armature without bones.
local manager = ccs.ArmatureDataManager:getInstance()
manager:addArmatureFileInfo('hero_walk.json')
local hero = ccs.Armature:create('hero')
check(tolua.type(hero) == 'ccs.Armature' and hero:getName() == 'hero', 'hero')
local bones, names = hero:getBoneDic(), {}
for name, bone in pairs(bones) do
  check(tolua.type(bone) == 'ccs.Bone' and bone:getName() == name, 'bone under its name')
  names[#names + 1] = name
end
table.sort(names)
check(table.concat(names, ',') == 'arm,body,tail', 'bone names: ' .. table.concat(names, ','))
check(#bones == 0, 'no array part')
check(next(ccs.Armature:create():getBoneDic()) == nil, 'no bones: an empty table')
local datas = manager:getArmatureDatas()
check(tolua.type(datas.hero) == 'ccs.ArmatureData', 'armature data by name')
check(tolua.type(manager:getAnimationDatas().hero) == 'ccs.AnimationData', 'animations by name')
check(tolua.type(manager:getTextureDatas().arm) == 'ccs.TextureData', 'textures by name')
local record = ccs.ArmatureData:create()
manager:addArmatureData('extra', record)
check(manager:getArmatureDatas().extra == record, 'added under its name')
check(manager:addArmatureData('extra') == nil and manager:getArmatureData('extra') == record,
      'one argument does nothing')

-- The animation and the tweens answer only their own functions: no "retain", no node or
-- reference functions.
local animation = hero:getAnimation()
check(tolua.type(animation) == 'ccs.ArmatureAnimation', 'animation type')
check(animation.retain == nil and animation.getReferenceCount == nil, 'no retain on animations')
local arm = hero:getBone('arm')
local tween = arm:getTween()
check(tolua.type(tween) == 'ccs.Tween' and tween.retain == nil, 'no retain on tweens')
check(tween:getAnimation() == animation, 'the tween reports to the armature animation')
tween:setAnimation(nil)
check(tween:getAnimation() == nil, 'cleared')
tween:setAnimation(animation)
check(tween:getAnimation() == animation, 'set back')
check(tween:play(nil, 1, 1, 1) == nil, 'four arguments do nothing')

-- Overloads and defaults.
check(animation:getMovementCount() == 1, 'one movement')
animation:play('walk')
check(animation:getCurrentMovementID() == 'walk', 'play with a name alone')
animation:stop()
animation:playWithNames({'walk'})
check(animation:getCurrentMovementID() == 'walk', 'playWithNames with a list alone')
local manager2 = arm:getDisplayManager()
check(manager2:containPoint({x = 3, y = 4}) == manager2:containPoint(3, 4), 'two containPoint forms')
check(type(manager2:getDecorativeDisplayList()) == 'table'
      and next(manager2:getDecorativeDisplayList()) == nil, 'decorative displays never reach Lua')
check(arm:removeFromParent() == nil, 'removeFromParent takes exactly one boolean')
check(arm:getParent() == hero, 'still a child')
check(ccs.Armature:create('hero', 5) == nil and ccs.Armature:create('hero', nil, 1) == nil,
      'create refuses other arguments')
check(tolua.type(ccs.Armature:create('hero', nil)) == 'ccs.Armature', 'nil parent bone')
check(arm:getColliderDetector() == nil, 'the collider detector has no Lua form')
check(arm:getNodeToArmatureTransform() == nil, 'a matrix has no Lua form')
check(tolua.type(arm:getDisplayRenderNode()) == 'ccs.Skin', 'a sprite display is a skin')
check(tolua.type(arm:getWorldInfo()) == 'ccs.BaseData', 'world info')
local colour = ccs.BaseData:create()
colour:setColor({r = 1, g = 2, b = 3, a = 4})
local c = colour:getColor()
check(c.r == 1 and c.g == 2 and c.b == 3 and c.a == 4, 'colour4b')
check(tolua.type(ccs.ArmatureDisplayData:new()) == 'ccs.DisplayData', 'new of the base')
check(tolua.type(ccs.ArmatureDisplayData:create()) == 'ccs.ArmatureDisplayData', 'create')
local frame = ccs.FrameData:create()
frame:copy(ccs.BoneData:create())  -- any BaseData passes
check(ccs.BoneData:create():getDisplayData('x') == nil, 'a non-number index')
check(ccs.DisplayData:changeDisplayToTexture('hero/arm.png') == 'hero/arm', 'texture name')

-- Indices out of range are refused natively: nothing happens, nil where a record is asked.
animation:playWithIndex(99)
animation:playWithIndex(-5, 1, 1)
animation:playWithIndexes({0, 7})
arm:changeDisplayWithIndex(99, true)
arm:removeDisplay(42)
manager2:removeDisplay(-3)
check(ccs.BoneData:create():getDisplayData(3) == nil, 'display index')
check(ccs.MovementBoneData:create():getFrameData(-1) == nil, 'frame index')
check(ccs.TextureData:create():getContourData(0) == nil, 'contour index')

-- UI animations: ActionNode is never registered, so only nil passes.
local action = ccs.ActionObject:new()
check(action:addActionNode(ccui.Widget:create()) == nil, 'a widget is no action node')
action:addActionNode(nil)
action:removeActionNode(nil)
check(ccs.ActionManagerEx:getInstance():playActionByName('main.json', 'nothing') == nil,
      'no such animation')

-- The scene reader is plain user data; components come from their creators.
local reader = ccs.SceneReader:getInstance()
check(tolua.type(reader) == 'ccs.SceneReader' and reader.retain == nil, 'plain reader')
check(ccs.SceneReader:sceneReaderVersion() == '1.0.0.0', 'version')
check(reader:createNodeWithSceneFile('not_scene.json') == nil, 'not a game object')
check(reader:getAttachComponentType() == 0, 'one argument passes NEW_NODE')
check(reader.getAttachComponentType({}) == nil, 'a table is no reader')
local attribute = ccs.ComAttribute:create()
check(attribute:getFloat('missing') == 0 and attribute:getFloat('missing', 2.5) == 2.5,
      'float defaults')
attribute:setInt('hp', 10)
check(attribute:getInt('hp') == 10 and attribute:getString('missing') == '', 'attributes')
check(tolua.type(ccs.ComAudio:createInstance()) == 'ccs.ComAudio', 'createInstance')
check(tolua.type(ccs.ComRender:createInstance()) == 'ccs.ComRender', 'render instance')
check(ccs.ComRender:create(cc.Node:create()) == nil, 'create with one argument')
local node = cc.Node:create()
local render = ccs.ComRender:create(node, 'r')
check(render:getNode() == node and render:getName() == 'r', 'render with a node')
check(ccs.ComRender:create({}, 'r') == nil, 'a table is no node')

-- The class-name map and the receiver checks.
check(ccs.Armature.getName({}) == nil, 'a table is no receiver')
check(ccs.Bone.getName(hero) == nil, 'an armature is no bone')
