# Every path the installed README and man pages name is in the package, or is
# a URL: a sysop who follows them finds each file where they say.
# usage: named_paths.py SOURCE PACKAGE_LIST README_TEXT PAGE_TEXT...
#   SOURCE the source tree; PACKAGE_LIST the package's files (one a line,
#   absolute); the README as installed, and each man page as man(1) shows it.
#
# What counts as a path named:
#   - an absolute path under /usr, save /usr/local (the sysop's own place) and
#     the programs of other packages listed below: it must be in the package;
#   - a path of the source tree (docs/..., scripts/..., build/..., a
#     `man -l` of a page there): never, none of them is installed;
#   - a picture or link of the README that is no URL: beside the README;
#   - a file of the source tree's docs/ named alone (`alertmanager.yml`,
#     `credentials.conf`): in the package (a name of the sysop's own file,
#     web.yml say, is none of these).
# Paths under /etc, /srv, /var, /run and %d are the host's files, which the
# sysop makes; they are not the package's to hold.
import os
import re
import sys

source, package_list, readme, *pages = sys.argv[1:]
package = {line.strip() for line in open(package_list) if line.strip()}
folders = {os.path.dirname(p) for p in package}
while True:
    more = {os.path.dirname(f) for f in folders} - folders
    if not more:
        break
    folders |= more
# Programs of other packages that the texts call by their paths.
others = {"/usr/sbin/sendmail": "the mail system's, which page-mail calls"}
shipped = {os.path.basename(p) for p in package}
documents = set()
for folder, _, files in os.walk(os.path.join(source, "docs")):
    documents |= set(files)
source_tree = re.compile(
    r"(?<![\w/.~-])(?:\./)?(?:docs|scripts|bench|tests|tools|src|build|fuzz|cmake|\.ci)/[\w./*-]*")
absolute = re.compile(r"(?<![\w/.:-])/usr/[\w./*+-]*\w/?")
problems = []


def in_package(path):
    path = path.rstrip("/.")
    if path.endswith(".1") and path.startswith("/usr/share/man/"):
        path += ".gz"
    return path in package or path in folders


for name in [readme] + pages:
    text = open(name, encoding="utf-8").read()
    # Hyphenation that man(1) put at a line's end, joined again.
    text = re.sub("\u2010\n\\s*", "", text)
    label = os.path.basename(name)
    for m in re.finditer(r"man -l [^\s`)]+", text):
        problems.append(f"{label}: '{m.group(0)}' names a page of the source tree")
    for m in source_tree.finditer(text):
        problems.append(f"{label}: '{m.group(0)}' is a path of the source tree")
    for m in absolute.finditer(text):
        path = m.group(0)
        if path.startswith("/usr/local") or path in others or in_package(path):
            continue
        problems.append(f"{label}: {path} is not in the package")
    for m in re.finditer(r"`([\w.-]+)`", text):
        if m.group(1) in documents and m.group(1) not in shipped:
            problems.append(f"{label}: {m.group(1)} (docs/ of the source) is not in the package")
    if name == readme:
        for m in re.finditer(r"\]\(([^)\s]+)\)", text):
            target = m.group(1)
            if re.match(r"[a-z]+://", target) or target.startswith("#"):
                continue
            path = os.path.normpath(os.path.join("/usr/share/doc/korvane2", target))
            if path not in package:
                problems.append(f"{label}: the link {target} is not beside the README")
if problems:
    print("\n".join("FAIL: " + p for p in problems))
    sys.exit(1)
print(f"named paths: every one in the package or the host's ({len(pages)} man pages and the README)")
