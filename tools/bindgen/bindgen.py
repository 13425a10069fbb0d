#!/usr/bin/env python3
"""Turns a Lua binding description (JSON) into the C++ wrappers of one Lua module.

A description names the module, the full registration order of its classes and, for every
class built so far, its Lua base, position, engine type and Lua functions. Each form of a
function carries its argument kinds and the C++ call it makes, so the compiler checks every
call. See docs/bindings.md, "Adding a class to a module".

Every wrapper may be called from any Lua thread of the engine's state (a coroutine too):
it reads its arguments from, and pushes its results on, the `L` it is given and nothing
else; it never keeps `L`; handlers follow the rule beside the "function" kind below. The
templates it calls (kite/scripting/lua/LuaBindingSupport.h) keep the same rules.

Usage: bindgen.py DESCRIPTION.json OUTPUT.cpp
"""

import json
import re
import sys

# Argument kinds: C++ local type, initial value, conversion call (with {L}, {lo}, {var}).
SCALAR_ARGS = {
    "int": ("int", "0", "luaval_to_int32({L}, {lo}, &{var})"),
    "uint": ("unsigned int", "0", "luaval_to_uint32({L}, {lo}, &{var})"),
    "ubyte": ("uint8_t", "0", "kite::lua::toUbyte({L}, {lo}, &{var})"),
    "short": ("int16_t", "0", "kite::lua::toInt16({L}, {lo}, &{var})"),
    "ssize": ("ssize_t", "0", "luaval_to_ssize({L}, {lo}, &{var})"),
    "long": ("long", "0", "luaval_to_long({L}, {lo}, &{var})"),
    "number": ("double", "0", "luaval_to_number({L}, {lo}, &{var})"),
    "float": ("float", "0", "kite::lua::toFloat({L}, {lo}, &{var})"),
    "bool": ("bool", "false", "luaval_to_boolean({L}, {lo}, &{var})"),
    "string": ("std::string", "", "luaval_to_std_string({L}, {lo}, &{var})"),
    "point": ("kite::Point", "", "luaval_to_point({L}, {lo}, &{var})"),
    "size": ("kite::Size", "", "luaval_to_size({L}, {lo}, &{var})"),
    "rect": ("kite::Rect", "", "luaval_to_rect({L}, {lo}, &{var})"),
    "color3b": ("kite::Color3B", "", "luaval_to_color3b({L}, {lo}, &{var})"),
    "color4b": ("kite::Color4B", "", "luaval_to_color4b({L}, {lo}, &{var})"),
    "color4f": ("kite::Color4F", "", "luaval_to_color4f({L}, {lo}, &{var})"),
    "affine": ("kite::AffineTransform", "", "luaval_to_affinetransform({L}, {lo}, &{var})"),
    "matrix": ("kmMat4", "", "luaval_to_kmMat4({L}, {lo}, &{var})"),
    "font": ("kite::FontDefinition", "", "luaval_to_fontdefinition({L}, {lo}, &{var})"),
    "valuemap": ("kite::ValueMap", "", "luaval_to_ccvaluemap({L}, {lo}, &{var})"),
    "valuevector": ("kite::ValueVector", "", "luaval_to_ccvaluevector({L}, {lo}, &{var})"),
    "valuemapintkey": ("kite::ValueMapIntKey", "", "luaval_to_ccvaluemapintkey({L}, {lo}, &{var})"),
    "material": ("kite::PhysicsMaterial", "", "luaval_to_physics_material({L}, {lo}, &{var})"),
    # Arrays: elements of another kind are skipped; a value that is not a table fails.
    "stringarray": ("std::vector<std::string>", "",
                    "luaval_to_std_vector_string({L}, {lo}, &{var})"),
    "intarray": ("std::vector<int>", "", "luaval_to_std_vector_int({L}, {lo}, &{var})"),
    # Never fail: a handler's new reference id (0 for a value that is not a function), the
    # identity of any Lua value (null for numbers, strings, booleans and nil), and a number
    # truncated toward zero (0 for a value that is not a number).
    # A handler is a registry reference, valid on every Lua thread of the state: the call
    # must keep it (it runs later on the engine's main thread, with its arguments pushed
    # there) or release it. A form converts its handlers after all its other arguments and
    # only when they converted, so that a form refused for a later argument takes none.
    "function": ("int", "0", "kite::lua::toHandler({L}, {lo}, &{var})"),
    "identity": ("const void*", "nullptr", "kite::lua::toIdentity({L}, {lo}, &{var})"),
    "intorzero": ("int", "0", "kite::lua::toIntOrZero({L}, {lo}, &{var})"),
}

