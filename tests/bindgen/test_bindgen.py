"""The binding generator: a small description in, the expected code shape out."""

import copy
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "bindgen"))
import bindgen  # noqa: E402

DESCRIPTION = {
    "module": "tb",
    "register_function": "register_all_tb",
    "wrapper_prefix": "lua_tb_",
    "namespace": "tb",
    "count": 3,
    "order": ["Thing", "Base", "Widget"],
    "classes": [
        {"name": "Base", "position": 2, "base": "", "function_count": 1,
         "functions": [{"lua": "getValue", "result": "number", "forms": [" | self->value"]}]},
        {"name": "Widget", "position": 3, "base": "Base", "function_count": 3,
         "functions": [
             {"lua": "move", "forms": ["point | self->move(a1)",
                                       "float, float | self->move(a1, a2)",
                                       "none | refuse"]},
             {"lua": "attach", "result": "object:Base",
              "forms": ["object:Base | self->attach(a1)", "int | self->attach(nullptr)",
                        "object?:Base, int | self->attach(a1)"]},
             {"lua": "new", "kind": "constructor", "forms": [" | new tb::Widget()"]}]},
    ],
}


def generate(change=None):
    data = copy.deepcopy(DESCRIPTION)
    if change:
        change(data)
    return bindgen.generate(bindgen.Module(data))


class GeneratedShape(unittest.TestCase):
    def test_registration_runs_in_position_order_with_bases_and_type_maps(self):
        code = generate()
        self.assertLess(code.index("lua_register_tb_Base(L);  // position 2"),
                        code.index("lua_register_tb_Widget(L);  // position 3"))
        self.assertIn('tolua_cclass(L, "Widget", "tb.Widget", "tb.Base", nullptr);', code)
        self.assertIn('tolua_cclass(L, "Base", "tb.Base", "", nullptr);', code)
        self.assertIn('luaTypeByRuntimeType[typeid(tb::Widget).name()] = "tb.Widget";', code)
        self.assertIn('luaTypeByClassName["Widget"] = "tb.Widget";', code)
        widget = code[code.index("int lua_register_tb_Widget"):]
        widget = widget[:widget.index("\n}\n")]
        self.assertIn('{"move", kite::luaCFunction<lua_tb_Widget_move>},', widget)
        # Every function carries the class's receiver table, under the class's own Lua type.
        self.assertIn('kite::lua::registerMethods(L, "tb.Widget", methods);', widget)
        self.assertNotIn("tolua_function", code)

    def test_instance_wrappers_check_self_and_dispatch_on_the_argument_count(self):
        code = generate()
        move = code[code.index("static int lua_tb_Widget_move"):]
        move = move[:move.index("\n}\n")]
        self.assertIn('kite::lua::toSelf(L, "tb.Widget", "lua_tb_Widget_move", &self)', move)
        self.assertIn("if (argc == 1) {\n    return 0;", move)  # the refused form
        self.assertIn("luaval_to_point(L, 2, &a1)", move)
        self.assertIn("kite::lua::toFloat(L, 3, &a2)", move)
        self.assertTrue(move.rstrip().endswith("return 0;"))

    def test_forms_of_one_count_are_tried_in_order_and_nil_is_refused_unless_allowed(self):
        code = generate()
        self.assertIn('if (!kite::lua::toObject(L, 2, "tb.Base", &a1, false)) break;', code)
        self.assertIn('kite::lua::toObject(L, 2, "tb.Base", &a1, true)', code)
        self.assertIn('kite::lua::pushObject(L, "tb.Base", self->attach(a1));', code)

    def test_constructors_autorelease_ref_objects_and_collect_the_others(self):
        code = generate()
        self.assertIn("object->autorelease();", code)
        code = generate(lambda d: d["classes"][1].update(ref=False))
        self.assertIn("tolua_register_gc(L, lua_gettop(L));", code)
        self.assertIn("delete static_cast<tb::Widget*>", code)
        self.assertIn('"tb.Base", lua_tb_Widget_collect);', code)


