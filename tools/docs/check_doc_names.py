#!/usr/bin/env python3
"""Checks that the files and functions a document names in backticks exist in the tree.

Names checked: paths that start with one of the repository's top folders (`kite/2d/Node.cpp`,
`game/net/`), and qualified names (`Director::mainLoop`, `kite::Scheduler::update`). A
qualified name exists when a source of the program or its tools defines it
(`Director::mainLoop(`), when the class, struct or namespace it names is declared in a file
that also declares the function (`mainLoop(` inside the body of `class Director`), or when a
base class of that class has it (`GLView::handleTouchesBegin`, declared in `GLViewProtocol`);
a qualified class name when the class is declared. Names defined only in tests do not count.
Names in `std::` are not the tree's. Anything else in backticks is left alone.

A document with a "Threads" section says it lists every thread: each source of the program
that starts a thread (`std::thread(...)`, `std::thread name(...)`, `new std::thread`, a
`std::thread` member given a function in a constructor's initialiser list, `std::async`
unless deferred, `pthread_create`; a type named by `using Name = std::thread;` or `typedef`
counts as `std::thread`) must be named by its path in that section, and each file named in
the first column of the section's table must start one.

Usage: check_doc_names.py DOC.md... [--root DIR]
"""
import argparse
import re
import sys
from pathlib import Path

TOP_FOLDERS = ("app", "bench", "cmake", "docs", "extensions", "fuzz", "game", "kite", "res",
               "scripts", "shell", "tests", "tools")
SOURCE_SUFFIXES = {".h", ".hpp", ".inl", ".c", ".cpp"}
PROGRAM_FOLDERS = ("kite", "extensions", "game", "shell", "app")
SOURCE_FOLDERS = PROGRAM_FOLDERS + ("tools", "bench")

CODE_SPAN = re.compile(r"`([^`\n]+)`")
PATH = re.compile(r"^(?:%s)(?:/[\w.+-]+)*/?$" % "|".join(TOP_FOLDERS))
# Comments and string literals, which name functions without declaring them.
CODE_ONLY = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', re.S)
QUALIFIED = re.compile(r"^((?:~?\w+::)+)(~?\w+)(?:\(\))?$")
# The base list of a class head, from the colon after its name to its brace.
BASE = re.compile(r"(?:\w+::)*(\w+)\s*(?:<[^{]*>)?\s*$")
# A heading, and the section of the threads a program starts.
HEADING = re.compile(r"^#+\s+(.*?)\s*$", re.M)
THREADS_SECTION = "Threads"
# The first column of a table's row.
TABLE_ROW = re.compile(r"^\|([^|\n]*)\|", re.M)
# Starting a thread: a thread made with a function (a temporary, a named one, one made on
# the heap), a thread member given a function in an initialiser list, a thread added to a
# vector of them, std::async without the deferred policy, or POSIX's call. THREAD_MEMBERS
# finds the names the second and third look for. THREAD is the thread types' pattern, the
# standard's and their aliases (THREAD_ALIAS finds these), put in by `with_thread`.
THREAD_STARTS = (r"{THREAD}\s*[({]\s*[^\s)}]|{THREAD}\s+\w+\s*[({]\s*[^\s)}]"
                 r"|<{THREAD}>\s*\(|\bnew\s+{THREAD}|\bpthread_create\s*\("
                 r"|\bstd::async\s*\((?!\s*std::launch::deferred\s*,)")
THREAD_MEMBERS = r"{THREAD}\s+(\w+)\s*;|<{THREAD}>\s+(\w+)\s*[;{=]"
THREAD_ALIAS = r"\busing\s+(\w+)\s*=\s*{THREAD}\s*;|\btypedef\s+{THREAD}\s+(\w+)\s*;"


