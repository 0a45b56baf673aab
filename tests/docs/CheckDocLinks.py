#!/usr/bin/env python3
"""CheckDocLinks.py ROOT: every path the repository's Markdown files point at exists.

Checked: the targets of Markdown links in every .md file (relative to the file; web
addresses, anchors and the generated out/ and build/ folders are skipped), and in
ARCHITECTURE.md also each `code` span whose first component names a top-level folder,
since the map names most files that way. Prints each dead reference and fails on any.
"""
import pathlib
import re
import subprocess
import sys

root = pathlib.Path(sys.argv[1]).resolve()
# The repository's own files, new ones included; build trees are ignored by git. A tree
# unpacked from an archive, or a machine without git, has no such list: every .md file outside
# the build trees and hidden folders is checked instead.
try:
    tracked = subprocess.run(["git", "-C", str(root), "ls-files", "--cached", "--others",
                              "--exclude-standard", "*.md"],
                             capture_output=True, text=True, check=False).stdout.split()
except OSError:  # no git on PATH
    tracked = []
documents = [root / name for name in tracked] or [
    p for p in sorted(root.glob("**/*.md"))
    if not any(part.startswith(("build", ".")) for part in p.relative_to(root).parts[:-1])]
folders = {p.name for p in root.iterdir() if p.is_dir() and not p.name.startswith(".")}
generated = ("out/", "build/")

dead = []
for document in documents:
    text = document.read_text(encoding="utf-8")
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        target = target.split("#")[0]
        if not target or "://" in target or target.startswith(generated):
            continue
        if not (document.parent / target).exists():
            dead.append(f"{document.relative_to(root)}: link {target}")
    if document.name != "ARCHITECTURE.md" or document.parent != root:
        continue
    for span in re.findall(r"`([^`\s]+)`", text):
        if "/" in span and span.split("/")[0] in folders and not span.startswith(generated):
            if not (root / span).exists():
                dead.append(f"{document.relative_to(root)}: path {span}")

for line in dead:
    print(line)
sys.exit(1 if dead else 0)
