#!/usr/bin/env python3
"""Writes the script API reference (Markdown) from the Lua binding descriptions and the
hand-written bindings.

Each description becomes one page: its classes in registration order, each with its Lua
base and every function with its argument forms and what it answers. The hand-written
functions are found where they are registered (method tables handed to addMethods, and
tolua_function calls inside tolua_beginmodule blocks) and described by a comment beside
their code:

    //: cc.Node obj:registerScriptHandler(function handler) -> nothing | handler(event) hears ...

("//:", the Lua type the function belongs to, the call as a script writes it, "->" what it
answers, and after "|" a note; a long one goes on over further "//:" lines). Several
comments for one function give several forms.

The pages and the sources they are made from are listed in apidoc_pages.json. The key codes
a keyboard listener hears are read from the engine's enum and written below the keyboard
listener's class and into a marked block of the guide. The integer arguments that name a
mode ("int:Enum" in a description) send the reader to values.md, where each enumeration that
apidoc_pages.json lists is written from its header, with the functions that take it.

Usage: apidoc.py --out docs/api      (write the pages)
       apidoc.py --check docs/api    (fail when the pages there differ)
"""

import argparse
import glob
import json
import os
import re
import sys

import bindgen

# How an argument kind reads in a form.
ARG_NAMES = {
    "int": "integer", "uint": "integer", "ubyte": "integer", "short": "integer",
    "ssize": "integer", "long": "integer", "intorzero": "integer",
    "number": "number", "float": "number", "bool": "boolean", "string": "string",
    "point": "point", "size": "size", "rect": "rect",
    "color3b": "color3b", "color4b": "color4b", "color4f": "color4f",
    "affine": "affine", "matrix": "matrix", "font": "fontdef",
    "valuemap": "table", "valuevector": "array", "valuemapintkey": "table",
    "material": "material", "stringarray": "{string...}", "intarray": "{integer...}",
    "function": "function", "identity": "any", "none": "any (unused)",
}

RESULT_NAMES = {
    "void": "nothing", "nil": "nil", "bool": "boolean", "number": "number",
    "string": "string", "point": "point", "size": "size", "rect": "rect",
    "color3b": "color3b", "color4b": "color4b", "color4f": "color4f", "affine": "affine",
    "valuemap": "table", "valuevector": "array", "valuemapintkey": "table", "value": "value",
    "font": "fontdef", "material": "material", "contactdata": "table",
}

TABLE_KINDS = """\
Table kinds: `point` is `{x=, y=}`, `size` `{width=, height=}`, `rect`
`{x=, y=, width=, height=}`, `color3b` `{r=, g=, b=}` (0 to 255), `color4b` `{r=, g=, b=, a=}`
(0 to 255), `color4f` `{r=, g=, b=, a=}` with 0 to 1 values (`drawDot`'s orange is
`{r = 1, g = 0.5, b = 0, a = 1}`; a value above 1 counts as 1, so a 0 to 255 colour comes out
at full strength in each component that is not 0), `affine` `{a=, b=, c=, d=, tx=, ty=}`,
`matrix` 16 numbers,
`fontdef` a font definition table, `material` `{density=, restitution=, friction=}`.
A field left out of a point, size, rect or colour table counts 0: a `color4b` without `a` is
fully transparent.
Integers are truncated numbers; `integer Name` is one of the numbers listed under `Name` in
[the numbers the API takes](values.md). An object argument written `T or nil` may be nil; one
written `T` may not, and where the engine answers a nil there with a line of its own, the
form's answer names the line. Indices that functions take and answer count from 0
(`getItem(0)` is the first item); a list answered as a table counts from 1, as Lua's lists do."""


def lua_name(module, cls):
    return module.lua_type(cls)


def takes_nil(arg):
    return bindgen.parse_arg(arg, "")[0] in ("object?", "object!?")


def arg_text(module, arg, nil_refused=False):
    mode = bindgen.mode_of(arg)
    if mode:
        return "integer " + mode[0]
    kind, cls = bindgen.parse_arg(arg, "")
    if kind == "vector":
        return "{" + lua_name(module, cls) + "...}"
    if takes_nil(arg):
        return lua_name(module, cls) + ("" if nil_refused else " or nil")
    if cls:
        return lua_name(module, cls)
    return ARG_NAMES[kind]