# Result kinds: push statement with {value}. "void" pushes nothing; "nil" is a result
# without a Lua form (a matrix, an object of a type no module registers): the call is made
# and nil pushed. "map:Class" pushes a map from names to objects as a name-keyed table.
SCALAR_RESULTS = {
    "bool": "tolua_pushboolean(L, ({value}) ? 1 : 0);",
    "number": "kite::lua::pushNumber(L, {value});",
    "string": "kite::lua::pushString(L, {value});",
    "point": "point_to_luaval(L, {value});",
    "size": "size_to_luaval(L, {value});",
    "rect": "rect_to_luaval(L, {value});",
    "color3b": "color3b_to_luaval(L, {value});",
    "color4b": "color4b_to_luaval(L, {value});",
    "color4f": "color4f_to_luaval(L, {value});",
    "affine": "affinetransform_to_luaval(L, {value});",
    "valuemap": "ccvaluemap_to_luaval(L, {value});",
    "valuevector": "ccvaluevector_to_luaval(L, {value});",
    "valuemapintkey": "ccvaluemapintkey_to_luaval(L, {value});",
    "value": "ccvalue_to_luaval(L, {value});",
    "font": "fontdefinition_to_luaval(L, {value});",
    "material": "physics_material_to_luaval(L, {value});",
    "contactdata": "physics_contactdata_to_luaval(L, {value});",
}

# "int:Enum" is an "int" that names a value of an enumeration of the engine (the API
# reference lists its numbers, under the name that the page list gives the enumeration);
# "int:Enum=NAME" on a setter also says that a new object starts with NAME.
MODE_ARG = re.compile(r"^int:([A-Za-z_][A-Za-z0-9_.]*)(?:=([A-Za-z_][A-Za-z0-9_]*))?$")

KINDS = ("instance", "static", "constructor")
IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


class DescriptionError(Exception):
    pass


def fail(message):
    raise DescriptionError(message)