def with_thread(pattern, thread):
    """`pattern` with the thread types' pattern in place of {THREAD}."""
    return pattern.replace("{THREAD}", thread)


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
        self.files = {}  # relative path: its code, without comments and string literals
        for folder in SOURCE_FOLDERS:
            for path in sorted((root / folder).rglob("*")):
                if path.suffix in SOURCE_SUFFIXES and path.is_file():
                    text = path.read_text(encoding="utf-8", errors="replace")
                    self.files[path.relative_to(root).as_posix()] = CODE_ONLY.sub(" ", text)

    def has(self, qualified, seen=None):
        parts = qualified.split("::")
        scope, function = parts[-2], parts[-1]
        seen = seen if seen is not None else set()
        if scope in seen:
            return False
        seen.add(scope)
        defined = re.compile(r"\b%s::%s\s*\(" % (re.escape(scope), re.escape(function)))
        declared = re.compile(r"\b(?:class|struct|namespace)\s+%s\b([^;{]*)\{" % re.escape(scope))
        member = re.compile(r"(?<![\w.>])%s\s*\(" % re.escape(function))
        kind = re.compile(r"\b(?:class|struct|enum class|namespace)\s+%s\b" % re.escape(function))
        bases = []
        for text in self.files.values():
            if scope not in text:
                continue
            if function in text and (defined.search(text) or kind.search(text)):
                return True
            for scope_at in declared.finditer(text):
                if function in text and member.search(text, scope_at.end(),
                                                      body_end(text, scope_at.end())):
                    return True
                bases += base_names(scope_at.group(1))
        return any(self.has(f"{base}::{function}", seen) for base in bases)

    def thread_starters(self):
        """The program's sources that start a thread."""
        program = {path: text for path, text in self.files.items()
                   if path.startswith(tuple(folder + "/" for folder in PROGRAM_FOLDERS))}
        aliases = set()
        while True:  # until no alias of an alias is left to find
            thread = r"\b(?:%s)\b" % "|".join(["std::j?thread", *sorted(aliases)])
            found = {using or typedef for text in program.values()
                     for using, typedef in re.findall(with_thread(THREAD_ALIAS, thread), text)}
            if found <= aliases:
                break
            aliases |= found
        members, vectors = set(), set()
        for text in program.values():
            for member, vector in re.findall(with_thread(THREAD_MEMBERS, thread), text):
                (members if member else vectors).add(member or vector)
        starts = with_thread(THREAD_STARTS, thread)
        if members:
            starts += r"|[:,]\s*\b(?:%s)\s*[({]\s*[\[&]" % "|".join(sorted(members))
        if vectors:
            starts += r"|\b(?:%s)\s*(?:\.|->)\s*emplace_back\s*\(" % "|".join(sorted(vectors))
        start = re.compile(starts)
        return [path for path, text in program.items() if start.search(text)]


def base_names(head):
    """The base classes' names in the part of a class head between its name and its brace
    (`: public GLViewProtocol, public Ref`)."""
    head = head.strip()
    if head.startswith("final"):
        head = head[len("final"):].strip()
    if not head.startswith(":") or head.startswith("::"):
        return []
    names = []
    for base in head[1:].split(","):
        found = BASE.search(base.strip())
        if found:
            names.append(found.group(1))
    return names


def section(text, title):
    """The text under the heading `title`, up to the next heading; None without one."""
    headings = list(HEADING.finditer(text))
    for index, heading in enumerate(headings):
        if heading.group(1) == title:
            end = headings[index + 1].start() if index + 1 < len(headings) else len(text)
            return text[heading.end():end]
    return None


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
        text = document.read_text(encoding="utf-8")
        paths, functions = names_in(text)
        for path in sorted(paths):
            if not (root / path).exists():
                problems.append(f"{document.name}: `{path}` names no file or folder")
        for name in sorted(functions):
            if not sources.has(name):
                problems.append(f"{document.name}: `{name}` names no function in the sources")
        threads = section(text, THREADS_SECTION)
        if threads is not None:
            named, _ = names_in(threads)
            starters = set(sources.thread_starters())
            for path in sorted(starters - named):
                problems.append(f"{document.name}: `{path}` starts a thread that the "
                                f"{THREADS_SECTION} section does not list")
            rows = set()
            for row in TABLE_ROW.findall(threads):
                rows |= names_in(row)[0]
            for path in sorted(rows - starters):
                problems.append(f"{document.name}: `{path}` is listed in the "
                                f"{THREADS_SECTION} section but starts no thread")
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
