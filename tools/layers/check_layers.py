#!/usr/bin/env python3
"""Checks that the libraries, and the engine's folders, include each other only downwards.

The libraries come in the order of LIBRARIES, each including only itself and the ones
before it: an `#include "game/..."` (or `<game/...>`) in a file under kite/ is an arrow up.
Inside the engine every `#include "kite/..."` in a file under kite/ is an arrow from the
file's folder to the included file's folder (the first folder under kite/: `2d/actions` is
`2d`). An include that climbs by a relative path (`#include "../2d/Node.h"`), in any library,
fails whatever it reaches: it would be an arrow the check cannot see, so a file is named from
the tree's top (`kite/2d/Node.h`) or by its place below the includer's own folder. An arrow
to the same folder or to a lower layer is allowed; an arrow up is allowed only when
EXCEPTIONS names the including file and the folder or library it reaches, with the reason.
An exception that no include uses any more fails too, so that the list stays the list of
what is there.

Run from anywhere; `--root DIR` checks another tree (the checker's own test does).
"""
import argparse
import re
import sys
from pathlib import Path

# Lowest first; a library includes only itself and those before it.
LIBRARIES = ["kite", "extensions", "game", "shell", "app"]

# The engine's folders, lowest first. A folder includes only folders at its own layer or
# below. Folders on one line share a layer and may include each other.
LAYERS = [
    ["math"],
    ["base"],
    ["platform"],
    ["renderer", "audio", "network"],
    ["2d"],
    ["physics"],
    ["ui"],
    ["editor-data"],
    ["scripting"],
]

# (including file, folder or library it reaches up to): why.
EXCEPTIONS = {
    ("kite/math/GLMatrix.cpp", "base"): "math reports misuse through the one log function",
    ("kite/math/MatrixStack.cpp", "base"): "math reports misuse through the one log function",
    ("kite/math/VertexLine.cpp", "base"): "math reports misuse through the one log function",
    ("kite/base/Director.cpp", "platform"):
        "the director drives the GL view and the application and resolves files",
    ("kite/base/Director.cpp", "renderer"):
        "the director owns the renderer and the texture and shader caches of the frame",
    ("kite/base/Director.cpp", "2d"):
        "the director runs the scene tree and purges the node-level caches",
    ("kite/base/Console.cpp", "platform"): "the console takes the writable folder, and its clients hold their uploads",
    ("kite/base/ConsoleClients.cpp", "platform"):
        "the console closes its clients, an upload among them, and reads the socket queues",
    ("kite/base/ConsoleCommands.cpp", "platform"): "console commands read files and the GL view",
    ("kite/base/ConsoleCommands.cpp", "renderer"): "console commands report the texture cache",
    ("kite/base/ConsoleCommands.cpp", "2d"): "console commands walk the running scene's nodes",
    ("kite/base/ConsoleTouches.cpp", "platform"): "simulated touches go through the GL view",
    ("kite/base/ConsoleUpload.cpp", "platform"):
        "uploads are written atomically inside the writable folder",
    ("kite/base/EventDispatcher.cpp", "2d"):
        "listeners are ordered by their nodes' places in the scene graph",
    ("kite/base/UserDefault.cpp", "platform"):
        "user defaults are a property-list file written through the platform's file layer",
    ("kite/base/SAXParser.cpp", "platform"): "the parser reads its file through the file layer",
    ("kite/2d/Node.cpp", "physics"): "a node owns its physics body",
    ("kite/2d/Scene.cpp", "physics"): "a scene owns its physics world",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]*)[">]')
KITE_FOLDER = re.compile(r"^kite/([^/]+)/")
SOURCES = {".h", ".hpp", ".inl", ".c", ".cpp"}


def layer_of(folder):
    for index, folders in enumerate(LAYERS):
        if folder in folders:
            return index
    return None


def check(root, exceptions=None):
    if exceptions is None:
        exceptions = EXCEPTIONS
    kite = root / "kite"
    if not kite.is_dir():
        return [f"{kite}: no such folder"]
    problems = []
    used = set()

    def arrow_up(name, number, line, source, target):
        if (name, target) in exceptions:
            used.add((name, target))
        else:
            problems.append(f"{name}:{number}: {source} includes up into {target} "
                            f"({line.strip()})")

    files = sorted(path for library in LIBRARIES for path in (root / library).rglob("*"))
    for path in files:
        if path.suffix not in SOURCES or not path.is_file():
            continue
        name = path.relative_to(root).as_posix()
        library = name.split("/")[0]
        folder = source_layer = None
        if library == "kite":
            parts = path.relative_to(kite).parts
            folder = parts[0] if len(parts) > 1 else None
            source_layer = layer_of(folder)
            if folder is not None and source_layer is None:
                problems.append(f"{name}: the folder kite/{folder} has no place in LAYERS")
                continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            included = match.group(1)
            if ".." in included.split("/"):
                problems.append(f"{name}:{number}: includes by a relative path "
                                f"({line.strip()}): name the file from the top of the tree")
                continue
            top = included.split("/")[0]
            if top in LIBRARIES and LIBRARIES.index(top) > LIBRARIES.index(library):
                arrow_up(name, number, line, library, top)
                continue
            match = KITE_FOLDER.match(included)
            if source_layer is None or not match:
                continue
            target = match.group(1)
            target_layer = layer_of(target)
            if target_layer is None:
                problems.append(f"{name}:{number}: includes kite/{target}, a folder with no "
                                "place in LAYERS")
            elif target_layer > source_layer:
                arrow_up(name, number, line, folder, target)
    for name, target in sorted(set(exceptions) - used):
        problems.append(f"exception ({name} -> {target}) is no longer used: remove it")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=Path, default=Path(__file__).resolve().parents[2])
    arguments = parser.parse_args()
    problems = check(arguments.root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} layering problem(s); the order is in {Path(__file__).name}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