class Module:
    """A checked description."""

    def __init__(self, data, source="description"):
        self.source = source
        for key in ("module", "register_function", "wrapper_prefix", "order", "classes"):
            if key not in data:
                fail(f"{source}: missing '{key}'")
        self.name = data["module"]
        self.register_function = data["register_function"]
        self.prefix = data["wrapper_prefix"]
        self.namespace = data.get("namespace", "kite")
        # A global module puts its class tables into the global table; its Lua type names
        # are the bare class names unless a class states its own "lua_type".
        self.is_global = data.get("global", False)
        self.source_name = data.get("source_name", self.name)
        self.constructor_suffix = data.get("constructor_suffix", "new")
        # Lua types declared without a class table, for objects scripts only pass along.
        self.plain_types = data.get("plain_types", [])
        # Classes of other modules that arguments and results name here (name, lua_type,
        # cpp); their own module registers them.
        self.foreign_types = data.get("foreign_types", [])
        # Module register functions of other descriptions run at the end of this one's.
        self.also_register = data.get("also_register", [])
        self.includes = data.get("includes", [])
        self.order = data["order"]
        self.classes = data["classes"]
        self.hand_written = data.get("hand_written", [])
        # Lua types of this module that classes name as their base although no module
        # registers them: such a class gets no parent (only its own functions).
        self.unregistered_bases = data.get("unregistered_bases", [])
        self.count = data.get("count")
        self.check()

    def lua_type(self, cls):
        for c in self.classes + self.plain_types + self.foreign_types:
            if c["name"] == cls and "lua_type" in c:
                return c["lua_type"]
        return cls if self.is_global else f"{self.name}.{cls}"

    def cpp_type(self, cls):
        default = f"{self.namespace}::{cls}" if self.namespace else cls
        for c in self.classes + self.plain_types + self.foreign_types:
            if c["name"] == cls:
                return c.get("cpp", default)
        return default

    def base_lua_type(self, cls):
        base = cls.get("base", "")
        if not base:
            return ""
        return base if "." in base else self.lua_type(base)

    def check(self):
        src = self.source
        count = len(self.order)
        if self.count is not None and self.count != count:
            fail(f"{src}: states {self.count} classes, the order lists {count}")
        seen = {}
        for index, name in enumerate(self.order, 1):
            if not IDENT.match(name):
                fail(f"{src}: position {index}: bad class name '{name}'")
            if name in seen:
                fail(f"{src}: '{name}' at positions {seen[name]} and {index}")
            seen[name] = index
        positions = {}
        for c in self.classes:
            name = c.get("name")
            if not name or name not in seen:
                fail(f"{src}: class '{name}' is not in the registration order")
            pos = c.get("position")
            if pos != seen[name]:
                fail(f"{src}: class '{name}' states position {pos}, the order puts it at "
                     f"{seen[name]} (positions run 1..{count})")
            if name in positions:
                fail(f"{src}: class '{name}' described twice")
            positions[name] = pos
        for c in self.classes:
            base = c.get("base", "")
            if base in self.unregistered_bases:
                if base.split(".")[-1] in positions:
                    fail(f"{src}: base '{base}' of '{c['name']}' is described, not unregistered")
                base = ""
            own = self.name + "."
            if base.startswith(own) and base[len(own):] in positions:
                base = base[len(own):]  # a full type of a class described here
            if base and "." not in base:  # a dotted base is a full type of another module
                if base not in positions:
                    fail(f"{src}: base '{base}' of '{c['name']}' is not described")
                if positions[base] >= c["position"]:
                    fail(f"{src}: base '{base}' (position {positions[base]}) must come before "
                         f"'{c['name']}' (position {c['position']})")
            functions = c.get("functions", [])
            stated = c.get("function_count")
            if stated is not None and stated != len(functions):
                fail(f"{src}: '{c['name']}' states {stated} functions, describes "
                     f"{len(functions)}")
            names = set()
            for f in functions:
                self.check_function(c, f)
                if f["lua"] in names:
                    fail(f"{src}: '{c['name']}.{f['lua']}' described twice")
                names.add(f["lua"])

    def check_function(self, c, f):
        where = f"{self.source}: '{c['name']}.{f.get('lua')}'"
        if not f.get("lua") or not IDENT.match(f["lua"]):
            fail(f"{where}: missing or bad Lua name")
        kind = f.get("kind", "instance")
        if kind not in KINDS:
            fail(f"{where}: kind '{kind}' is not one of {', '.join(KINDS)}")
        forms = f.get("forms")
        if not forms:
            fail(f"{where}: no forms")
        for form in forms:
            args, _ = parse_form(form, where)
            for arg in args:
                parse_arg(arg, where)
        result = f.get("result", "void" if kind != "constructor" else "object:" + c["name"])
        parse_result(result, where)


def parse_form(form, where):
    """A form is "kind, kind | call" (or a dict with args, call and refuse)."""
    if isinstance(form, dict):
        args = form.get("args", [])
        call = form.get("call", "")
        if form.get("refuse"):
            call = None
        return args, call
    if "|" not in form:
        fail(f"{where}: form '{form}' has no '|' between arguments and call")
    left, call = form.split("|", 1)
    args = [a.strip() for a in left.split(",") if a.strip()]
    call = call.strip()
    if call == "refuse":
        call = None
    elif not call:
        fail(f"{where}: form '{form}' has no call")
    return args, call


