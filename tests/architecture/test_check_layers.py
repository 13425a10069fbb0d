#!/usr/bin/env python3
"""The layering checker on small trees: what it lets through and what it stops."""
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "layers"))
import check_layers  # noqa: E402
from scratch_tree import scratch_tree  # noqa: E402


class CheckLayersTest(unittest.TestCase):
    def tree(self, files):
        return scratch_tree(self, files)

    def test_includes_down_and_within_a_layer_pass(self):
        root = self.tree({
            "kite/2d/Sprite.cpp": '#include "kite/2d/Node.h"\n#include "kite/base/Ref.h"\n'
                                  '#include "kite/renderer/Texture2D.h"\n',
            "kite/renderer/Texture2D.h": '#include "kite/audio/Sound.h"\n'
                                         '#include "kite/math/Mat4.h"\n',
            "kite/scripting/lua/Bindings.cpp": '#include "kite/ui/Button.h"\n',
            "kite/base/Log.cpp": '// #include "kite/2d/Node.h"\n',
            # Below the includer's own folder, or a library's header.
            "kite/2d/Scene.cpp": '#include "Node.h"\n#include "actions/Action.h"\n'
                                 '#include <GLES2/gl2.h>\n',
            # A library includes the ones before it: kite, extensions, game, shell, app.
            "app/Launch.cpp": '#include "shell/Alert.h"\n#include "game/runtime/Game.h"\n'
                              '#include "extensions/editbox/EditBox.h"\n',
            "game/net/Socket.cpp": '#include "extensions/Lua.h"\n#include "kite/2d/Node.h"\n',
        })
        self.assertEqual(check_layers.check(root, {}), [])

    def test_an_upward_include_fails_unless_named(self):
        root = self.tree({
            "kite/ui/Widget.cpp": '#include "kite/ui/Widget.h"\n'
                                  '  #  include "kite/scripting/lua/Handlers.h"\n',
            "kite/base/Director.cpp": '#include <kite/2d/Scene.h>\n',
            # One layer up.
            "kite/physics/Body.cpp": '#include "kite/ui/Widget.h"\n',
            # The engine, or a library, includes a header of a later library.
            "kite/2d/Label.h": '#include "game/richtext/RichText.h"\n',
            "kite/ui/EditBox.cpp": '#include <extensions/editbox/EditBox.h>\n',
            "kite/scripting/lua/Start.cpp": '#include "app/Launch.h"\n',
            "game/net/Socket.cpp": '#include "kite/base/Ref.h"\n#include "shell/MainThread.h"\n',
        })
        problems = check_layers.check(root, {})
        self.assertEqual(len(problems), 7, problems)
        self.assertIn("game/net/Socket.cpp:2: game includes up into shell", problems[0])
        self.assertIn("kite/2d/Label.h:1: kite includes up into game", problems[1])
        self.assertIn("kite/base/Director.cpp:1: base includes up into 2d", problems[2])
        self.assertIn("kite/physics/Body.cpp:1: physics includes up into ui", problems[3])
        self.assertIn("kite/scripting/lua/Start.cpp:1: kite includes up into app", problems[4])
        self.assertIn("kite/ui/EditBox.cpp:1: kite includes up into extensions", problems[5])
        self.assertIn("kite/ui/Widget.cpp:2: ui includes up into scripting", problems[6])
        named = {("kite/base/Director.cpp", "2d"): "runs the scene",
                 ("kite/physics/Body.cpp", "ui"): "reason",
                 ("kite/ui/Widget.cpp", "scripting"): "reason",
                 ("game/net/Socket.cpp", "shell"): "reason",
                 ("kite/2d/Label.h", "game"): "reason",
                 ("kite/scripting/lua/Start.cpp", "app"): "reason",
                 ("kite/ui/EditBox.cpp", "extensions"): "reason"}
        self.assertEqual(check_layers.check(root, named), [])

    def test_an_include_that_climbs_by_a_relative_path_fails(self):
        root = self.tree({
            "kite/base/Log.cpp": '#include "../base/Console.h"\n',
            "kite/2d/actions/Action.cpp": '#include "../Node.h"\n',
            "kite/math/Mat4.cpp": '#include <../../kite/2d/Node.h>\n',
            "kite/ui/Widget.cpp": '#include "kite/2d/../scripting/lua/Handlers.h"\n',
            # In every library, not only the engine.
            "game/net/Socket.cpp": '#include "../base/File.h"\n',
            "app/Launch.cpp": '#include "app/../shell/Alert.h"\n',
        })
        problems = check_layers.check(root, {})
        self.assertEqual(len(problems), 6, problems)
        for problem, name in zip(problems, ["app/Launch.cpp:1", "game/net/Socket.cpp:1",
                                            "kite/2d/actions/Action.cpp:1", "kite/base/Log.cpp:1",
                                            "kite/math/Mat4.cpp:1", "kite/ui/Widget.cpp:1"]):
            self.assertIn(f"{name}: includes by a relative path", problem)

    def test_unused_exceptions_and_unplaced_folders_fail(self):
        root = self.tree({
            "kite/base/Director.cpp": '#include "kite/base/Scheduler.h"\n',
            "kite/video/Player.cpp": '#include "kite/base/Ref.h"\n',
            "kite/2d/Node.cpp": '#include "kite/video/Player.h"\n',
        })
        problems = check_layers.check(root, {("kite/base/Director.cpp", "2d"): "gone"})
        self.assertEqual(len(problems), 3, problems)
        self.assertTrue(any("kite/video has no place" in p for p in problems), problems)
        self.assertTrue(any("includes kite/video" in p for p in problems), problems)
        self.assertTrue(any("no longer used" in p for p in problems), problems)


if __name__ == "__main__":
    unittest.main()
