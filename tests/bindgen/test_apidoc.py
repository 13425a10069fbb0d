"""The API reference writer: a small description and hand-written source in, pages out."""

import json
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools", "bindgen"))
import apidoc  # noqa: E402

DESCRIPTION = {
    "module": "tb",
    "register_function": "register_all_tb",
    "wrapper_prefix": "lua_tb_",
    "order": ["Thing", "Base", "Widget"],
    "classes": [
        {"name": "Widget", "position": 3, "base": "Base",
         "functions": [
             {"lua": "move", "forms": ["point | self->move(a1)",
                                       "float, float | self->move(a1, a2)",
                                       "none | refuse"]},
             {"lua": "attach", "result": "object:Base",
              "forms": ["object?:Base, vector:Base | self->attach(a1, a2)"]},
             {"lua": "new", "kind": "constructor", "forms": [" | new tb::Widget()"]}]},
        {"name": "Base", "position": 2, "base": "",
         "functions": [{"lua": "getValue", "kind": "static", "result": "number",
                        "forms": [" | tb::Base::value()"]}]},
    ],
}

MANUAL = """\
//: tb.Widget obj:onTap(function handler) -> nothing | handler(x, y) on every tap
//: tb.Widget obj:onTap(function handler,
//: integer priority) -> nothing | a comment wrapped
//: over lines, as the formatter wraps it
int widgetOnTap(lua_State* L) { return 0; }

void registerWidgetManual(lua_State* L) {
  static const kite::lua::Method widget[] = {
      {"onTap", luaCFunction<widgetOnTap>},
      {"offTap", luaCFunction<widgetOffTap>},
  };
  kite::lua::addMethods(L, "tb.Widget", widget);
  tolua_beginmodule(L, nullptr);
  tolua_beginmodule(L, "Helpers");
  tolua_function(L, "clamp", luaCFunction<clamp>);
  tolua_endmodule(L);
  tolua_endmodule(L);
}
"""


class Pages(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        root = self.dir.name
        with open(os.path.join(root, "tb.json"), "w") as f:
            json.dump(DESCRIPTION, f)
        with open(os.path.join(root, "WidgetManual.cpp"), "w") as f:
            f.write(MANUAL)
        self.config = {"pages": [{"name": "tb", "title": "The tb module",
                                  "descriptions": ["tb.json"]}],
                       "manual": ["*.cpp"]}
        self.files = apidoc.build(self.config, root)

    def tearDown(self):
        self.dir.cleanup()

    def section(self, page, title):
        text = self.files[page]
        start = text.index(f"### {title}\n")
        end = text.find("\n### ", start + 1)
        return text[start:] if end < 0 else text[start:end]

    def test_classes_come_in_registration_order_with_their_lua_base(self):
        text = self.files["tb.md"]
        self.assertLess(text.index("### tb.Base"), text.index("### tb.Widget"))
        self.assertIn("Base: `tb.Base`.", self.section("tb.md", "tb.Widget"))
        self.assertIn("Base: none.", self.section("tb.md", "tb.Base"))

    def test_every_form_is_listed_with_its_argument_kinds_and_answer(self):
        widget = self.section("tb.md", "tb.Widget")
        rows = [line for line in widget.splitlines() if line.startswith("| ")][1:]
        self.assertEqual(rows[:3], [
            "| `move` | `obj:move(point)` | nothing |",
            "|  | `obj:move(number, number)` | nothing |",
            "|  | `obj:move(any (unused))` | nothing (refused) |",
        ])
        self.assertIn("| `attach` | `obj:attach(tb.Base or nil, {tb.Base...})` | tb.Base |",
                      widget)
        # A constructor is called on the class table and answers an object of the class.
        self.assertIn("| `new` | `tb.Widget:new()` | tb.Widget |", widget)
        self.assertIn("| `getValue` | `tb.Base:getValue()` | number |",
                      self.section("tb.md", "tb.Base"))

    def test_hand_written_functions_join_their_class_with_the_forms_written_beside_them(self):
        widget = self.section("tb.md", "tb.Widget")
        self.assertIn("| `onTap` | `obj:onTap(function handler)` | nothing: handler(x, y) on "
                      "every tap |", widget)
        self.assertIn("|  | `obj:onTap(function handler, integer priority)` | nothing: a comment "
                      "wrapped over lines, as the formatter wraps it |", widget)
        # Without a comment the reader is pointed at the code.
        self.assertIn("| `offTap` | hand-written: see `WidgetManual.cpp` | |", widget)
        # Tables no description makes have their own page.
        self.assertIn("### Helpers", self.files["extras.md"])
        self.assertIn("`clamp`", self.files["extras.md"])

    def test_the_index_counts_the_classes_of_each_page(self):
        self.assertIn("| [The tb module](tb.md) | 2 |", self.files["README.md"])

    def test_the_check_names_changed_missing_and_extra_pages(self):
        out = os.path.join(self.dir.name, "out")
        os.makedirs(out)
        for name, text in self.files.items():
            with open(os.path.join(out, name), "w") as f:
                f.write(text)
        self.assertEqual(apidoc.stale_files(self.files, out), [])
        with open(os.path.join(out, "tb.md"), "a") as f:
            f.write("edited by hand\n")
        os.remove(os.path.join(out, "extras.md"))
        with open(os.path.join(out, "old.md"), "w") as f:
            f.write("")
        messages = apidoc.stale_files(self.files, out)
        self.assertEqual(len(messages), 3, messages)
        self.assertIn("extras.md is missing", messages[0])
        self.assertIn("tb.md differs from the bindings", messages[1])
        self.assertIn("old.md is not generated", messages[2])


class TheTree(unittest.TestCase):
    def test_every_hand_written_cc_function_is_on_a_page(self):
        # The manifest is checked against the running program by the Lua tests.
        with open(os.path.join(ROOT, "tools", "bindgen", "apidoc_pages.json")) as f:
            files = apidoc.build(json.load(f), ROOT)
        pages = "".join(files.values())
        missing = []
        with open(os.path.join(ROOT, "tests", "lua", "cc_manifest.txt")) as f:
            for line in f:
                if line.startswith("manual "):
                    _, cls, name = line.split()
                    section = pages[pages.find(f"### cc.{cls}\n"):]
                    section = section[:section.find("\n### ", 1)]
                    if f"| `{name}` |" not in section:
                        missing.append(f"cc.{cls}.{name}")
        self.assertEqual(missing, [])


if __name__ == "__main__":
    unittest.main()
