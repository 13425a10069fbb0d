#pragma once

#include <cstddef>
#include <string>

#include "kite/base/Value.h"
#include "kite/platform/FileUtils.h"

struct lua_State;

// The table a script saves (cc.FileUtils:writeToFile) as the map of a property list. It is
// converted only when the file written from it reads back (getValueMapFromFile) with every
// entry at its place and with its value, a number as text that tonumber turns into the same
// number:
// - a table whose entry [1] is set is a list: its keys are 1 to n with no nil between, and its
//   values strings, numbers, booleans or tables;
// - any other table is a map: its keys are strings or numbers, no two written as the same
//   text (a number key is written as its text); an entry whose value is a function, user data
//   or a thread is left out; a LuaJIT FFI value (cdata, a 64-bit integer such as
//   9007199254740993LL) is refused, in a map as in a list, its text reading back as another
//   number;
// - no key or string holds a zero byte; tables nest at most 64 levels and none holds itself;
// - a number is written as Lua's own text (14 significant digits) when that reads back as the
//   same number, else as the shortest text of 15 to 17 digits that does, with "." as its
//   decimal point whatever the C library's locale;
// - the file stays within `budget` bytes: the conversion stops once the bytes the file takes at
//   the least pass it, each entry counted at every place it is written (a table held at
//   several places is written at each);
// - it looks at no more than one entry for each 4 bytes of the budget (4,194,304 for 16 MiB),
//   each counted at every place it is met, left-out ones included: a table of functions held
//   at many places costs no more time than the budget allows.
// The table at `lo` is the map at the root whatever its keys. Its raw fields are read: no
// metamethod runs. False, with *refusal saying which rule refused the table and where ("at
// inventory.3", see keyPathText), when the table breaks one; *outValue is then untouched.
bool luaval_to_saved_valuemap(lua_State* L, int lo, kite::ValueMap* outValue, std::string* refusal,
                              std::size_t budget = kite::FileUtils::kMaxWrittenPropertyList);

// The text a number is saved as (see above), for the number at `lo`.
std::string luaval_saved_number_text(lua_State* L, int lo);
