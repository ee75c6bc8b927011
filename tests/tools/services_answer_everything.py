#!/usr/bin/env python3
"""tools/services.sh answers every address of the endpoint table that the
program fetches or posts to (none with 404), keeps what is uploaded where
the answer says, and describes the installed build with the program's own
version, wherever they keep their state and whoever starts them.
    services_answer_everything.py <source root>"""
import hashlib
import json
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request

ROOT = sys.argv.pop(1)
OPENER = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def fetch(url, body=None, content_type=None):
    request = urllib.request.Request(url, data=body)
    if content_type:
        request.add_header("Content-Type", content_type)
    try:
        with OPENER.open(request, timeout=10) as r:
            return r.status, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()


def multipart(field, name, data):
    boundary = "veltoraboundary"
    body = ("--%s\r\nContent-Disposition: form-data; name=\"%s\"; filename=\"%s\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n" % (boundary, field, name)).encode()
    body += data + ("\r\n--%s--\r\n" % boundary).encode()
    return body, "multipart/form-data; boundary=" + boundary


class Services(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        # Only its owner may enter the folder, as root's home or a home
        # folder Debian makes: the services serve from it all the same.
        os.chmod(cls.tmp.name, 0o700)
        cls.program = os.path.join(cls.tmp.name, "install", "bin", "32bit")
        os.makedirs(cls.program)
        with open(os.path.join(cls.program, "Veltora"), "wb") as f:
            f.write(b"program")
        cls.env = dict(os.environ, VELTORA_SERVICES_DIR=os.path.join(cls.tmp.name, "services"))
        cls.restart()

    @classmethod
    def restart(cls):
        subprocess.run([os.path.join(ROOT, "tools", "services.sh"), "start", cls.program], env=cls.env,
                       check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(cls.program, "endpoints.ini")) as f:
            cls.base = re.search(r"^config=(\S+)$", f.read(), re.M).group(1)

    @classmethod
    def tearDownClass(cls):
        subprocess.run([os.path.join(ROOT, "tools", "services.sh"), "stop"], env=cls.env, check=True,
                       stdout=subprocess.DEVNULL)
        cls.tmp.cleanup()

    def test_documents_the_program_fetches(self):
        # As the program writes them: query strings, and the group pictures'
        # double slash after the "/logo/" base.
        for path in ["/mirror/xspeed?key=7", "/logo//mainlogo_301.png", "/logo//wbbk1_301.png",
                     "/logo/302.png", "/pc/TeaMediaLine.json?random=5", "/pc/TestTeaMediaLine.json",
                     "/rqs/liveconfig?token=t", "/download_pc.html", "/pc/pcupdate.json",
                     "/live/#/playkbackclass", "/version/VeltoraTea", "/latest/VeltoraTea"]:
            with self.subTest(path=path):
                status, body = fetch(self.base + path)
                self.assertEqual(200, status)
                self.assertTrue(body)
        status, body = fetch(self.base + "/logo//mainlogo_301.png")
        self.assertTrue(body.startswith(b"\x89PNG\r\n\x1a\n"))

    def test_reports_and_archives_are_taken(self):
        for path, body in [("/openapi/speedrp", b'{"delay":"20"}'), ("/openapi/eventrp", b'{"type":1}'),
                           ("/openapi/stream_notify", b'{"record":1}'), ("//dumpupload", b"PK\x03\x04zip"),
                           ("/shadow", b"\xff\xd8jpeg")]:
            with self.subTest(path=path):
                status, answer = fetch(self.base + path, body, "application/json")
                self.assertEqual(200, status)
                self.assertEqual(0, json.loads(answer)["code"])
        with open(os.path.join(self.env["VELTORA_SERVICES_DIR"], "uploads", "reports.log"), "rb") as f:
            self.assertIn(b'/openapi/speedrp {"delay":"20"}', f.read())

    def test_uploaded_files_are_served_where_the_answer_says(self):
        body, kind = multipart("file", "board.png", b"whiteboard picture")
        status, answer = fetch(self.base + "/upload", body, kind)
        self.assertEqual(200, status)
        location = json.loads(answer)[0]["location"]
        self.assertEqual((200, b"whiteboard picture"), fetch(location))
        for check, upload in [("/classpreupload", "/classupload"), ("/teacherpreupload", "/teacherwebupload")]:
            with self.subTest(upload=upload):
                status, answer = fetch(self.base + check + "?name=a.pdf&md5=00&parent=0")
                self.assertEqual(0, json.loads(answer)["data"]["exist"])
                body, kind = multipart("miravo", "a.pdf", b"%PDF-1.4")
                status, answer = fetch(self.base + upload + "?token=t", body, kind)
                self.assertEqual(200, status)
                self.assertTrue(json.loads(answer)["data"]["docid"])
        status, answer = fetch(self.base + "/upload", b"no form", "multipart/form-data; boundary=x")
        self.assertEqual(400, status)

    def test_uploaded_documents_are_known_by_their_docid_and_room(self):
        # The answer to an upload is its docid alone: the class-room service
        # finds the rest by it, and a room's uploads by the room's token.
        data = b"%PDF-1.4 " + os.urandom(16).hex().encode()
        md5 = hashlib.md5(data).hexdigest()
        body, kind = multipart("miravo", "讲义 一.pdf", data)
        status, answer = fetch(self.base + "/classupload?groupid=81&token=sid%7Croom9%7C1", body, kind)
        self.assertEqual(200, status, answer)
        docid = json.loads(answer)["data"]["docid"]
        status, answer = fetch(self.base + "/docinfo?docid=" + docid)
        self.assertEqual(200, status, answer)
        doc = json.loads(answer)["data"]
        self.assertEqual(("讲义 一.pdf", len(data), md5), (doc["name"], doc["size"], doc["md5"]))
        self.assertEqual((200, data), fetch(doc["url"]))
        for token, listed in [("sid%7Croom9%7C1", [docid]), ("sid%7Croom8%7C1", [])]:
            with self.subTest(token=token):
                status, answer = fetch(self.base + "/classdocs?token=" + token)
                self.assertEqual(listed, [d["docid"] for d in json.loads(answer)["data"]["docs"]])
        # Already held: in the room it was uploaded into, and on the disk.
        for check, held in [("/classpreupload?md5=%s&token=sid%%7Croom9%%7C1", 1),
                            ("/classpreupload?md5=%s&token=sid%%7Croom8%%7C1", 0),
                            ("/teacherpreupload?md5=%s&parent=0", 1)]:
            with self.subTest(check=check):
                status, answer = fetch(self.base + check % md5)
                told = json.loads(answer)["data"]
                self.assertEqual(held, told["exist"])
                if held:
                    self.assertEqual((docid, doc["url"]), (told["docid"], told["url"]))
        status, answer = fetch(self.base + "/docinfo?docid=doc-unknown")
        self.assertEqual(404, status)
        # The services started again still know it, where they serve now.
        self.restart()
        status, answer = fetch(self.base + "/docinfo?docid=" + docid)
        self.assertEqual((200, data), fetch(json.loads(answer)["data"]["url"]))

    def test_large_uploads_pass_through_nginx(self):
        # A picture of a few megabytes, told by its length and sent in
        # chunks; nginx keeps a chunked body in its temporary folder before
        # passing it on.
        picture = bytes(range(256)) * 12288
        body, kind = multipart("file", "board.png", picture)
        for way, data in [("length", body), ("chunks", iter([body[i:i + 65536] for i in range(0, len(body), 65536)]))]:
            with self.subTest(way=way):
                status, answer = fetch(self.base + "/upload", data, kind)
                self.assertEqual(200, status, answer[:200])
                self.assertEqual((200, picture), fetch(json.loads(answer)[0]["location"]))

    def test_the_installed_build_carries_the_programs_own_version(self):
        with open(os.path.join(ROOT, "home", "ClassListUpdate.cpp"), encoding="utf-8") as f:
            version = re.search(r'kAppVersion\[\] = "([0-9.]+)"', f.read()).group(1)
        with open(os.path.join(self.env["VELTORA_SERVICES_DIR"], "installed-ver")) as f:
            installed = json.load(f)
        self.assertEqual(version, installed["version"])
        self.assertIn("bin\\32bit\\Veltora", [e["path"] for e in installed["files"]])
        status, answer = fetch(self.base + "/version/VeltoraTea")
        self.assertEqual(version + ".json", json.loads(answer)["latest-version"])

    def test_each_start_describes_the_installation_as_it_is_then(self):
        # Digests are kept from one start to the next: a file rewritten in
        # place with the same size, one added and one removed must each show.
        veltora = os.path.join(self.program, "Veltora")
        added = os.path.join(self.program, "added.dat")
        def write(path, data):
            with open(path, "wb") as f:
                f.write(data)
        for step, change in [("unchanged", None), ("rewritten", lambda: write(veltora, b"PROGRAM")),
                             ("added", lambda: write(added, b"added")), ("removed", lambda: os.remove(added))]:
            with self.subTest(step=step):
                if change:
                    change()
                self.restart()
                with open(os.path.join(self.env["VELTORA_SERVICES_DIR"], "installed-ver")) as f:
                    entries = {e["path"]: e["digest"] for e in json.load(f)["files"]}
                expected = {}
                for name in os.listdir(self.program):
                    if name != "endpoints.ini":
                        with open(os.path.join(self.program, name), "rb") as f:
                            expected["bin\\32bit\\" + name] = f.read()
                self.assertEqual(sorted(expected), sorted(entries))
                for path, data in expected.items():
                    self.assertEqual((200, data), fetch(self.base + "/store/cached/" + entries[path]))
                store = os.listdir(os.path.join(self.env["VELTORA_SERVICES_DIR"], "html", "store", "cached"))
                self.assertEqual(sorted(set(entries.values())), sorted(store))


@unittest.skipUnless(os.geteuid() == 0, "started by another user than root, the tests above are that case")
class ServicesOfAnotherUser(unittest.TestCase):
    """A user other than root starts them from a clone of their own in a
    folder only they may enter."""

    def test_they_serve_and_take_uploads(self):
        user = pwd.getpwnam("nobody")
        with tempfile.TemporaryDirectory() as tmp:
            clone = os.path.join(tmp, "clone")
            # What the start reads of the tree.
            for rel in ("tools/services.sh", "tools/upload-service.py", "home/ClassListUpdate.cpp"):
                os.makedirs(os.path.dirname(os.path.join(clone, rel)), exist_ok=True)
                shutil.copy2(os.path.join(ROOT, rel), os.path.join(clone, rel))
            program = os.path.join(tmp, "install", "bin", "32bit")
            os.makedirs(program)
            with open(os.path.join(program, "Veltora"), "wb") as f:
                f.write(b"program")
            for folder, dirs, files in os.walk(tmp):
                for name in [folder] + [os.path.join(folder, n) for n in files]:
                    os.chown(name, user.pw_uid, user.pw_gid)
            os.chmod(tmp, 0o700)
            env = dict(os.environ, HOME=tmp, VELTORA_SERVICES_DIR=os.path.join(tmp, "services"))
            def services(*args):
                return subprocess.run([os.path.join(clone, "tools", "services.sh")] + list(args), env=env,
                                      cwd=tmp, user=user.pw_uid, group=user.pw_gid, extra_groups=[],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            started = services("start", program)
            try:
                self.assertEqual(0, started.returncode, started.stderr.decode(errors="replace"))
                with open(os.path.join(program, "endpoints.ini")) as f:
                    base = re.search(r"^config=(\S+)$", f.read(), re.M).group(1)
                status, answer = fetch(base + "/pc/TeaMediaLine.json")
                self.assertEqual(200, status)
                self.assertEqual("本机线路", json.loads(answer)["mediaLine"][0]["title"])
                body, kind = multipart("file", "board.png", b"whiteboard picture")
                status, answer = fetch(base + "/upload", body, kind)
                self.assertEqual(200, status)
                self.assertEqual((200, b"whiteboard picture"), fetch(json.loads(answer)[0]["location"]))
            finally:
                self.assertEqual(0, services("stop").returncode)


if __name__ == "__main__":
    unittest.main(verbosity=2)
