#!/usr/bin/env python3
"""Hostile load against hollowfen-backend on loopback: what one cheap client can do to everyone.

Starts the server given on the command line in a fresh data folder and runs each attack for a
bounded time while an honest client measures its round trip. Prints one line of figures per
attack. Usage:
  tests/bench/backend/hostile-load.py path/to/hollowfen-backend [attack ...]
Attacks: slow, reset, login, upload, smuggle, files, register (default: all).
Extra server options can be given in HF_BACKEND_ARGS (split on spaces).
"""
import base64
import json
import os
import random
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    def __init__(self, binary, extra):
        self.work = tempfile.mkdtemp(prefix="hf-hostile-")
        self.port = free_port()
        self.url = f"http://127.0.0.1:{self.port}"
        args = [binary, "--port", str(self.port), "--data-dir", os.path.join(self.work, "data"),
                "--pwhash-ops", "1", "--pwhash-mem-kib", "8192"] + extra
        self.log = open(os.path.join(self.work, "server.log"), "w")
        self.proc = subprocess.Popen(args, stdout=self.log, stderr=subprocess.STDOUT)
        for _ in range(200):
            if self.healthz(1.0)[0] == 200:
                return
            time.sleep(0.05)
        raise RuntimeError("the server did not start")

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()

    def rss_mib(self, key="VmRSS"):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1]) / 1024.0
        return 0.0

    def call(self, method, path, body=None, timeout=20.0):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.url + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return r.status, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.read()
        except Exception:
            return 0, b""

    def healthz(self, timeout=5.0):
        start = time.monotonic()
        status, _ = self.call("GET", "/healthz", timeout=timeout)
        return status, time.monotonic() - start

    def account(self, name, password="password1"):
        self.call("POST", "/account/register",
                  {"username": name, "password": password, "email": name + "@example.org"})
        status, body = self.call("POST", "/account/login",
                                 {"username": name, "password": password, "email": ""})
        return json.loads(body)["token"] if status == 200 else ""


class Honest:
    """Measures honest GET /healthz round trips on a thread while an attack runs."""

    def __init__(self, server, interval=0.25, timeout=10.0):
        self.server, self.interval, self.timeout = server, interval, timeout
        self.times, self.failures = [], 0
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stopping.is_set():
            status, seconds = self.server.healthz(self.timeout)
            if status == 200:
                self.times.append(seconds)
            else:
                self.failures += 1
            self.stopping.wait(self.interval)

    def stop(self):
        self.stopping.set()
        self.thread.join()
        if not self.times:
            return f"honest healthz: 0 answered, {self.failures} failed"
        t = sorted(self.times)
        return (f"honest healthz: {len(t)} answered, {self.failures} failed, median "
                f"{statistics.median(t) * 1000:.1f} ms, max {t[-1] * 1000:.1f} ms")


def attack_slow(server, connections=40, seconds=20):
    socks = []
    stop = threading.Event()

    def drip():
        while not stop.is_set():
            for s in list(socks):
                try:
                    s.send(b"X")
                except OSError:
                    socks.remove(s)
            stop.wait(5)

    for _ in range(connections):
        s = socket.create_connection(("127.0.0.1", server.port))
        s.send(b"G")
        socks.append(s)
    dripper = threading.Thread(target=drip, daemon=True)
    dripper.start()
    time.sleep(0.5)
    honest = Honest(server)
    time.sleep(seconds)
    report = honest.stop()
    stop.set()
    dripper.join()
    for s in socks:
        s.close()
    return f"slow clients: {connections} dripping one byte per 5 s for {seconds} s; {report}"


def attack_reset(server, seconds=10):
    server.account("victim")
    honest = Honest(server)
    checked = refused = mails = 0
    end = time.monotonic() + seconds
    rng = random.Random(1)
    while time.monotonic() < end:
        status, _ = server.call("POST", "/account/reset/email", {"email": "victim@example.org"})
        mails += 1
        for _ in range(5):
            code = "%08d" % rng.randrange(10 ** 8)
            status, body = server.call("POST", "/account/reset/code",
                                       {"email": "victim@example.org", "code": code,
                                        "newPassword": "newpassword"})
            if status == 401:
                checked += 1
            else:
                refused += 1
    outbox = os.path.join(server.work, "data", "outbox")
    files = len(os.listdir(outbox)) if os.path.isdir(outbox) else 0
    return (f"reset codes: {checked} checked in {seconds} s ({refused} refused, {mails} mail "
            f"requests, {files} outbox files); {honest.stop()}")


