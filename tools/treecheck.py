"""What the tree checks of tools/ share: walking the source files, trying
the rules on a small tree of their own, and the command line."""
import os
import sys
import tempfile


def sources(root, top_dirs, extensions):
    """The repository paths of the source files below the top folders."""
    for top in top_dirs:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = [d for d in dirs if not d.startswith(".")]
            for name in files:
                if name.endswith(extensions):
                    yield os.path.relpath(os.path.join(folder, name), root)


def check_tree(tree, check):
    """The problems check finds in a temporary tree of {path: text}."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in tree.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        return check(root)


def self_test(tree, check, expected, passed):
    """Exit status of trying check on tree: every "path:line" of expected
    found, as many times as it is listed, and nothing else."""
    found = sorted(p.split(": ")[0] for p in check_tree(tree, check))
    if found != sorted(expected):
        print("self-test: expected", sorted(expected), "found", found)
        return 1
    print("self-test:", passed)
    return 0


def main(check, self_test, failed, passed):
    """check-x.py [ROOT] | --self-test: exit 1 and one line per problem.
    failed(count) and passed are the closing lines."""
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(sys.argv[0]), "..")
    problems = check(os.path.abspath(root))
    for p in problems:
        print(p)
    if problems:
        print(failed(len(problems)))
        return 1
    print(passed)
    return 0
