#!/usr/bin/env python3
"""The local services' upload side, behind tools/services.sh's nginx.

Answers what the program posts: whiteboard pictures ("/upload"), documents
("/classpreupload", "/classupload", "/teacherpreupload", "/teacherwebupload"),
the log archive ("/dumpupload"), desktop snapshots ("/shadow") and reports
("/openapi/speedrp", "/openapi/eventrp", "/openapi/stream_notify").
Uploaded files are kept under <state>/html/files/<sha1> so that the address
the answer gives is served by nginx; reports are appended to
<state>/uploads/reports.log.

A document's answer is its docid alone, as the document service's is. The
class-room service looks the document up by it ("/docinfo?docid=": name,
size, md5 and the address it is served from) and finds the documents
uploaded into a room by the room's token ("/classdocs?token="). The
catalogue is kept in <state>/documents.json, so that a start of the
services again still knows what was uploaded before. A pre-upload check
answers "exist" 1 with the stored document when a file of that digest is
already there: on the cloud disk when it was uploaded at all, in a room when
it was uploaded into that room.

    upload-service.py <port> <state folder> <public base URL>
"""
import email.parser
import email.policy
import hashlib
import http.server
import json
import os
import subprocess
import sys
import threading
import time
import urllib.parse

PORT, STATE, BASE = int(sys.argv[1]), sys.argv[2], sys.argv[3].rstrip("/")
FILES = os.path.join(STATE, "html", "files")
UPLOADS = os.path.join(STATE, "uploads")
os.makedirs(FILES, exist_ok=True)
os.makedirs(UPLOADS, exist_ok=True)
CATALOGUE = os.path.join(STATE, "documents.json")
# docid -> {"docid", "name", "size", "md5", "url", "time", "rooms": [token, ...]};
# "order" keeps the docids in the order of their first upload.
LOCK = threading.Lock()
try:
    with open(CATALOGUE, encoding="utf-8") as f:
        DOCS = json.load(f)
except (OSError, ValueError):
    DOCS = {"docs": {}, "order": []}


def multipart_files(content_type, body):
    """(file name, bytes) of each file part of a multipart/form-data body."""
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
    found = []
    for part in message.iter_parts() if message.is_multipart() else []:
        name = part.get_filename()
        if name is not None:
            # The program sends the name's UTF-8 bytes as they are: read as
            # ASCII with their high bytes kept aside, they are read again.
            name = name.encode("utf-8", "surrogateescape").decode("utf-8", "replace")
            found.append((name, part.get_payload(decode=True) or b""))
    return found


def keep(data):
    digest = hashlib.sha1(data).hexdigest()
    with open(os.path.join(FILES, digest), "wb") as f:
        f.write(data)
    return digest


def save_catalogue():
    """Written whole under a passing name (LOCK held)."""
    with open(CATALOGUE + ".part", "w", encoding="utf-8") as f:
        json.dump(DOCS, f, ensure_ascii=False)
    os.replace(CATALOGUE + ".part", CATALOGUE)


MEDIA = (".mp3", ".mp4", ".wav", ".m4a", ".flv", ".mov", ".avi", ".mkv")


def duration_of(path):
    """Whole seconds of a media file (0 when unknown), as ffprobe reads it."""
    try:
        out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path],
                             capture_output=True, text=True, timeout=60).stdout
        return int(round(float(out.strip())))
    except (OSError, ValueError, subprocess.SubprocessError):
        return 0


def register(name, data, digest, room):
    """The document of an uploaded file, with the room it was uploaded into
    (None: the cloud disk); its docid."""
    docid = "doc-" + digest[:16]
    duration = duration_of(os.path.join(FILES, digest)) if name.lower().endswith(MEDIA) else 0
    with LOCK:
        doc = DOCS["docs"].get(docid)
        if doc is None:
            doc = DOCS["docs"][docid] = {"docid": docid, "rooms": []}
            DOCS["order"].append(docid)
        doc.update({"name": name, "size": len(data), "md5": hashlib.md5(data).hexdigest(), "file": digest,
                    "time": int(time.time())})
        doc["duration"] = duration
        if room is not None and room not in doc["rooms"]:
            doc["rooms"].append(room)
        save_catalogue()
    return docid


def public(doc):
    """What the services tell of a document: where it is served from today."""
    told = {k: doc.get(k, 0) for k in ("docid", "name", "size", "md5", "time", "duration")}
    told["url"] = "%s/files/%s" % (BASE, doc["file"])
    return told


def stored(md5, room):
    """The document of that digest (uploaded into room, unless room is None)."""
    with LOCK:
        for docid in DOCS["order"]:
            doc = DOCS["docs"][docid]
            if doc["md5"] == md5 and (room is None or room in doc["rooms"]):
                return public(doc)
    return None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def answer(self, status, body):
        data = json.dumps(body, ensure_ascii=False).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json;charset=UTF-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        path = "/" + url.path.lstrip("/")
        query = {k: v[-1] for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True).items()}
        body = self.body()
        if path in ("/classpreupload", "/teacherpreupload"):
            # A room knows what was uploaded into it; the disk knows it all.
            doc = stored(query.get("md5", ""), query.get("token", "") if path == "/classpreupload" else None)
            if doc is None:
                return self.answer(200, {"code": 0, "data": {"exist": 0}})
            return self.answer(200, {"code": 0, "data": {"exist": 1, "docid": doc["docid"], "md5": doc["md5"],
                                                         "url": doc["url"]}})
        if path in ("/classupload", "/teacherwebupload", "/upload"):
            files = multipart_files(self.headers.get("Content-Type", ""), body)
            if not files:
                return self.answer(400, {"code": 1, "errMsg": "no file in the request"})
            name, data = files[0]
            digest = keep(data)
            if path == "/upload":
                return self.answer(200, [{"hash": digest, "location": "%s/files/%s" % (BASE, digest)}])
            room = query.get("token", "") if path == "/classupload" else None
            return self.answer(200, {"code": 0, "data": {"docid": register(name, data, digest, room)}})
        if path == "/docinfo":
            with LOCK:
                doc = DOCS["docs"].get(query.get("docid", ""))
                doc = public(doc) if doc else None
            if doc is None:
                return self.answer(404, {"code": 404, "msg": "unknown document " + query.get("docid", "")})
            return self.answer(200, {"code": 0, "data": doc})
        if path == "/classdocs":
            room = query.get("token", "")
            with LOCK:
                docs = [public(DOCS["docs"][d]) for d in DOCS["order"] if room in DOCS["docs"][d]["rooms"]]
            return self.answer(200, {"code": 0, "data": {"docs": docs}})
        if path in ("/dumpupload", "/shadow"):
            name = "dump" if path == "/dumpupload" else "shadow"
            with open(os.path.join(UPLOADS, "%s-%d.bin" % (name, time.time_ns())), "wb") as f:
                f.write(body)
            return self.answer(200, {"code": 0})
        if path.startswith("/openapi/"):
            with open(os.path.join(UPLOADS, "reports.log"), "ab") as f:
                f.write(path.encode() + b" " + body + b"\n")
            return self.answer(200, {"code": 0})
        return self.answer(404, {"code": 404, "errMsg": "unknown address " + path})

    do_GET = handle_any
    do_POST = handle_any

    def log_message(self, fmt, *args):
        with open(os.path.join(UPLOADS, "requests.log"), "a") as f:
            f.write("%s %s\n" % (self.log_date_time_string(), fmt % args))


http.server.ThreadingHTTPServer(("127.0.0.1", PORT), Handler).serve_forever()
