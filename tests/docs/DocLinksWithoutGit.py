#!/usr/bin/env python3
"""DocLinksWithoutGit.py CHECKER ROOT: the link check in a tree that git does not list, as a
tarball unpacks it: with no git on PATH, and (where git is installed) in a folder that is no
repository. A small tree with two dead references and dead links in a build tree and a hidden
folder, which are not the documents': exactly the two are reported. The repository at ROOT
passes with no git on PATH."""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

checker, root = sys.argv[1], sys.argv[2]
failures = []


def check(tree, path):
    env = dict(os.environ, PATH=path)
    run = subprocess.run([sys.executable, checker, str(tree)], capture_output=True, text=True,
                         env=env, check=False)
    return run.returncode, run.stdout + run.stderr


with tempfile.TemporaryDirectory() as scratch:
    tree = pathlib.Path(scratch) / "tree"
    files = {
        "README.md": "[here](docs/here.md) [gone](docs/gone.md) [web](https://example.org/x)",
        "docs/here.md": "[back](../README.md)",
        "ARCHITECTURE.md": "`src/kept.cpp` and `src/lost.cpp`",
        "src/kept.cpp": "",
        "build/notes.md": "[dead](nothing.md)",
        ".hidden/notes.md": "[dead](nothing.md)",
    }
    for name, text in files.items():
        (tree / name).parent.mkdir(parents=True, exist_ok=True)
        (tree / name).write_text(text, encoding="utf-8")
    no_git = pathlib.Path(scratch) / "bin"  # a PATH on which nothing is found
    no_git.mkdir()
    cases = [("no git on PATH", str(no_git))]
    if shutil.which("git"):
        cases.append(("git, but no repository", os.environ["PATH"]))
    expected = "ARCHITECTURE.md: path src/lost.cpp\nREADME.md: link docs/gone.md\n"
    for name, path in cases:
        status, output = check(tree, path)
        if status != 1 or "".join(sorted(output.splitlines(True))) != expected:
            failures.append("%s: exit %d, said:\n%s" % (name, status, output))

    status, output = check(root, str(no_git))
    if status != 0:
        failures.append("the repository with no git on PATH: exit %d, said:\n%s" % (status, output))

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
