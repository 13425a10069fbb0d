#!/usr/bin/env python3
"""The document name checker on a small tree: names that exist pass, others are reported."""
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "docs"))
import check_doc_names  # noqa: E402
from scratch_tree import scratch_tree  # noqa: E402

SOURCES = {
    "kite/base/Director.h": "namespace kite {\nclass Director : public Ref {\n public:\n"
                            "  void mainLoop();\n  static Director* getInstance();\n};\n"
                            "inline void drawStats() {}\n}\n",
    "kite/base/Director.cpp": "void Director::drawScene() {}\n",
    "kite/2d/Node.h": "class Node {\n  // calls visit(renderer) on each child\n};\n",
    "game/net/CCSocket.cpp": "void CCSocket::update(float) { deliverFrames(); }\n",
}


class CheckDocNamesTest(unittest.TestCase):
    def check(self, document):
        root = scratch_tree(self, {**SOURCES, "doc.md": document})
        doc = root / "doc.md"
        return check_doc_names.check([doc], root)

    def test_existing_files_and_functions_pass(self):
        self.assertEqual(self.check(
            "`kite/base/Director.cpp` and `game/net/` run `Director::mainLoop`, "
            "`kite::Director::getInstance()`, `Director::drawScene` and `CCSocket::update`;\n"
            "`kite::Director` is a class; `std::exception`, `nc 127.0.0.1 PORT`, `res` and "
            "`$HOME/x` are not checked."), [])

    def test_missing_files_and_functions_are_reported(self):
        cases = [
            ("`kite/base/Directr.cpp`", "`kite/base/Directr.cpp` names no file"),
            ("`Director::mainLoops`", "`Director::mainLoops` names no function"),
            ("`Scheduler::update`", "`Scheduler::update` names no function"),
            # A name in a comment or a call is not a member of the class.
            ("`Node::visit`", "`Node::visit` names no function"),
            ("`CCSocket::deliverFrames`", "`CCSocket::deliverFrames` names no function"),
            # Declared in the class's file, but outside the class.
            ("`Director::drawStats`", "`Director::drawStats` names no function"),
        ]
        for text, problem in cases:
            with self.subTest(text):
                problems = self.check(text)
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(problem, problems[0])


if __name__ == "__main__":
    unittest.main()
