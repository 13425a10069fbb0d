-- The modules every script can count on, as the program sets them up.
local helper = require 'modules.helper'
local expectEqual = helper.expectEqual

-- Dotted names and the ".lua" ending resolve to the same file through the file layer.
assert(require('modules.deep.data').name == 'deep data')
assert(type(require('modules.helper.lua').expectEqual) == 'function')
assert(not pcall(require, 'modules.missing'))

-- xml
local root = xml.eval('<config version="2"><entry key="a">&lt;1&gt;</entry></config>')
expectEqual(root[0], 'config', 'root tag')
expectEqual(root.version, '2', 'attribute')
expectEqual(root[1][1], '<1>', 'decoded text')
expectEqual(xml.encode('a<b'), 'a&lt;b', 'encoded text')

-- cjson, mime, socket
local cjson = require 'cjson'
expectEqual(cjson.decode(cjson.encode({answer = 42})).answer, 42, 'json round trip')
expectEqual(require('mime.core').b64('lua'), 'bHVh', 'base64')
local socket = require 'socket.core'
local server = assert(socket.tcp())
assert(server:bind('127.0.0.1', 0))
assert(server:listen(1))
local _, port = server:getsockname()
local client = assert(socket.tcp())
assert(client:connect('127.0.0.1', port))
local peer = assert(server:accept())
assert(client:send('hello over loopback\n'))
expectEqual(peer:receive('*l'), 'hello over loopback', 'socket line')
client:close()
peer:close()
server:close()

-- The native bridge reaches registered classes only.
local ok, code = LuaObjcBridge.callStaticMethod('NoSuchClass', 'anything', {})
assert(ok == false and code == -2, 'unknown class')
ok, code = LuaObjcBridge.callStaticMethod('only two arguments', 'x')
assert(ok == false and code == -1, 'invalid parameters')

-- The handler registry's class.
local manager = ScriptHandlerMgr:getInstance()
assert(tolua.type(manager) == 'ScriptHandlerMgr')

os.exit(0)