def parse_arg(arg, where):
    if arg in SCALAR_ARGS or arg == "none":
        return (arg, None)
    if MODE_ARG.match(arg):
        return ("int", None)
    m = re.match(r"^(object(?:!\?|[?!~])?|vector):([A-Za-z_][A-Za-z0-9_]*)$", arg)
    if not m:
        fail(f"{where}: unknown argument kind '{arg}'")
    return (m.group(1), m.group(2))


def mode_of(arg):
    """(enumeration, the value a new object starts with or None) of an "int:..." argument;
    None for any other kind."""
    m = MODE_ARG.match(arg)
    return (m.group(1), m.group(2)) if m else None


def parse_result(result, where):
    if result in SCALAR_RESULTS or result in ("void", "nil"):
        return (result, None)
    m = re.match(r"^(object|vector|map):([A-Za-z_][A-Za-z0-9_]*)$", result)
    if not m:
        fail(f"{where}: unknown result kind '{result}'")
    return (m.group(1), m.group(2))


def wrapper_name(module, cls, lua):
    if lua == "new":
        for f in cls.get("functions", []):
            if f["lua"] == "new" and f.get("kind") == "constructor":
                return f"{module.prefix}{cls['name']}_{module.constructor_suffix}"
    return f"{module.prefix}{cls['name']}_{lua}"


def emit_conversion(module, arg, index, out, indent, guard, wrapper=""):
    """Declares a{index} and converts argument `index` into it. `guard` wraps the test."""
    kind, cls = parse_arg(arg, "")
    var = f"a{index}"
    lo = index + 1
    if kind == "none":
        return
    if kind in SCALAR_ARGS:
        ctype, init, conv = SCALAR_ARGS[kind]
        decl = f"{ctype} {var}{{{init}}};"
        out.append(indent + decl)
        out.append(indent + guard(conv.format(L="L", lo=lo, var=var)))
    elif kind in ("object", "object?"):
        ctype = module.cpp_type(cls)
        out.append(f"{indent}{ctype}* {var} = nullptr;")
        lua_type = module.lua_type(cls)
        nullable = "true" if kind == "object?" else "false"
        out.append(indent + guard(
            f'kite::lua::toObject(L, {lo}, "{lua_type}", &{var}, {nullable})'))
    elif kind == "object!?":
        # As "object!", except that nil is passed on as null without a word.
        ctype = module.cpp_type(cls)
        out.append(f"{indent}{ctype}* {var} = nullptr;")
        out.append(indent + guard(
            f'kite::lua::toCheckedObjectOrNil(L, {lo}, "{module.lua_type(cls)}", &{var}, '
            f'"{module.source_name}", __LINE__, "{wrapper}")'))
    elif kind == "object!":
        # Logged by name when the value holds no live object of the type; never null.
        ctype = module.cpp_type(cls)
        out.append(f"{indent}{ctype}* {var} = nullptr;")
        out.append(indent + guard(
            f'kite::lua::toCheckedObject(L, {lo}, "{module.lua_type(cls)}", &{var}, '
            f'"{module.source_name}", __LINE__, "{wrapper}")'))
    elif kind == "object~":
        # Like "object!", but only nil is logged; a value of another kind is refused quietly.
        ctype = module.cpp_type(cls)
        out.append(f"{indent}{ctype}* {var} = nullptr;")
        out.append(indent + guard(
            f'kite::lua::toObjectLoggingNil(L, {lo}, "{module.lua_type(cls)}", &{var}, '
            f'"{module.source_name}", __LINE__, "{wrapper}")'))
    elif kind == "vector":
        ctype = module.cpp_type(cls)
        out.append(f"{indent}kite::Vector<{ctype}*> {var};")
        out.append(indent + guard(
            f'luaval_to_ccvector(L, {lo}, "{module.lua_type(cls)}", &{var})'))