def result_text(module, result):
    kind, cls = bindgen.parse_result(result, "")
    if kind == "vector":
        return "{" + lua_name(module, cls) + "...}"
    if kind == "map":
        return "{name = " + lua_name(module, cls) + "}"
    if cls:
        return lua_name(module, cls)
    return RESULT_NAMES[kind]


def table_name(module, name):
    """Where scripts find the class table: a global module's classes sit in the global table
    under their bare names, whatever their type name."""
    return name if module.is_global else lua_name(module, name)


def call_prefix(module, cls, f):
    kind = f.get("kind", "instance")
    if kind == "instance":
        return "obj:" + f["lua"]
    return table_name(module, cls["name"]) + ":" + f["lua"]


def function_rows(module, cls, f):
    """(form, answers) per form, in the order they are tried."""
    kind = f.get("kind", "instance")
    default = "void" if kind != "constructor" else "object:" + cls["name"]
    # The engine line that answers a nil where the binding lets one through.
    refused = f.get("nil_refused")
    rows = []
    for form in f["forms"]:
        args, call = bindgen.parse_form(form, "")
        result = form.get("result", f.get("result", default)) if isinstance(form, dict) \
            else f.get("result", default)
        text = call_prefix(module, cls, f) + "(" + ", ".join(arg_text(module, a, refused)
                                                             for a in args) + ")"
        answers = "nothing (refused)" if call is None else result_text(module, result)
        # A form written as a dict may carry a note of its own, for its row only.
        form_note = form.get("note") if isinstance(form, dict) else None
        for note in (f.get("note"), form_note):
            if note and call is not None:
                answers += ": " + note
        nil_kinds = sorted({arg_text(module, a, True) for a in args if takes_nil(a)})
        if refused and nil_kinds and call is not None:
            answers += (f"; a nil {' or '.join(nil_kinds)} is refused with a log line that "
                        f"starts `{refused}`")
        rows.append((text, answers))
    return rows


# --- the numbers the API takes ------------------------------------------------------------

def mode_arguments(module, cls, f, values):
    """[(enumeration, taker, position, default, its words)] of a function's mode-naming
    integers, one per argument position. A setter's default is the one its description states
    (what a new object starts with); another argument's is the one a shorter form's call
    passes."""
    forms = [bindgen.parse_form(form, "") for form in f["forms"]]
    taker = call_prefix(module, cls, f).replace("obj:", table_name(module, cls["name"]) + ":")
    found = {}
    for args, _ in forms:
        for position, arg in enumerate(args, 1):
            mode = bindgen.mode_of(arg)
            if not mode or position in found:
                continue
            enum, default = mode
            if enum not in values:
                raise ValueError(f"{taker}: argument {position} names '{enum}', which "
                                 f"apidoc_pages.json does not list")
            words = "a new object's"
            if default is None:
                default = left_out_default(forms, args, position, values[enum])
                words = "when left out"
            found[position] = (enum, taker, position, default, words)
    return [found[p] for p in sorted(found)]


def left_out_default(forms, args, position, enum):
    """The value of `enum` that the longest form ending before `position` passes in its call:
    a name of it (qualified by the enumeration or a namespace) or the enumeration made from a
    number."""
    shorter = [(len(a), call) for a, call in forms
               if len(a) < position and a == args[:len(a)] and call]
    names = dict(enum["values"])
    for _, call in sorted(shorter, reverse=True):
        m = re.search(r"\b" + enum["enum"] + r"\((-?\d+)\)", call)
        if m:
            return next((n for n, v in enum["values"] if v == int(m.group(1))), None)
        # A name with every qualifier before it: the last one decides.
        for m in re.finditer(r"\b((?:\w+::)*)(\w+)\b", call):
            qualifiers, name = m.groups()
            qualifier = qualifiers.split("::")[-2] if qualifiers else None
            if name in names and (qualifier in (None, enum["enum"]) or qualifier.islower()):
                return name
    return None


