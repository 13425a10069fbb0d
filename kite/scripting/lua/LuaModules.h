#pragma once

#include "lua.hpp"

// The native modules that LuaStack::init registers, in this order (a later one may extend or
// replace tables made by an earlier one). Each takes the Lua state the stack owns.
// The order never changes.

int register_all_kite(lua_State* L);                    // module "cc": engine core classes
int registerExtensionClasses(lua_State* L);             // extension classes into "cc"
int register_all_kite_deprecated(lua_State* L);         // legacy value classes
int tolua_opengl_open(lua_State* L);                    // "cc.GLNode", "DrawPrimitives", "gl"
int register_all_kite_ui(lua_State* L);                 // module "ccui"
int register_all_kite_studio(lua_State* L);             // module "ccs"
int register_all_kite_manual(lua_State* L);             // hand-written "cc" methods
int registerExtensionHandlers(lua_State* L);            // extension handler methods
int register_all_kite_manual_deprecated(lua_State* L);  // legacy creators, "tolua.cast"
int register_all_kite_studio_manual(lua_State* L);      // armature handlers
int register_all_kite_ui_manual(lua_State* L);          // widget event handlers
int register_glnode_manual(lua_State* L);               // "cc.GLNode" draw handlers
int register_all_kite_physics(lua_State* L);            // physics classes into "cc"
int register_all_kite_physics_manual(lua_State* L);     // contact listener handlers
int register_xml_http_request(lua_State* L);            // "cc.XMLHttpRequest"
int tolua_script_handler_mgr_open(lua_State* L);        // "ScriptHandlerMgr"

// The extension library's two registrations (its generated "cc" classes and their hand-written
// handler methods). The engine cannot depend on that library, so start-up hands them over
// before the Lua engine is made; the two entries above run whatever was handed over, and
// register nothing until then.
void setExtensionModules(lua_CFunction classes, lua_CFunction handlers);

// Puts the openers of "socket.core", "mime.core" and "cjson" into "package.preload".
int luaopen_lua_extensions(lua_State* L);
