"""A temporary tree of small files for the checkers' tests."""
import tempfile
from pathlib import Path


def scratch_tree(test, files):
    """Writes {relative name: text} under a new folder that goes when `test` ends."""
    folder = tempfile.TemporaryDirectory()
    test.addCleanup(folder.cleanup)
    root = Path(folder.name)
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return root
