#!/usr/bin/env python3
"""Checks that a stored device name is turned into a device by one rule.

mediacore::pickDevice (libs/mediacore/DeviceList.cpp) is that rule: the
device named, else the sound server's default, else the first listed; the
program reaches it through DeviceChoice (app/DeviceChoice.cpp): DeviceChoice::among
turns a stored name into a device of a window's or an engine's list, knowing
the server's default from its last listing. Anywhere else in the tree
this check fails on:
  - a resolver of its own: a function named pick... or resolve...Device;
  - the server's default read (isDefault) to choose a device;
  - a fall-back to the first entry when the name is not listed:
    "found < 0 ? 0 : found", "if (index < 0) index = 0", list.first().second.

Usage: check-device-names.py [ROOT]      exit 1 and one line per finding
       check-device-names.py --self-test  the rules on a small tree of their own
"""
import re
import os
import sys

import treecheck

HOMES = {"libs/mediacore/DeviceList.cpp", "libs/mediacore/DeviceList.h", "app/DeviceChoice.cpp", "app/DeviceChoice.h"}
# Lists devices, and marks the server's default while it does.
LISTERS = {"libs/mediacore/DeviceList.cpp"}
SOURCE_DIRS = ["common", "platform", "libs", "app", "widgets", "home", "media", "interaction", "courseware", "device",
               "mainwindow", "program"]
EXTENSIONS = (".h", ".hpp", ".cpp", ".cc")
RULES = [
    ("resolves device names by a rule of its own",
     re.compile(r"\b(?:QString|DeviceInfo|std::string|int|DevicePair)\s+(?:\w+::)?"
                r"(?:pick\w*|resolve\w*Device\w*)\s*\([^;{)]*\)\s*(?:const\s*)?\{")),
    ("chooses by the sound server's default itself", re.compile(r"\.isDefault\b")),
    ("falls back to the first listed device",
     re.compile(r"\bfound\s*<\s*0\s*\?\s*0\s*:\s*found\b"
                r"|\bif\s*\(\s*((?:\w*index|selected|found)\w*)\s*<\s*0\s*\)\s*\1\s*=\s*0\s*;"
                r"|\b\w*(?:list|devices|cameras|mics|sources|sinks)\w*\.(?:first|front)\(\)\.(?:second|id|name)\b",
                re.I)),
]
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)


def check(root):
    problems = []
    for path in treecheck.sources(root, SOURCE_DIRS, EXTENSIONS):
        if path in LISTERS:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        code = COMMENT.sub(lambda m: "\n" * m.group(0).count("\n"), text)
        for what, rule in RULES:
            # DeviceChoice is the rule's way in, and reads the default a
            # listing marked to know it in a window's list.
            if path in HOMES and rule is not RULES[2][1]:
                continue
            for m in rule.finditer(code):
                line = code.count("\n", 0, m.start()) + 1
                problems.append(f"{path}:{line}: {what} ({m.group(0).strip()}); use DeviceChoice::pick "
                                "or mediacore::pickDevice")
    return problems


def self_test():
    """The rules on a small tree of their own: every wrong kind is found."""
    tree = {
        "libs/mediacore/DeviceList.cpp": ("DeviceInfo pickDevice(const std::vector<DeviceInfo>& d, const std::string& w) {\n"
                                          "    if (x.isDefault) return x;\n"
                                          "    return d.front().id; }\n"),
        "app/DeviceChoice.cpp": ("QString DeviceChoice::pick(const QStringList& names, const QString& wanted) {\n"
                                 "    d.isDefault = l.isDefault;\n"
                                 "    if (index < 0) index = 0;\n}\n"),
        "device/Good.cpp": ("const QString id = DeviceChoice::instance()->among(kind, ids, stored);\n"
                            "// a comment may say found < 0 ? 0 : found\n"
                            "int selected = found;\n"
                            "captured = pos + slot->offsets.front().second;\n"),
        "media/Bad.cpp": ("QString pick(const QList<DevicePair>& list, const QString& wanted)\n{\n"   # 1
                          "    return list.first().second;\n}\n"                                     # 3
                          "int selected = found < 0 ? 0 : found;\n"                                  # 5
                          "if (index < 0)\n    index = 0;\n"                                         # 6
                          "if (d.isDefault) use(d);\n"                                               # 8
                          "static DeviceInfo resolveCameraDevice(const std::string& n) {\n"),        # 9
        "libs/rtmppush/Push.cpp": "const DeviceInfo mic = devices.front().name;\n",                  # 1
    }
    expected = ["media/Bad.cpp:1", "media/Bad.cpp:3", "media/Bad.cpp:5", "media/Bad.cpp:6", "media/Bad.cpp:8",
                "media/Bad.cpp:9", "libs/rtmppush/Push.cpp:1", "app/DeviceChoice.cpp:3"]
    return treecheck.self_test(tree, check, expected, "every device name resolved outside the one rule found")


def main():
    return treecheck.main(check, self_test, lambda n: f"{n} device name(s) resolved outside the one rule",
                          "device names are turned into devices by the one rule")


if __name__ == "__main__":
    sys.exit(main())
