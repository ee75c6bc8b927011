#!/usr/bin/env python3
"""Checks the quoted includes of the source tree against the layering rules.

Dependencies run one way:
  common <- platform <- app <- widgets <- feature folders <- mainwindow <- program
(feature folders: home, media, interaction, courseware, device; they never
include each other or mainwindow/). libs/ sit beside platform and never reach
app/ or above; the updater's side is common <- platform/winapi <- skinui <-
updater. There is no exception: where app/ must reach a higher layer, it
declares an interface that the higher layer implements.

Headers are included by path from the repository root ("app/CData.h"), or,
for a library with a public include folder, as that library exposes them
("ClientLib.h", "winapi/windows.h"). Generated headers (forms, moc files)
are not in the tree and are not judged.

Usage: check-includes.py [ROOT]      exit 1 and one line per violation
       check-includes.py --self-test  the rules on a small tree of their own
"""
import os
import re
import sys

import treecheck

FEATURES = {"home", "media", "interaction", "courseware", "device"}
LIB_INCLUDE_DIRS = {
    "libs/clientlib/include": "libs/clientlib",
    "libs/whiteboardlib/include": "libs/whiteboardlib",
    "platform/winapi/include": "platform/winapi",
    "tests/support": "tests/support",
}
SOURCE_DIRS = ["common", "platform", "libs", "app", "widgets", "home", "media", "interaction",
               "courseware", "device", "mainwindow", "program", "skinui", "updater", "tests", "bench"]
EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def area(path):
    """The layer a repository path belongs to."""
    parts = path.split("/")
    if parts[0] == "platform" and len(parts) > 1 and parts[1] == "winapi":
        return "platform/winapi"
    if parts[0] == "libs" and len(parts) > 1:
        return "libs/" + parts[1]
    return parts[0]


def allowed(src, dst):
    """May a file of area src include a header of area dst?"""
    if src == dst or src in ("tests", "bench", "program"):
        return True
    if dst == "common":
        return True
    if src == "common":
        return False
    if src.startswith("libs/"):
        return dst.startswith("libs/") or dst == "platform/winapi"
    if src == "platform/winapi":
        return False
    if src == "platform":
        return False
    if src == "skinui":
        return dst == "platform/winapi"
    if src == "updater":
        return dst in ("platform/winapi", "skinui")
    lower = dst == "platform" or dst.startswith("libs/")
    if src == "app":
        return lower
    if src == "widgets":
        return lower or dst == "app"
    if src in FEATURES:
        return lower or dst in ("app", "widgets")
    if src == "mainwindow":
        return lower or dst in ("app", "widgets") or dst in FEATURES
    return True


def check(root):
    problems = []
    for path in treecheck.sources(root, SOURCE_DIRS, EXTENSIONS):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        src = area(path)
        for m in INCLUDE.finditer(text):
            inc = m.group(1)
            line = text.count("\n", 0, m.start()) + 1
            if os.path.isfile(os.path.join(root, inc)) and "/" in inc:
                target = inc
            else:
                target = None
                for inc_dir, lib in LIB_INCLUDE_DIRS.items():
                    if os.path.isfile(os.path.join(root, inc_dir, inc)):
                        target = os.path.join(inc_dir, inc)
                        break
                if target is None:
                    local = os.path.normpath(os.path.join(os.path.dirname(path), inc))
                    if os.path.isfile(os.path.join(root, local)):
                        problems.append(f"{path}:{line}: \"{inc}\" is not included by path from the root "
                                        f"(\"{local}\")")
                        target = local
                    else:
                        continue  # generated (forms, moc) or a system header in quotes
            dst = area(target)
            if not allowed(src, dst):
                problems.append(f"{path}:{line}: {src}/ must not include \"{inc}\" ({dst}/)")
    return problems


def self_test():
    """The rules on a small tree of their own: every wrong kind is found."""
    tree = {
        "common/Util.h": '#include "app/Logger.h"\n',                 # common reaches up
        "app/Logger.h": "",
        "app/Room.cpp": '#include "media/IMediaEngine.h"\n#include "media/Pusher.h"\n#include "Logger.h"\n',
        "media/IMediaEngine.h": "", "media/Pusher.h": '#include "home/Page.h"\n',
        "home/Page.h": '#include "mainwindow/MainWindow.h"\n#include "widgets/MsgBox.h"\n',
        "widgets/MsgBox.h": "", "mainwindow/MainWindow.h": '#include "home/Page.h"\n#include "ui_MainWindow.h"\n',
        "libs/clientlib/include/ClientLib.h": "", "libs/avplayer/Ring.h": '#include "app/Logger.h"\n',
        "skinui/UIControl.h": '#include "winapi/windows.h"\n', "platform/winapi/include/winapi/windows.h": "",
        "updater/Main.cpp": '#include "skinui/UIControl.h"\n#include "ClientLib.h"\n',
        "device/Check.cpp": '#include "media/IMediaEngine.h"\n#include "media/Pusher.h"\n',
    }
    expected = [
        "common/Util.h:1", "app/Room.cpp:1", "app/Room.cpp:2", "app/Room.cpp:3", "media/Pusher.h:1",
        "home/Page.h:1", "libs/avplayer/Ring.h:1", "updater/Main.cpp:2", "device/Check.cpp:1", "device/Check.cpp:2",
    ]
    return treecheck.self_test(tree, check, expected, "every wrong include found")


def main():
    return treecheck.main(check, self_test, lambda n: f"{n} include(s) against the layering rules",
                          "includes follow the layering rules")


if __name__ == "__main__":
    sys.exit(main())