def global_module(data):
    """The small description as a global module in the style of the game core."""
    data.update({"global": True, "namespace": "", "source_name": "lua_tb_core_auto",
                 "constructor_suffix": "constructor",
                 "plain_types": [{"name": "Blob", "lua_type": "Blob*"}]})
    widget = data["classes"][1]
    widget["functions"].append(
        {"lua": "feed", "forms": ["object!:Blob | self->feed(a1)",
                                  "identity, intorzero, function | self->listen(a1, a2, a3)"]})
    widget["function_count"] = 4
    widget["functions"][2].update(forms=[" | Widget::create()"], autoreleased=True)
    data["classes"][0]["base"] = "cc.Node"


class StudioKinds(unittest.TestCase):
    def test_arrays_maps_and_results_without_a_lua_form(self):
        def change(d):
            d["classes"][0]["functions"] += [
                {"lua": "names", "forms": ["stringarray, intarray | self->names(a1, a2)"]},
                {"lua": "byName", "result": "map:Base", "forms": [" | self->byName()"]},
                {"lua": "matrix", "result": "nil", "forms": [" | self->matrix()"]}]
            d["classes"][0]["function_count"] = 4
        code = generate(change)
        self.assertIn("std::vector<std::string> a1{};", code)
        self.assertIn("luaval_to_std_vector_string(L, 2, &a1)", code)
        self.assertIn("luaval_to_std_vector_int(L, 3, &a2)", code)
        self.assertIn("ccmap_to_luaval(L, self->byName());", code)
        self.assertIn("self->matrix();\n      lua_pushnil(L);\n      return 1;", code)

    def test_a_declared_unregistered_base_leaves_the_class_without_a_parent_check(self):
        def change(d):
            d["unregistered_bases"] = ["tb.Process"]
            d["classes"][1]["base"] = "tb.Process"
        code = generate(change)
        self.assertIn('tolua_cclass(L, "Widget", "tb.Widget", "tb.Process", nullptr);', code)
        with self.assertRaises(bindgen.DescriptionError) as caught:
            generate(lambda d: (change(d), d.update(unregistered_bases=["tb.Base"]),
                                d["classes"][1].update(base="tb.Base")))
        self.assertIn("is described, not unregistered", str(caught.exception))
        # A full name of a class described here still obeys the order.
        with self.assertRaises(bindgen.DescriptionError) as caught:
            generate(lambda d: (d.update(order=["Thing", "Widget", "Base"]),
                                d["classes"][0].update(position=3),
                                d["classes"][1].update(position=2, base="tb.Base")))
        self.assertIn("must come before", str(caught.exception))

    def test_the_studio_description_passes_its_checks(self):
        path = os.path.join(os.path.dirname(__file__), "..", "..", "kite", "scripting", "lua",
                            "bindings", "ccs.json")
        module = bindgen.load(path)
        self.assertEqual(module.order, [
            "Tween", "ContourData", "SceneReader", "ComAudio", "DisplayData",
            "ArmatureDisplayData", "MovementData", "ArmatureDataManager", "ArmatureData",
            "BaseData", "FrameData", "ComController", "BoneData", "ComRender",
            "ParticleDisplayData", "BatchNode", "ActionObject", "Skin", "MovementBoneData",
            "DisplayManager", "GUIReader", "ArmatureAnimation", "Armature", "SpriteDisplayData",
            "ActionManagerEx", "Bone", "ComAttribute", "TextureData", "AnimationData"])
        code = bindgen.generate(module)
        self.assertIn('tolua_cclass(L, "Tween", "ccs.Tween", "ccs.ProcessBase", nullptr);', code)
        self.assertNotIn('tolua_usertype(L, "ccs.ActionNode")', code)
        self.assertNotIn('tolua_usertype(L, "ccs.ProcessBase")', code)


