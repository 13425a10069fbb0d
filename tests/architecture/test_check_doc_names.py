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
    "kite/platform/GLViewProtocol.h": "class GLViewProtocol {\n public:\n"
                                      "  virtual void handleTouchesBegin(int num);\n};\n",
    "kite/platform/GLView.h": "namespace kite {\nclass GLView final : public kite::GLViewProtocol,"
                              "\n    public Ref {\n  void swapBuffers();\n};\n}\n",
    # A test's own helper is not the program's.
    "tests/director/DirectorFixture.cpp": "void Director::resetForTest() {}\n"
                                          "class GLView { void handleTouchesEnd(); };\n",
}

# One way of starting a thread per file; the last files start none.
THREAD_SOURCES = {
    "kite/base/Console.cpp": "void Console::listen() { _thread = std::thread(&Console::loop, this); }",
    "kite/network/Http.cpp": "void start() { std::thread worker([this] { run(); }); worker.join(); }",
    "kite/renderer/Cache.cpp": "void load() { _t = std::make_unique<std::thread>(&Cache::load, this); }",
    "kite/editor-data/Reader.cpp": "void load() { _t = new std::thread(&Reader::load, this); }",
    "shell/voice/VoiceQueue.h": "class VoiceQueue {\n  std::thread _worker;\n};",
    "shell/voice/VoiceQueue.cpp": "VoiceQueue::VoiceQueue() : _ready(true), _worker([this] { run(); }) {}",
    "game/download/Pool.cpp": "std::vector<std::thread> workers;\n"
                              "void grow() { workers.emplace_back([] {}); }",
    "app/Watchdog.cpp": "void watch() { pthread_create(&id, nullptr, run, nullptr); }",
    "shell/UrlOpener.cpp": "void open() { std::thread([pid] { waitpid(pid); }).detach(); }",
    "kite/audio/Preload.cpp": "auto done = std::async(std::launch::async, [] { decode(); });",
    "game/net/Resolver.cpp": "using Worker = std::thread;\n"
                             "void resolve() { Worker lookup([] { run(); }); lookup.detach(); }",
    "shell/sdk/Pool.h": "typedef std::thread Runner;\nclass Pool {\n  Runner _runner;\n};",
    "shell/sdk/Pool.cpp": "Pool::Pool() : _runner([this] { run(); }) {}",
    "kite/base/Quiet.cpp": "std::thread::id mainId = std::this_thread::get_id();\n"
                           "std::thread idle;\nvoid reset() { idle = std::thread(); }\n"
                           "// std::thread([] {});\n"
                           "auto later = std::async(std::launch::deferred, [] {});\n",
    "tests/base/Threads.cpp": "void race() { std::thread([] {}).join(); }",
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

    def test_inherited_members_exist_and_test_only_names_do_not(self):
        self.assertEqual(self.check("`GLView::handleTouchesBegin`, `kite::GLView::swapBuffers`"),
                         [])
        for name in ("GLView::handleTouchesEnd", "Director::resetForTest", "GLView::visit"):
            with self.subTest(name):
                problems = self.check(f"`{name}`")
                self.assertEqual(problems, [f"doc.md: `{name}` names no function in the sources"])

    def test_a_threads_section_names_every_source_that_starts_a_thread(self):
        starters = sorted(name for name in THREAD_SOURCES
                          if name.endswith(".cpp") and not name.startswith("tests/")
                          and name != "kite/base/Quiet.cpp")
        # Only a row's first column names the thread's file.
        listed = "| thread | owns |\n|---|---|\n" + "".join(
            f"| `{name}` | `kite/base/Director.cpp` |\n" for name in starters)
        after = "\n### Running headless\n\n`kite/base/Console.cpp` is named here too.\n"

        def check(threads):
            root = scratch_tree(self, {**SOURCES, **THREAD_SOURCES,
                                       "doc.md": "### Threads\n\n" + threads + after})
            return check_doc_names.check([root / "doc.md"], root)

        self.assertEqual(check(listed), [])
        for name in starters:
            with self.subTest(name):
                self.assertEqual(check(listed.replace(f"`{name}`", "a thread")),
                                 [f"doc.md: `{name}` starts a thread that the Threads section "
                                  "does not list"])
        # A row whose file starts no thread (any more) is stale.
        for name in ("kite/base/Quiet.cpp", "kite/base/Director.cpp", "shell/sdk/Pool.h"):
            with self.subTest(name):
                self.assertEqual(check(listed + f"| `{name}` | x |\n"),
                                 [f"doc.md: `{name}` is listed in the Threads section but "
                                  "starts no thread"])
        # Without the section the document makes no claim about threads.
        root = scratch_tree(self, {**SOURCES, **THREAD_SOURCES, "doc.md": "No table.\n"})
        self.assertEqual(check_doc_names.check([root / "doc.md"], root), [])


if __name__ == "__main__":
    unittest.main()
