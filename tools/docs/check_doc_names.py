#!/usr/bin/env python3
"""Checks that the files and functions a document names in backticks exist in the tree.

Names checked: paths that start with one of the repository's top folders (`kite/2d/Node.cpp`,
`game/net/`), and qualified names (`Director::mainLoop`, `kite::Scheduler::update`). A
qualified name exists when a source file defines it (`Director::mainLoop(`) or when the
class, struct or namespace it names is declared in a file that also declares the function
(`mainLoop(` inside the body of `class Director`); a qualified class name when the class is declared.
Names in `std::` are not the tree's. Anything else in backticks is left alone.

Usage: check_doc_names.py DOC.md... [--root DIR]
"""
import argparse
import re
import sys
from pathlib import Path

TOP_FOLDERS = ("app", "bench", "cmake", "docs", "extensions", "fuzz", "game", "kite", "res",
               "scripts", "shell", "tests", "tools")
SOURCE_SUFFIXES = {".h", ".hpp", ".inl", ".c", ".cpp"}
SOURCE_FOLDERS = ("kite", "extensions", "game", "shell", "app", "tools", "bench", "tests")

CODE_SPAN = re.compile(r"`([^`\n]+)`")
PATH = re.compile(r"^(?:%s)(?:/[\w.+-]+)*/?$" % "|".join(TOP_FOLDERS))
# Comments and string literals, which name functions without declaring them.
CODE_ONLY = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', re.S)
QUALIFIED = re.compile(r"^((?:~?\w+::)+)(~?\w+)(?:\(\))?$")


def names_in(text):
    paths, functions = set(), set()
    for span in CODE_SPAN.findall(text):
        span = span.strip()
        if PATH.match(span) and "/" in span:
            paths.add(span)
        elif QUALIFIED.match(span) and not span.startswith("std::"):
            functions.add(span.removesuffix("()"))
    return paths, functions


class Sources:
    def __init__(self, root):
        self.texts = []
        for folder in SOURCE_FOLDERS:
            for path in sorted((root / folder).rglob("*")):
                if path.suffix in SOURCE_SUFFIXES and path.is_file():
                    text = path.read_text(encoding="utf-8", errors="replace")
                    self.texts.append(CODE_ONLY.sub(" ", text))

    def has(self, qualified):
        parts = qualified.split("::")
        scope, function = parts[-2], parts[-1]
        defined = re.compile(r"\b%s::%s\s*\(" % (re.escape(scope), re.escape(function)))
        declared = re.compile(r"\b(?:class|struct|namespace)\s+%s\b[^;]*?\{" % re.escape(scope))
        member = re.compile(r"(?<![\w.>])%s\s*\(" % re.escape(function))
        kind = re.compile(r"\b(?:class|struct|enum class|namespace)\s+%s\b" % re.escape(function))
        for text in self.texts:
            if function not in text:
                continue
            if defined.search(text) or kind.search(text):
                return True
            for scope_at in declared.finditer(text):
                if member.search(text, scope_at.end(), body_end(text, scope_at.end())):
                    return True
        return False


def body_end(text, start):
    """The end of the braces' body that opened just before `start`."""
    depth = 1
    for index in range(start, len(text)):
        if text[index] == "{":
            depth += 1
        elif text[index] == "}":
            depth -= 1
            if depth == 0:
                return index
    return len(text)


def check(documents, root):
    sources = Sources(root)
    problems = []
    for document in documents:
        paths, functions = names_in(document.read_text(encoding="utf-8"))
        for path in sorted(paths):
            if not (root / path).exists():
                problems.append(f"{document.name}: `{path}` names no file or folder")
        for name in sorted(functions):
            if not sources.has(name):
                problems.append(f"{document.name}: `{name}` names no function in the sources")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("documents", nargs="+", type=Path)
    parser.add_argument("--root", type=Path, default=Path(__file__).resolve().parents[2])
    arguments = parser.parse_args()
    problems = check(arguments.documents, arguments.root)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