class GlobalModules(unittest.TestCase):
    def test_classes_go_into_the_global_table_under_their_bare_names(self):
        code = generate(global_module)
        self.assertIn('tolua_cclass(L, "Widget", "Widget", "Base", nullptr);', code)
        self.assertIn('tolua_cclass(L, "Base", "Base", "cc.Node", nullptr);', code)
        self.assertNotIn('tolua_module(L, "tb"', code)
        register = code[code.index("int register_all_tb"):]
        self.assertEqual(register.count("tolua_endmodule(L);"), 1)
        self.assertIn('tolua_usertype(L, "Blob*");', register)
        self.assertIn('luaTypeByRuntimeType[typeid(Blob).name()] = "Blob*";', register)

    def test_constructors_take_their_suffix_and_factories_are_not_autoreleased_twice(self):
        code = generate(global_module)
        self.assertIn("static int lua_tb_Widget_constructor(lua_State* L)", code)
        self.assertIn('{"new", kite::luaCFunction<lua_tb_Widget_constructor>},', code)
        self.assertIn("auto* object = Widget::create();", code)
        self.assertNotIn("object->autorelease();", code)

    def test_checked_objects_log_with_the_wrapper_name_and_handlers_never_fail(self):
        code = generate(global_module)
        self.assertIn('kite::lua::toCheckedObject(L, 2, "Blob*", &a1, "lua_tb_core_auto", '
                      '__LINE__, "lua_tb_Widget_feed")', code)
        self.assertIn("kite::lua::toIdentity(L, 2, &a1)", code)
        self.assertIn("kite::lua::toIntOrZero(L, 3, &a2)", code)
        self.assertIn("kite::lua::toHandler(L, 4, &a3)", code)

    def test_a_form_takes_its_handler_only_after_its_other_arguments_converted(self):
        def change(data):
            data["classes"][1]["functions"].append(
                {"lua": "watch", "forms": ["function, int | self->watch(a1, a2)",
                                           "function, point | self->watch(a1, a2)"]})
            data["classes"][1]["functions"].append(
                {"lua": "hear", "forms": ["function, float | self->hear(a1, a2)"]})
            data["classes"][1]["function_count"] = 5
        code = generate(change)
        for name in ("watch", "hear"):
            body = code[code.index(f"static int lua_tb_Widget_{name}"):]
            body = body[:body.index("\n}\n")]
            converted = body.index("(L, 3, &a2)")
            self.assertLess(converted, body.index("kite::lua::toHandler(L, 2, &a1)"), name)
        hear = code[code.index("static int lua_tb_Widget_hear"):]
        self.assertIn("ok = ok && kite::lua::toHandler(L, 2, &a1);", hear)

    def test_objects_logged_only_when_nil_name_the_wrapper(self):
        def change(data):
            global_module(data)
            widget = data["classes"][1]
            widget["functions"].append({"lua": "hold", "forms": ["object~:Blob | self->feed(a1)"]})
            widget["function_count"] = 5
        code = generate(change)
        self.assertIn('kite::lua::toObjectLoggingNil(L, 2, "Blob*", &a1, "lua_tb_core_auto", '
                      '__LINE__, "lua_tb_Widget_hold")', code)

    def test_a_checked_object_that_may_be_nil_has_its_own_converter(self):
        def change(d):
            global_module(d)
            d["classes"][1]["functions"][-1]["forms"][0] = "object!?:Blob | self->feed(a1)"
        code = generate(change)
        self.assertIn('kite::lua::toCheckedObjectOrNil(L, 2, "Blob*", &a1, "lua_tb_core_auto", '
                      '__LINE__, "lua_tb_Widget_feed")', code)

    def test_a_plain_base_finds_its_receiver_as_the_ref_class_it_names(self):
        def change(d):
            d["classes"][0].update(ref=False, receiver="Widget")
            d["classes"][0]["functions"].append(
                {"lua": "getMap", "result": "valuemapintkey",
                 "forms": ["valuemapintkey | self->map(a1)"]})
            d["classes"][0]["function_count"] = 2
        code = generate(change)
        value = code[code.index("static int lua_tb_Base_getValue"):]
        value = value[:value.index("\n}\n")]
        self.assertIn("tb::Widget* held = nullptr;", value)
        self.assertIn('kite::lua::toSelf(L, "tb.Base", "lua_tb_Base_getValue", &held)', value)
        self.assertIn("tb::Base* self = held;", value)
        self.assertIn("luaval_to_ccvaluemapintkey(L, 2, &a1)", code)
        self.assertIn("ccvaluemapintkey_to_luaval(L, self->map(a1));", code)

    def test_plain_classes_get_a_collector_only_when_lua_can_create_them(self):
        code = generate(lambda d: (global_module(d), d["classes"][0].update(ref=False)))
        self.assertIn('tolua_cclass(L, "Base", "Base", "cc.Node", nullptr);', code)
        code = generate(lambda d: (global_module(d), d["classes"][1].update(ref=False)))
        self.assertIn('"Base", lua_tb_Widget_collect);', code)

    def test_the_game_core_descriptions_pass_their_checks(self):
        folder = os.path.join(os.path.dirname(__file__), "..", "..", "game", "scripting",
                              "bindings")
        core = bindgen.load(os.path.join(folder, "tavrin_core.json"))
        self.assertEqual(len(core.order), 15)
        self.assertEqual(core.register_function, "register_all_TavrinCoreLua")
        code = bindgen.generate(core)
        self.assertIn("lua_TavrinCoreLua_DataDecoder_constructor", code)
        self.assertIn("  tolua_endmodule(L);\n  register_all_Game(L);\n  return 1;", code)
        game = bindgen.load(os.path.join(folder, "game.json"))
        self.assertIn("int lua_register_Game(lua_State* L)", bindgen.generate(game))