def values_page(values, takers):
    out = ["# The numbers the API takes", "",
           "Generated by `tools/bindgen/apidoc.py` from the engine's enumerations and the",
           "binding descriptions; do not edit.", "",
           "An argument written `integer Name` in the reference takes one of the numbers listed",
           "here under `Name`. Scripts pass the numbers: the names are the engine's, and no",
           "script table holds them. A default is the value a new object starts with, or the",
           "value that a form without the argument passes.", ""]
    for name, enum in values.items():
        taken = [t for t in takers if t[0] == name]
        if not taken:
            raise ValueError(f"apidoc_pages.json lists '{name}', which no argument takes")
        out += [f"### {name}", "", f"`{enum['enum']}` in `{enum['header']}`.", "",
                "| name | number |", "|---|---:|"]
        out += [f"| `{n}` | {v} |" for n, v in enum["values"]]
        out += ["", "| taken by | argument | default |", "|---|---:|---|"]
        numbers = dict(enum["values"])
        for _, taker, position, default, words in taken:
            if default is not None and default not in numbers:
                raise ValueError(f"{taker}: '{default}' is not a value of {name}")
            shown = f"`{default}` ({numbers[default]}), {words}" if default is not None else ""
            out.append(f"| `{taker}` | {position} | {shown} |")
        out.append("")
    return "\n".join(out).rstrip("\n") + "\n"


# --- hand-written functions --------------------------------------------------------------

METHOD_TABLE = re.compile(r"(?:luaL_Reg|Method)\s+(\w+)\s*\[\]\s*=\s*\{(.*?)\};", re.S)
TABLE_ENTRY = re.compile(r'\{\s*"(\w+)"\s*,')
ADD_METHODS = re.compile(r'addMethods\s*\(\s*\w+\s*,\s*"([\w.]+)"\s*,\s*(\w+)\s*\)')
# Registration loops over a method table inside a module block.
TABLE_LOOP = re.compile(r"(?:for\s*\(\s*const\s+luaL_Reg\s*&\s*\w+\s*:\s*|registerFunctions\s*\(\s*\w+\s*,\s*)(\w+)\s*\)")
NAME_LOOP = re.compile(r"for\s*\(\s*const\s+char\s*\*\s*\w+\s*:\s*\{([^}]*)\}\s*\)\s*tolua_function")
TOLUA_CALL = re.compile(
    r'tolua_(beginmodule|endmodule|function)\s*\(\s*\w+\s*(?:,\s*(nullptr|NULL|"([\w.]+)")'
    r'\s*)?(?:,[^;]*)?\)\s*;')
DOC_LINE = re.compile(r"^\s*//:\s*([\w.]+)\s+((?:[\w.]+[:.])?(\w+)\(.*?\))\s*->\s*([^|]*?)\s*"
                      r"(?:\|\s*(.*))?$")


def manual_functions(path, text):
    """[(lua type, name, file)] registered by hand in one source, in registration order."""
    found = []
    events = []
    for m in METHOD_TABLE.finditer(text):
        events.append((m.start(), "table", m.group(1), TABLE_ENTRY.findall(m.group(2))))
    for m in ADD_METHODS.finditer(text):
        events.append((m.start(), "add", m.group(1), m.group(2)))
    for m in TOLUA_CALL.finditer(text):
        if m.group(1) == "function" and not m.group(3):
            continue  # a name from a variable: its loop is read below
        events.append((m.start(), m.group(1), m.group(3) or "", None))
    for m in TABLE_LOOP.finditer(text):
        events.append((m.start(), "loop", m.group(1), None))
    for m in NAME_LOOP.finditer(text):
        events.append((m.start(), "names", "", re.findall(r'"([^"]+)"', m.group(1))))
    events.sort(key=lambda e: e[0])
    tables = {}
    stack = []
    for _, what, name, extra in events:
        if what == "table":
            tables[name] = extra
        elif what == "add":
            for entry in tables.get(extra, []):
                found.append((name, entry, path))
        elif what == "beginmodule":
            stack.append(name)
        elif what == "endmodule":
            if stack:
                stack.pop()
        elif what in ("function", "loop", "names"):
            owner = ".".join(part for part in stack if part) or "_G"
            names = [name] if what == "function" else \
                tables.get(name, []) if what == "loop" else extra
            found.extend((owner, entry, path) for entry in names)
    return found


DOC_START = re.compile(r"^[\w.]+\s+(?:obj:|[\w.]+[:.])\w+\(")