def attack_login(server, concurrent=60):
    server.account("racer")
    statuses = []
    lock = threading.Lock()
    barrier = threading.Barrier(concurrent)

    def wrong():
        barrier.wait()
        status, _ = server.call("POST", "/account/login",
                                {"username": "racer", "password": "wrongpass", "email": ""})
        with lock:
            statuses.append(status)

    threads = [threading.Thread(target=wrong) for _ in range(concurrent)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    counts = {s: statuses.count(s) for s in sorted(set(statuses))}
    return (f"login race: {concurrent} concurrent wrong logins: passwords checked (401) "
            f"{statuses.count(401)}, statuses {counts}")


def attack_upload(server, concurrent=32, size_mib=16, seconds=6):
    tokens = [server.account(f"upl{i:03d}") for i in range(concurrent)]
    floor = {"ambientName": "n" * (size_mib * 1024 * 1024 * 3 // 4 - 4096)}
    payload = base64.b64encode(json.dumps(
        {"worldData": [floor], "playerSpawnPoints": [], "enemySpawnPoints": []}).encode()).decode()

    def body(token):
        return {"token": token, "mapInfo": {"mapName": "big", "description": "", "maxGenerators": 1,
                                            "version": "1", "dateUpdated": "", "mapID": ""},
                "data": payload}

    encoded = [json.dumps(body(t)).encode() for t in tokens]
    rss_before = server.rss_mib()
    peak = [rss_before]
    sampling = threading.Event()

    def sample():
        while not sampling.is_set():
            peak[0] = max(peak[0], server.rss_mib())
            sampling.wait(0.02)

    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    honest = Honest(server)
    statuses = []
    lock = threading.Lock()

    def upload(data):
        req = urllib.request.Request(server.url + "/maps", data=data, method="POST",
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=60) as r:
                status = r.status
        except urllib.error.HTTPError as e:
            status = e.code
        except Exception:
            status = 0
        with lock:
            statuses.append(status)

    threads = [threading.Thread(target=upload, args=(d,)) for d in encoded]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    time.sleep(1.0)
    sampling.set()
    sampler.join()
    rss_after = server.rss_mib()
    counts = {s: statuses.count(s) for s in sorted(set(statuses))}
    first = f"uploads: {concurrent} concurrent {size_mib} MiB: statuses {counts}, RSS " \
            f"{rss_before:.0f} -> peak {server.rss_mib('VmHWM'):.0f} -> after {rss_after:.0f} MiB; " \
            f"{honest.stop()}"

    # One account writing as fast as it can.
    token = tokens[0]
    data = encoded[0]
    written = 0
    start = time.monotonic()
    codes = {}
    while time.monotonic() - start < seconds:
        req = urllib.request.Request(server.url + "/maps", data=data, method="POST",
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=60) as r:
                status = r.status
        except urllib.error.HTTPError as e:
            status = e.code
        except Exception:
            status = 0
        codes[status] = codes.get(status, 0) + 1
        if os.environ.get("HF_TRACE"):
            print(f"  upload {status}: RSS {server.rss_mib():.0f} MiB", flush=True)
        if status == 200:
            written += len(payload)
    elapsed = time.monotonic() - start
    return first + f"\n  one account: {written / 1e9:.2f} GB accepted in {elapsed:.1f} s ({codes}), " \
                   f"RSS after {server.rss_mib():.0f} MiB"


def attack_smuggle(server):
    # The head declares an oversize body; once it is refused, the "body" is a request of its own.
    s = socket.create_connection(("127.0.0.1", server.port))
    s.settimeout(3)
    s.sendall(b"POST /account/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
              b"Content-Length: 102400\r\n\r\n")
    reply = b""
    try:
        reply = s.recv(65536)
        s.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            reply += chunk
    except OSError:
        pass
    s.close()
    return f"after a 413: {reply.count(b'HTTP/1.1 ')} responses on the connection"


def attack_files(server):
    server.account("filecheck")
    data = os.path.join(server.work, "data")
    modes = {name: oct(os.stat(os.path.join(data, name)).st_mode & 0o777)
             for name in sorted(os.listdir(data)) if name.startswith("backend.db")}
    return f"database files: {modes}"


def attack_register(server, count=50):
    codes = {}
    for i in range(count):
        status, _ = server.call("POST", "/account/register",
                                {"username": f"reg{i:04d}", "password": "password1",
                                 "email": f"reg{i}@example.org"})
        codes[status] = codes.get(status, 0) + 1
    return f"registrations from one address: {codes}"


ATTACKS = {"slow": attack_slow, "reset": attack_reset, "login": attack_login,
           "upload": attack_upload, "smuggle": attack_smuggle, "files": attack_files,
           "register": attack_register}


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    binary = sys.argv[1]
    names = sys.argv[2:] or list(ATTACKS)
    extra = os.environ.get("HF_BACKEND_ARGS", "").split()
    for name in names:
        server = Server(binary, extra)
        try:
            idle = Honest(server)
            time.sleep(1.0)
            print(f"[{name}] idle {idle.stop()}", flush=True)
            print(f"[{name}] {ATTACKS[name](server)}", flush=True)
            print(f"[{name}] peak RSS {server.rss_mib('VmHWM'):.0f} MiB", flush=True)
        finally:
            server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