def emit_result(module, result, call, out, indent):
    kind, cls = parse_result(result, "")
    if kind == "void":
        out.append(f"{indent}{call};")
        out.append(f"{indent}return 0;")
        return
    if kind == "nil":
        out.append(f"{indent}{call};")
        out.append(f"{indent}lua_pushnil(L);")
        out.append(f"{indent}return 1;")
        return
    if kind in SCALAR_RESULTS:
        out.append(indent + SCALAR_RESULTS[kind].format(value=call))
    elif kind == "object":
        out.append(f'{indent}kite::lua::pushObject(L, "{module.lua_type(cls)}", {call});')
    elif kind == "vector":
        out.append(f"{indent}ccvector_to_luaval(L, {call});")
    elif kind == "map":
        out.append(f"{indent}ccmap_to_luaval(L, {call});")
    out.append(f"{indent}return 1;")


def conversion_order(args):
    """Argument positions (from 1) in the order they are converted: handlers last."""
    positions = list(enumerate(args, 1))
    return ([p for p in positions if p[1] != "function"] +
            [p for p in positions if p[1] == "function"])


def emit_function(module, cls, f):
    name = wrapper_name(module, cls, f["lua"])
    kind = f.get("kind", "instance")
    where = f"{cls['name']}.{f['lua']}"
    cpp = module.cpp_type(cls["name"])
    lua_type = module.lua_type(cls["name"])
    default_result = "void" if kind != "constructor" else "object:" + cls["name"]
    out = [f"static int {name}(lua_State* L) {{"]
    if kind == "instance" and cls.get("receiver"):
        # A class outside the Ref family whose objects are all of a Ref subclass: the
        # receiver is found as that subclass, then converted to the class.
        held = module.cpp_type(cls["receiver"])
        out.append(f"  {held}* held = nullptr;")
        out.append(f'  if (!kite::lua::toSelf(L, "{lua_type}", "{name}", &held)) return 0;')
        out.append(f"  {cpp}* self = held;")
    elif kind == "instance":
        out.append(f"  {cpp}* self = nullptr;")
        out.append(f'  if (!kite::lua::toSelf(L, "{lua_type}", "{name}", &self)) return 0;')
    out.append("  const int argc = lua_gettop(L) - 1;")
    forms = [parse_form(form, where) for form in f["forms"]]
    counts = [len(args) for args, _ in forms]
    for (args, call), form in zip(forms, f["forms"]):
        result = form.get("result", f.get("result", default_result)) if isinstance(
            form, dict) else f.get("result", default_result)
        single = counts.count(len(args)) == 1
        out.append(f"  if (argc == {len(args)}) {{")
        if call is None:
            out.append("    return 0;  // this form has no Lua form of its arguments")
            out.append("  }")
            continue
        body = []
        if single and not args:
            body.append("    {")
            inner = "      "
        elif single:
            body.append("    bool ok = true;")
            for i, arg in conversion_order(args):
                guard = (lambda c: f"ok = ok && {c};") if arg == "function" else (
                    lambda c: f"ok &= {c};")
                emit_conversion(module, arg, i, body, "    ", guard, name)
            body.append("    if (ok) {")
            inner = "      "
        else:
            body.append("    do {")
            for i, arg in conversion_order(args):
                emit_conversion(module, arg, i, body, "      ", lambda c: f"if (!{c}) break;",
                                name)
            inner = "      "
        if kind == "constructor":
            body.append(f"{inner}auto* object = {call};")
            if cls.get("ref", True):
                # "autoreleased": the call is a factory that already autoreleased it.
                if not f.get("autoreleased"):
                    body.append(f"{inner}object->autorelease();")
                body.append(f'{inner}kite::lua::pushObject(L, "{lua_type}", object);')
            else:
                body.append(f'{inner}tolua_pushusertype(L, object, "{lua_type}");')
                body.append(f"{inner}tolua_register_gc(L, lua_gettop(L));")
            body.append(f"{inner}return 1;")
        else:
            emit_result(module, result, call, body, inner)
        body.append("    }" if single else "    } while (false);")
        out.extend(body)
        out.append("  }")
    out.append("  return 0;")
    out.append("}")
    return out