def doc_comments(text):
    """The "//:" comments of a source, a comment wrapped over several "//:" lines joined."""
    comments = []
    joining = False
    for line in text.splitlines():
        stripped = line.strip()
        if not stripped.startswith("//:"):
            joining = False
            continue
        words = stripped[3:].strip()
        if joining and not DOC_START.match(words):
            comments[-1] += " " + words
        else:
            comments.append(words)
        joining = True
    return comments


def manual_docs(text):
    """{(lua type, name): [(form, answers, note)]} from the "//:" comments of a source."""
    docs = {}
    for comment in doc_comments(text):
        m = DOC_LINE.match("//: " + comment)
        if m:
            owner, form, name, answers, note = m.groups()
            docs.setdefault((owner, name), []).append((form, answers, note or ""))
    return docs


def read_manual(paths, root):
    functions = []
    docs = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        rel = os.path.relpath(path, root)
        functions.extend(manual_functions(rel, text))
        docs.update(manual_docs(text))
    return functions, docs


# --- enumerations -----------------------------------------------------------------------

ENUM_ENTRY = re.compile(r"^(\w+)\s*(?:=\s*(.+?))?$")
ENUM_VALUE = re.compile(r"^(-?\d+|0[xX][0-9a-fA-F]+)[uU]?(?:\s*<<\s*(\d+))?$")


def enum_values(text, enum):
    """[(name, value)] of `enum <enum>` or `enum class <enum>` in a header, counting up as C++
    does. A value is a number, a shifted number or an earlier name of the enumeration."""
    m = re.search(r"\benum\s+(?:class\s+)?" + re.escape(enum) + r"\b[^{;]*\{(.*?)\};", text,
                  re.S)
    if not m:
        raise ValueError(f"no enum {enum}")
    values = []
    known = {}
    value = -1
    body = re.sub(r"//[^\n]*", "", m.group(1))
    for item in (item.strip() for item in body.split(",")):
        if not item:
            continue
        entry = ENUM_ENTRY.match(item)
        if not entry:
            raise ValueError(f"enum {enum}: cannot read '{item}'")
        written = entry.group(2)
        if written is None:
            value += 1
        elif written in known:
            value = known[written]
        else:
            number = ENUM_VALUE.match(written)
            if not number:
                raise ValueError(f"enum {enum}: cannot read '{item}'")
            value = int(number.group(1), 0) << int(number.group(2) or 0)
        known[entry.group(1)] = value
        values.append((entry.group(1), value))
    return values


def key_code_table(codes, per_row=4):
    """The codes as a Markdown table, `per_row` name and number pairs a row."""
    out = ["| " + " | ".join(["key", "code"] * per_row) + " |",
           "|" + "---|---:|" * per_row]
    for start in range(0, len(codes), per_row):
        cells = []
        for name, value in codes[start:start + per_row]:
            cells += [f"`{name}`", str(value)]
        cells += [""] * (2 * per_row - len(cells))
        out.append("| " + " | ".join(cells) + " |")
    return out


def key_code_section(codes):
    return ["A keyboard listener's handlers hear these codes (`KEY_` names are the engine's; "
            "scripts compare the numbers):", ""] + key_code_table(codes) + [""]


GUIDE_BLOCK = re.compile(r"(<!-- key codes: generated by tools/bindgen/apidoc.py -->\n)"
                         r"(.*?)(<!-- end of key codes -->)", re.S)


def guide_with_key_codes(text, codes):
    """The guide's text with its marked block of key codes made anew."""
    if not GUIDE_BLOCK.search(text):
        raise ValueError("the guide has no key codes block")
    table = "\n".join(key_code_table(codes)) + "\n"
    return GUIDE_BLOCK.sub(lambda m: m.group(1) + table + m.group(3), text)


# --- pages -----------------------------------------------------------------------------

def escape(text):
    return text.replace("|", "\\|")