class ModeArguments(unittest.TestCase):
    def test_an_integer_naming_a_mode_converts_as_an_integer(self):
        def forms(arg):
            return lambda d: d["classes"][0]["functions"][0].update(
                forms=[f"{arg} | self->set(a1)"])
        plain = generate(forms("int"))
        self.assertIn("luaval_to_int32(L, 2, &a1)", plain)
        self.assertEqual(generate(forms("int:Widget.Mode=SLOW")), plain)
        self.assertEqual(bindgen.mode_of("int:Widget.Mode=SLOW"), ("Widget.Mode", "SLOW"))
        self.assertEqual(bindgen.mode_of("int:Style"), ("Style", None))
        self.assertIsNone(bindgen.mode_of("int"))


class DescriptionChecks(unittest.TestCase):
    def rejects(self, change, words):
        with self.assertRaises(bindgen.DescriptionError) as caught:
            generate(change)
        self.assertIn(words, str(caught.exception))

    def test_broken_descriptions_are_refused_with_the_reason(self):
        cases = [
            (lambda d: d["classes"][0].update(position=1), "states position 1"),
            (lambda d: (d.update(order=["Thing", "Widget", "Base"]),
                        d["classes"][0].update(position=3), d["classes"][1].update(position=2)),
             "must come before"),
            (lambda d: d["classes"][1].update(function_count=4), "states 4 functions"),
            (lambda d: d.update(count=241), "states 241 classes"),
            (lambda d: (d["order"].append("Base"), d.update(count=4)), "at positions 2 and 4"),
            (lambda d: d["classes"][1].update(base="Thing"), "'Thing' of 'Widget' is not"),
            (lambda d: d["classes"][0]["functions"][0].update(forms=["vec3 | x"]),
             "unknown argument kind 'vec3'"),
            (lambda d: d["classes"][0]["functions"][0].update(forms=["int:Mode=1 | x"]),
             "unknown argument kind 'int:Mode=1'"),
            (lambda d: d["classes"][0]["functions"][0].update(kind="method"), "kind 'method'"),
            (lambda d: d["classes"][0]["functions"][0].update(forms=["self->value"]), "no '|'"),
            (lambda d: (d["classes"][1]["functions"].append({"lua": "move", "forms": [" | x"]}),
                        d["classes"][1].update(function_count=4)), "described twice"),
        ]
        for change, words in cases:
            with self.subTest(words=words):
                self.rejects(change, words)

    def test_the_engine_description_passes_its_checks(self):
        path = os.path.join(os.path.dirname(__file__), "..", "..", "kite", "scripting", "lua",
                            "bindings", "cc.json")
        module = bindgen.load(path)
        self.assertEqual(len(module.order), 241)
        self.assertEqual(module.order[:3], ["Console", "Ref", "Node"])
        node = next(c for c in module.classes if c["name"] == "Node")
        self.assertEqual(len(node["functions"]), 120)


class Documentation(unittest.TestCase):
    def test_the_page_the_generator_points_at_has_the_section_it_names(self):
        pointer = re.search(r'See (\S+), "([^"]+)"', " ".join(bindgen.__doc__.split()))
        self.assertIsNotNone(pointer, bindgen.__doc__)
        page = os.path.join(os.path.dirname(__file__), "..", "..", pointer.group(1))
        with open(page, encoding="utf-8") as f:
            text = " ".join(f.read().split())
        self.assertTrue(pointer.group(2) in text, f"{pointer.group(1)} has no \"{pointer.group(2)}\"")


if __name__ == "__main__":
    unittest.main()