def emit_class(module, cls):
    out = []
    name = cls["name"]
    cpp = module.cpp_type(name)
    for f in cls.get("functions", []):
        out.extend(emit_function(module, cls, f))
        out.append("")
    collector = "nullptr"
    constructs = any(f.get("kind") == "constructor" for f in cls.get("functions", []))
    if not cls.get("ref", True) and constructs:
        collector = f"{module.prefix}{name}_collect"
        out.append(f"static int {collector}(lua_State* L) {{")
        out.append(f"  delete static_cast<{cpp}*>(tolua_tousertype(L, 1, nullptr));")
        out.append("  return 0;")
        out.append("}")
        out.append("")
    base = module.base_lua_type(cls)
    lua_type = module.lua_type(name)
    out.append(f"int lua_register_{module.prefix[4:]}{name}(lua_State* L) {{")
    out.append(f'  tolua_usertype(L, "{lua_type}");')
    out.append(f'  tolua_cclass(L, "{name}", "{lua_type}", "{base}", {collector});')
    out.append(f'  tolua_beginmodule(L, "{name}");')
    functions = cls.get("functions", [])
    if functions:
        # Each function carries the class's kinds table: the receiver check's fast path.
        out.append("  static const luaL_Reg methods[] = {")
        for f in functions:
            wrapper = wrapper_name(module, cls, f["lua"])
            out.append(f'      {{"{f["lua"]}", kite::luaCFunction<{wrapper}>}},')
        out.append("  };")
        out.append(f'  kite::lua::registerMethods(L, "{lua_type}", methods);')
    out.append("  tolua_endmodule(L);")
    out.append(f'  luaTypeByRuntimeType[typeid({cpp}).name()] = "{lua_type}";')
    out.append(f'  luaTypeByClassName["{name}"] = "{lua_type}";')
    out.append("  return 1;")
    out.append("}")
    out.append("")
    return out


def generate(module):
    out = [f"// Generated by tools/bindgen from {module.source}; do not edit.",
           f'#include "kite/scripting/lua/LuaBindingSupport.h"']
    for inc in module.includes:
        out.append(f'#include "{inc}"')
    out.append("")
    by_position = sorted(module.classes, key=lambda c: c["position"])
    for cls in by_position:
        out.extend(emit_class(module, cls))
    for fn in module.hand_written + module.also_register:
        out.append(f"int {fn}(lua_State* L);")
    out.append(f"int {module.register_function}(lua_State* L) {{")
    out.append("  tolua_open(L);")
    out.append("  tolua_module(L, nullptr, 0);")
    out.append("  tolua_beginmodule(L, nullptr);")
    if not module.is_global:
        out.append(f'  tolua_module(L, "{module.name}", 0);')
        out.append(f'  tolua_beginmodule(L, "{module.name}");')
    for plain in module.plain_types:
        lua_type = module.lua_type(plain["name"])
        out.append(f'  tolua_usertype(L, "{lua_type}");')
        out.append(f'  luaTypeByRuntimeType[typeid({module.cpp_type(plain["name"])}).name()] = '
                   f'"{lua_type}";')
    for cls in by_position:
        out.append(f"  lua_register_{module.prefix[4:]}{cls['name']}(L);"
                   f"  // position {cls['position']}")
    if not module.is_global:
        out.append("  tolua_endmodule(L);")
    out.append("  tolua_endmodule(L);")
    for fn in module.also_register:
        out.append(f"  {fn}(L);")
    out.append("  return 1;")
    out.append("}")
    return "\n".join(out) + "\n"


def load(path):
    with open(path, encoding="utf-8") as f:
        try:
            data = json.load(f)
        except json.JSONDecodeError as error:
            fail(f"{path}: {error}")
    return Module(data, source=path.split("/")[-1])


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    try:
        module = load(argv[1])
        code = generate(module)
    except DescriptionError as error:
        print(f"bindgen: {error}", file=sys.stderr)
        return 1
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(code)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