def class_section(module, cls, manual, docs, keys):
    lua = lua_name(module, cls["name"])
    base = module.base_lua_type(cls)
    if base in module.unregistered_bases:
        base = ""
    table = table_name(module, cls["name"])
    out = [f"### {table}", ""]
    if table != lua:
        out.append(f"Objects have the type name `{lua}`.")
        out.append("")
    out.append(f"Base: {'`' + base + '`' if base else 'none'}.")
    out.append("")
    functions = cls.get("functions", [])
    own = [(n, p) for (t, n, p) in manual if t == lua]
    if not functions and not own:
        out.append("No functions of its own.")
        out.append("")
        return out
    # A hand-written function registered under a generated one's name replaces it.
    replaced = {n for n, _ in own}
    functions = [f for f in functions if f["lua"] not in replaced]
    out.append("| function | forms | answers |")
    out.append("|---|---|---|")
    for f in functions:
        for i, (form, answers) in enumerate(function_rows(module, cls, f)):
            name = f"`{f['lua']}`" if i == 0 else ""
            out.append(f"| {name} | `{escape(form)}` | {escape(answers)} |")
    out.extend(manual_rows(lua, own, docs))
    out.append("")
    if lua == keys["class"]:
        out.extend(key_code_section(keys["codes"]))
    return out


def manual_rows(lua, own, docs):
    out = []
    seen = set()
    for name, path in own:
        if name in seen:
            continue  # registered twice: the later one stays, and reads the same
        seen.add(name)
        described = docs.get((lua, name))
        if not described:
            out.append(f"| `{name}` | hand-written: see `{path}` | |")
            continue
        for i, (form, answers, note) in enumerate(described):
            label = f"`{name}`" if i == 0 else ""
            cell = escape(answers) + (": " + escape(note) if note else "")
            out.append(f"| {label} | `{escape(form)}` | {cell} |")
    return out


def page(title, modules, manual, docs, keys, values):
    out = [f"# {title}", "",
           "Generated by `tools/bindgen/apidoc.py` from "
           + ", ".join(f"`{m.path}`" for m in modules)
           + " and the hand-written bindings; do not edit.", "",
           "`obj:f(...)` is called on an object, `T:f(...)` on the class table. Forms are tried",
           "in the order listed; a call that matches none does nothing and answers nothing.", "",
           TABLE_KINDS, ""]
    described = set()
    takers = []
    for module in modules:
        for cls in sorted(module.classes, key=lambda c: c["position"]):
            described.add(lua_name(module, cls["name"]))
            out.extend(class_section(module, cls, manual, docs, keys))
            for f in cls.get("functions", []):
                takers.extend(mode_arguments(module, cls, f, values))
    return "\n".join(out).rstrip("\n") + "\n", described, takers


def extra_page(manual, docs, described):
    """Hand-written functions of tables no description makes (globals and helper tables)."""
    owners = []
    for owner in [o for o, _, _ in manual] + [o for o, _ in docs]:
        if owner not in described and owner not in owners:
            owners.append(owner)
    out = ["# Hand-written tables and globals", "",
           "Generated by `tools/bindgen/apidoc.py` from the hand-written bindings; do not edit.",
           "", "Tables that no binding description makes: the functions are registered by hand.",
           ""]
    for owner in owners:
        out.append(f"### {owner}")
        out.append("")
        out.append("| function | forms | answers |")
        out.append("|---|---|---|")
        registered = [(n, p) for (t, n, p) in manual if t == owner]
        documented = [(n, "") for (t, n) in docs if t == owner]
        out.extend(manual_rows(owner, registered + documented, docs))
        out.append("")
    return "\n".join(out).rstrip("\n") + "\n"


def anchor(heading, taken):
    """The link target a Markdown viewer gives a heading (lower case, punctuation other than
    '-' and '_' dropped, spaces as '-'), numbered from the second heading of the same text."""
    slug = re.sub(r"[^\w\- ]", "", heading.lower()).replace(" ", "-")
    count = taken.get(slug, 0)
    taken[slug] = count + 1
    return slug if count == 0 else f"{slug}-{count}"


def class_index(pages, texts):
    """A table of every class section of the pages, by name, each linked to its section."""
    rows = []
    for name, title in pages:
        taken = {}
        for heading in re.findall(r"^### (.+)$", texts[name + ".md"], re.M):
            link = f"[{heading}]({name}.md#{anchor(heading, taken)})"
            rows.append((heading.lower(), heading, f"| {link} | [{title}]({name}.md) |"))
    return ["| class | page |", "|---|---|"] + [row for *_, row in sorted(rows)]


