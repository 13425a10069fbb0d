#pragma once

#include "lua.hpp"

// The scripts' "xml" module: "xml.eval"(text) and "xml.load"(path) turn XML into nested
// tables (entry 0 the tag name, string keys the attributes, entries 1, 2, ... the decoded
// text and child elements in document order; each element answers the module's functions
// as methods), "xml.encode"(text) escapes text, and "xml.registerCode"(decoded, encoded)
// adds an entity to the process-wide code table (first "&", "<", ">", the double quote and
// "'"). A small non-validating reader: comments, processing instructions and declarations
// are skipped, CDATA sections are kept as they are; malformed input gives nil.
// "xml.load" opens the path with the C library, not the file layer. Main thread only.
int luaopen_LuaXML_lib(lua_State* L);
