-- The older API: point, rectangle and size constructors, CCArray and CCString, the kmGL
-- functions and the legacy cast. Set by the test: SHIP (an image).
local function check(cond, what) if not cond then error(what, 2) end end
local function raises(text, f, ...)
  local ok, err = pcall(f, ...)
  check(not ok and string.find(err, text, 1, true), text .. ': ' .. tostring(err))
end

-- Constructors: three forms each, the empty form, a failed check.
for _, p in ipairs({CCPoint(3, 4), CCPoint:new(3, 4), CCPoint:new_local(3, 4)}) do
  check(type(p) == 'table' and p.x == 3 and p.y == 4, 'point forms')
end
local zero = CCPoint:new()
check(zero.x == 0 and zero.y == 0, 'the empty point')
raises("error in function 'new'.", CCPoint.new, CCPoint, 'x')
local r = CCRect(1, 2, 3, 4)
check(r.x == 1 and r.y == 2 and r.width == 3 and r.height == 4, 'rectangle')
local s = CCSize:new(5, 6)
check(s.width == 5 and s.height == 6, 'size')
check(CCSize:new_local().width == 0, 'the empty size')

-- CCArray.
local sprite = cc.Sprite:create(SHIP)
local node = cc.Node:create()
local array = CCArray:create()
check(tolua.type(array) == 'CCArray' and array:count() == 0, 'an empty array')
check(array:lastObject() == nil and array:randomObject() == nil, 'nothing in an empty array')
array:addObject(sprite)
array:addObject(node)
check(array:count() == 2 and array:capacity() >= 2, 'two objects')
local first = array:objectAtIndex(0)
check(tolua.type(first) == 'cc.Sprite' and first == sprite, 'an element as its own class')
check(array:indexOfObject(node) == 1 and array:indexOfObject(cc.Node:create()) == 4294967295,
      'indexOfObject')
check(array:containsObject(node) and array:lastObject() == node, 'contains, last')
raises("error in function 'objectAtIndex'.", array.objectAtIndex, array, 2)
raises("error in function 'objectAtIndex'.", array.objectAtIndex, array, -1)
raises("error in function 'removeObjectAtIndex'.", array.removeObjectAtIndex, array, 5)
raises("error in function 'insertObject'.", array.insertObject, array, node, 3)
raises("error in function 'addObject'.", array.addObject, array, nil)
raises("error in function 'addObject'.", array.addObject, array, 5)
raises("invalid 'self' in function 'count'", array.count, nil)
raises("error in function 'createWithCapacity'.", CCArray.createWithCapacity, CCArray, 1e7)
array:insertObject(cc.Node:create(), 2)
array:exchangeObjectAtIndex(0, 1)
check(array:objectAtIndex(1) == sprite, 'exchanged')
array:reverseObjects()
check(array:objectAtIndex(1) == sprite, 'reversed')
local texts = CCArray:createWithObject(CCString:create('a'))
texts:addObject(CCString:create('b'))
local copy = CCArray:createWithArray(texts)
check(copy:count() == 2 and copy:objectAtIndex(1):getCString() == 'b', 'a clone of strings')
check(not copy:isEqualToArray(texts), 'clones are other objects')
check(array:isEqualToArray(array), 'an array equals itself')
array:removeObject(sprite)
check(array:count() == 2 and not array:containsObject(sprite), 'removeObject')
array:replaceObjectAtIndex(0, sprite)
check(array:objectAtIndex(0) == sprite, 'replaced')
array:fastRemoveObjectAtIndex(0)
array:removeAllObjects()
check(array:count() == 0, 'emptied')
check(CCArray:createWithObject(node):count() == 1, 'createWithObject')
check(CCArray:createWithCapacity(10):capacity() == 10, 'createWithCapacity')

-- CCString.
local text = CCString:create('42')
check(tolua.type(text) == 'CCString', 'a string object')
check(text:intValue() == 42 and text:uintValue() == 42 and text:doubleValue() == 42 and
      text:floatValue() == 42 and text:boolValue() and text:length() == 2, 'values')
check(text:getCString() == '42' and text:compare('42') == 0 and text:compare('5') < 0, 'compare')
check(CCString:createWithData('abcdef', 3):getCString() == 'abc', 'createWithData')
raises("error in function 'createWithData'.", CCString.createWithData, CCString, 'ab', 3)
raises("invalid 'self' in function 'intValue'", text.intValue, nil)

-- kmGL: exactly 16 numbers.
kmGLPushMatrix()
kmGLTranslatef(1, 2, 3)
kmGLLoadMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})
raises("error in function 'kmGLLoadMatrix'.", kmGLLoadMatrix, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
       11, 12, 13, 14, 15})
raises("error in function 'kmGLLoadMatrix'.", kmGLLoadMatrix, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
       11, 12, 13, 14, 15, 16, 17})
raises("error in function 'kmGLLoadMatrix'.", kmGLLoadMatrix, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
       11, 12, 13, 14, 15, 'x'})
raises("error in function 'kmGLTranslatef'.", kmGLTranslatef, 1, 2)
kmGLPopMatrix()

-- The legacy cast: "CC" names through the class-name map, to the object's class or a base.
local asNode = tolua.cast(sprite, 'cc.Node')
check(asNode == sprite, 'to a base: the same object')
check(tolua.type(tolua.cast(sprite, 'CCSprite')) == 'cc.Sprite', 'CCSprite is cc.Sprite')
check(tolua.type(tolua.cast(sprite, 'Sprite')) == 'cc.Sprite', 'Sprite is cc.Sprite')
check(tolua.cast(node, 'CCSprite') == nil, 'a plain node is no sprite')
check(tolua.cast(sprite, 'CC') == nil, 'an empty name')
check(tolua.cast(sprite, 'cc.NoSuchClass') == nil, 'an unregistered name')
check(tolua.cast(sprite, 'CCNoSuchClass') == nil, 'an unknown legacy name')
check(tolua.cast(text, 'CCString') == text, 'CCString goes through the own cast')