def index_page(pages, texts):
    out = ["# Script API reference", "",
           "Generated by `tools/bindgen/apidoc.py`; do not edit. CI regenerates these pages and",
           "fails when they differ from the bindings (`ctest -R apidoc`); after changing a",
           "description or a hand-written binding, run `python3 tools/bindgen/apidoc.py --out docs/api`.",
           "", "| page | classes |", "|---|---|"]
    for name, title, count in pages:
        out.append(f"| [{title}]({name}.md) | {count} |")
    out.append("")
    out.append("Hand-written tables and globals: [extras](extras.md).")
    out.append("")
    out.append("The values of the integer arguments that name a mode: [values](values.md).")
    out += ["", "## Every class", "", "Classes and tables in alphabetical order, each linked to "
            "its section.", ""]
    out += class_index([(name, title) for name, title, _ in pages]
                       + [("extras", "Hand-written tables and globals")], texts)
    return "\n".join(out) + "\n"


def build(config, root):
    """{file name: text} of every page, from a page list (apidoc_pages.json) under `root`, and
    the guide's path and text with its key codes."""
    keys = dict(config["key_codes"])
    with open(os.path.join(root, keys["header"]), encoding="utf-8") as f:
        keys["codes"] = enum_values(f.read(), keys["enum"])
    manual_paths = []
    for pattern in config["manual"]:
        manual_paths.extend(sorted(glob.glob(os.path.join(root, pattern))))
    manual, docs = read_manual(manual_paths, root)
    values = {}
    for name, spec in config["values"].items():
        enum = {"enum": name.split(".")[-1], **spec}
        with open(os.path.join(root, enum["header"]), encoding="utf-8") as f:
            enum["values"] = enum_values(f.read(), enum["enum"])
        values[name] = enum
    files = {}
    index = []
    described = set()
    takers = []
    for spec in config["pages"]:
        modules = []
        for path in spec["descriptions"]:
            module = bindgen.load(os.path.join(root, path))
            module.path = path
            modules.append(module)
        text, classes, taken = page(spec["title"], modules, manual, docs, keys, values)
        described |= classes
        takers.extend(taken)
        files[spec["name"] + ".md"] = text
        index.append((spec["name"], spec["title"], len(classes)))
    files["extras.md"] = extra_page(manual, docs, described)
    files["values.md"] = values_page(values, takers)
    files["README.md"] = index_page(index, files)
    guide = os.path.join(root, keys["guide"])
    with open(guide, encoding="utf-8") as f:
        guide_text = guide_with_key_codes(f.read(), keys["codes"])
    return files, (guide, guide_text)


def stale_files(files, folder):
    """Messages for pages in `folder` that differ from `files`, are missing or are extra."""
    messages = []
    for name, text in sorted(files.items()):
        path = os.path.join(folder, name)
        try:
            with open(path, encoding="utf-8") as f:
                current = f.read()
        except OSError:
            current = None
        if current is None:
            messages.append(f"{path} is missing")
        elif current != text:
            messages.append(f"{path} differs from the bindings")
    present = set(os.listdir(folder)) if os.path.isdir(folder) else set()
    for name in sorted(present - set(files)):
        messages.append(f"{os.path.join(folder, name)} is not generated")
    return messages


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(here)),
                        help="the source tree (default: the one holding this script)")
    parser.add_argument("--pages", default=os.path.join(here, "apidoc_pages.json"))
    action = parser.add_mutually_exclusive_group(required=True)
    action.add_argument("--out", help="write the pages into this folder")
    action.add_argument("--check", help="compare the pages in this folder")
    args = parser.parse_args(argv[1:])
    try:
        with open(args.pages, encoding="utf-8") as f:
            config = json.load(f)
        files, (guide, guide_text) = build(config, args.root)
    except (bindgen.DescriptionError, OSError, ValueError, KeyError) as error:
        print(f"apidoc: {error}", file=sys.stderr)
        return 1
    if args.out:
        os.makedirs(args.out, exist_ok=True)
        for name, text in files.items():
            with open(os.path.join(args.out, name), "w", encoding="utf-8") as f:
                f.write(text)
        with open(guide, "w", encoding="utf-8") as f:
            f.write(guide_text)
        return 0
    messages = stale_files(files, args.check)
    with open(guide, encoding="utf-8") as f:
        if f.read() != guide_text:
            messages.append(f"{guide}: its key codes differ from the engine's")
    for message in messages:
        print(f"apidoc: {message}", file=sys.stderr)
    if messages:
        print("apidoc: regenerate with: python3 tools/bindgen/apidoc.py --out docs/api",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
