#!/usr/bin/env python3
"""Checks that the room's protocol values have one name in one place.

The live mode (also a shared or played stream's type and the display's play
state), the tool panels' control commands and the room layout are named in
app/RoomProtocol.h. Anywhere else in the tree this check fails on:
  - a second definition: a constant or enum member named for one of these
    kinds and given a number, or an enum of one of their names;
  - a bare number: one cast to one of the enums, compared with what a getter
    of these kinds answers, or passed where a call takes one of them.

Usage: check-protocol-values.py [ROOT]      exit 1 and one line per finding
       check-protocol-values.py --self-test  the rules on a small tree of their own
"""
import os
import re
import sys

import treecheck

HOME = "app/RoomProtocol.h"
SOURCE_DIRS = ["common", "platform", "libs", "app", "widgets", "home", "media", "interaction",
               "courseware", "device", "mainwindow", "program", "tests", "bench"]
EXTENSIONS = (".h", ".hpp", ".cpp", ".cc")
NUMBER = r"-?\d+\b"
ENUMS = r"(?:LiveMode|ControlCmd|RoomLayout)"

# Names that say "live mode", "share or play type", "play state", "layout" or
# "control command".
KIND_NAME = (r"\b(?:\w*LiveMode\w*|k?Share(?:None|Audio|Camera\w*|Desktop|ExtPush|HdCamera)"
             r"|k?Play(?:None|Audio|Video\w*|Desktop|HdCamera|Type\w*)|\w*(?:Play|Display)State\w*"
             r"|\w*Layout(?:Board|Dock\w*|Default|\d)?|k?Cmd(?:Question|Lottery|Countdown|Advert|Statistics|Quiz)\w*"
             r"|\w*(?:Quiz|Fold|Palette|Control)\w*Cmd)\b")
RULES = [
    ("names a protocol value again", re.compile(KIND_NAME + r"\s*=\s*" + NUMBER)),
    ("defines a protocol enum again",
     re.compile(r"\benum\s+(?:class\s+)?(?:LiveMode|ControlCmd|RoomLayout|PlayState|ShareType|PlayType|PaletteCmd)\b")),
    ("casts a bare number to a protocol value",
     re.compile(r"(?:static_cast<\s*" + ENUMS + r"\s*>|\b" + ENUMS + r")\s*\(\s*" + NUMBER)),
    ("compares a protocol value with a bare number",
     re.compile(r"\b(?:GetLiveMode|GetLayout|GetShareType|GetPlayType)\(\)\)?\s*(?:==|!=|<=|>=|<|>)\s*" + NUMBER)),
    ("passes a bare number as a protocol value",
     re.compile(r"\b(?:SetLiveMode|SetLayout|StartShare|StartPlay|sgControlCmd|onControlCmd)\(\s*" + NUMBER
                + r"|\b(?:SetPlayState|setPlayState)\(\s*\w+\s*,\s*" + NUMBER)),
]
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)


def check(root):
    problems = []
    for path in treecheck.sources(root, SOURCE_DIRS, EXTENSIONS):
        if path == HOME:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        # Comments keep their line breaks so that line numbers stay right.
        code = COMMENT.sub(lambda m: "\n" * m.group(0).count("\n"), text)
        for what, rule in RULES:
            for m in rule.finditer(code):
                line = code.count("\n", 0, m.start()) + 1
                problems.append(f"{path}:{line}: {what} ({m.group(0).strip()}); use {HOME}")
    return problems


def self_test():
    """The rules on a small tree of their own: every wrong kind is found."""
    tree = {
        HOME: "enum class LiveMode : int { None = 0, Camera = 2 };\n",
        "app/Good.cpp": ("if (d->GetLiveMode() == LiveMode::Camera)\n"
                         "    StartShare(LiveMode::Desktop);\n"
                         "// a comment may say GetLiveMode() == 3\n"
                         "constexpr int kToastMs = 3000;\n"
                         "enum UserCmd { kUserCmdMic = 2 };\n"
                         "StartPlay(static_cast<LiveMode>(kind), s);\n"),
        "mainwindow/Bad.cpp": ("constexpr int kLiveModeMp4 = 10;\n"             # 1
                               "if (data->GetLiveMode() == 3)\n"               # 2
                               "    data->SetLiveMode(2);\n"                    # 3
                               "enum ShareType { kShareNone = 0 };\n"          # 4: enum, and its member
                               "if (GetLayout() != 2) {}\n"                     # 5
                               "emit sgControlCmd(3, QVariant(0));\n"           # 6
                               "static constexpr int FoldQuizCmd = 3;\n"        # 7
                               "d->SetPlayState(false, 2);\n"                   # 8
                               "StartShare(LiveMode(3));\n"                     # 9
                               "constexpr int kStudentDisplayState = 2;\n"),    # 10
        "interaction/Tool.cpp": "enum PaletteCmd { kCmdQuestion = 1 };\n",     # 1: enum, and its member
    }
    # An enum that names its members again is found twice, as both.
    expected = [
        "mainwindow/Bad.cpp:1", "mainwindow/Bad.cpp:2", "mainwindow/Bad.cpp:3", "mainwindow/Bad.cpp:4",
        "mainwindow/Bad.cpp:4",
        "mainwindow/Bad.cpp:5", "mainwindow/Bad.cpp:6", "mainwindow/Bad.cpp:7", "mainwindow/Bad.cpp:8",
        "mainwindow/Bad.cpp:9", "mainwindow/Bad.cpp:10", "interaction/Tool.cpp:1", "interaction/Tool.cpp:1",
    ]
    return treecheck.self_test(tree, check, expected, "every bare or doubled protocol value found")


def main():
    return treecheck.main(check, self_test, lambda n: f"{n} protocol value(s) written outside {HOME}",
                          f"the room's protocol values are named only in {HOME}")


if __name__ == "__main__":
    sys.exit(main())
