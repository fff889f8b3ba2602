#!/usr/bin/env python3
"""Release and install tests, on the binary the build already made (no release build of its own).

  release_test.py package        --build BUILD --version V
  release_test.py network-mirror --build BUILD --version V --host HOST
  release_test.py readme-mirror  --build BUILD --version V --host HOST
  release_test.py empty-root     --build BUILD --version V --host HOST

package: scripts/release.py's files, their sums, a signature by a throwaway GPG key, the stripped
binary and its debug file, reproducible zips, and refusals (a shared-linked binary, a release
configuration without the static libcurl). network-mirror: the mirror tree served over HTTPS on
loopback (a certificate made here, trusted through SSL_CERT_FILE), `init` twice with the host
(OpenTofu records the mirror's zh: hash in the lock file; Terraform, for an unsigned mirror, the
h1: hash it computes, with a warning).
readme-mirror: README.md's filesystem-mirror snippet as written, with only its folder replaced.
empty-root: the released binary (from its zip) started by the host inside a root that holds nothing
but the binary, /etc/hosts, /etc/resolv.conf and a CA bundle (chroot in a private mount namespace;
needs root): it applies and destroys a project over HTTPS at a host name only that /etc/hosts knows,
and plans once through an HTTPS proxy named the same way.
Exit code 77: skipped (no host, or a build that links shared libraries, as a dev build may).
"""
import argparse
import hashlib
import http.server
import json
import os
import re
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import release  # noqa: E402

ARGS = None
NAME = "terraform-provider-quorvel"
EPOCH = "1700000000"  # 2023-11-14 22:13:20 UTC
ADDRESSES = '["registry.terraform.io/quorvel/quorvel", "registry.opentofu.org/quorvel/quorvel"]'


def sha256(path):
    return hashlib.sha256(open(path, "rb").read()).hexdigest()


def h1(zip_path):
    """The host's h1: hash of a provider zip: SHA-256 over the sorted "sha256  name" lines."""
    import base64
    with zipfile.ZipFile(zip_path) as z:
        lines = "".join("%s  %s\n" % (hashlib.sha256(z.read(n)).hexdigest(), n) for n in sorted(z.namelist()))
    return "h1:" + base64.b64encode(hashlib.sha256(lines.encode()).digest()).decode()


def binary():
    return os.path.join(ARGS.build, NAME)


def package(out, extra_env=None, binary_path=None):
    env = dict(os.environ, SOURCE_DATE_EPOCH=EPOCH)
    env.pop("QUORVEL_RELEASE_GPG_KEY", None)
    env.update(extra_env or {})
    return subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "release.py"), "--out", out,
                           "--version", ARGS.version, "--binary", "linux_amd64=" + (binary_path or binary()),
                           "--debian-check", "warn"], capture_output=True, text=True, env=env)


def skip_unless_static():
    try:
        release.check_static(binary(), "")
    except release.ReleaseError as e:
        print("SKIPPED: %s (a dev build without the static libcurl or archives); `./run release` refuses "
              "such a build" % e)
        sys.exit(77)


def sections(path):
    out = subprocess.run(["readelf", "-S", "-W", path], capture_output=True, text=True, check=True).stdout
    return set(re.findall(r"\]\s+(\.\S+)", out))


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="release-test-")
        cls.gnupg = os.path.join(cls.tmp, "gnupg")
        os.mkdir(cls.gnupg, 0o700)
        subprocess.run(["gpg", "--batch", "--passphrase", "", "--quick-generate-key",
                        "Release Test <release-test@example.invalid>", "ed25519", "sign", "1d"],
                       env=dict(os.environ, GNUPGHOME=cls.gnupg), check=True, capture_output=True)
        cls.v = ARGS.version
        cls.out = os.path.join(cls.tmp, "one")
        cls.run1 = package(cls.out, {"GNUPGHOME": cls.gnupg,
                                     "QUORVEL_RELEASE_GPG_KEY": "release-test@example.invalid"})
        cls.run2 = package(os.path.join(cls.tmp, "two"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def f(self, name):
        return os.path.join(self.out, name % {"v": self.v})

    def test_writes_exactly_the_release_files(self):
        self.assertEqual(self.run1.returncode, 0, self.run1.stdout + self.run1.stderr)
        files = sorted(os.path.relpath(os.path.join(d, n), self.out) for d, _, ns in os.walk(self.out) for n in ns)
        zipname = "%s_%s_linux_amd64.zip" % (NAME, self.v)
        want = ["%s_%s_%s" % (NAME, self.v, s) for s in ("SHA256SUMS", "SHA256SUMS.sig", "linux_amd64.debug",
                                                          "linux_amd64.zip", "manifest.json")]
        for reg in ("registry.opentofu.org", "registry.terraform.io"):
            want += ["mirror/%s/quorvel/quorvel/%s" % (reg, n) for n in (self.v + ".json", "index.json", zipname)]
        self.assertEqual(files, sorted(want))
        if os.geteuid() == 0:
            self.assertIn("release: linux_amd64: started in an empty root", self.run1.stdout)
        self.assertEqual(open(self.f("%s_%%(v)s_manifest.json" % NAME)).read(),
                         '{"version": 1, "metadata": {"protocol_versions": ["5.0"]}}\n')

    def test_sums_cover_the_zip_and_manifest_and_are_signed(self):
        sums = self.f(NAME + "_%(v)s_SHA256SUMS")
        lines = open(sums).read().splitlines()
        names = [NAME + "_%s_linux_amd64.zip" % self.v, NAME + "_%s_manifest.json" % self.v]
        self.assertEqual(lines, ["%s  %s" % (sha256(os.path.join(self.out, n)), n) for n in sorted(names)])
        ok = subprocess.run(["gpg", "--batch", "--verify", sums + ".sig", sums], capture_output=True, text=True,
                            env=dict(os.environ, GNUPGHOME=self.gnupg))
        self.assertEqual(ok.returncode, 0, ok.stderr)
        changed = os.path.join(self.tmp, "changed_SHA256SUMS")
        with open(changed, "w") as f:  # a changed file no longer verifies
            f.write(open(sums).read() + "0" * 64 + "  extra.zip\n")
        bad = subprocess.run(["gpg", "--batch", "--verify", sums + ".sig", changed], capture_output=True, text=True,
                             env=dict(os.environ, GNUPGHOME=self.gnupg))
        self.assertNotEqual(bad.returncode, 0)
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "two", NAME + "_%s_SHA256SUMS.sig" % self.v)),
                         "no key named, no signature")

    def test_zip_holds_the_stripped_binary_whose_debug_file_lies_beside_it(self):
        zpath = self.f(NAME + "_%(v)s_linux_amd64.zip")
        with zipfile.ZipFile(zpath) as z:
            infos = z.infolist()
            self.assertEqual([i.filename for i in infos], ["%s_v%s" % (NAME, self.v)])
            self.assertEqual(infos[0].external_attr >> 16, 0o100755)
            self.assertEqual(infos[0].date_time, (2023, 11, 14, 22, 13, 20))
            unpacked = z.extract(infos[0], os.path.join(self.tmp, "unpacked"))
        os.chmod(unpacked, 0o755)
        self.assertNotIn(".debug_info", sections(unpacked))
        self.assertIn(".gnu_debuglink", sections(unpacked))
        link = subprocess.run(["readelf", "--string-dump=.gnu_debuglink", unpacked],
                              capture_output=True).stdout.decode("utf-8", "replace")
        self.assertIn("%s_%s_linux_amd64.debug" % (NAME, self.v), link)
        self.assertIn(".debug_info", sections(self.f(NAME + "_%(v)s_linux_amd64.debug")))
        self.assertLess(os.path.getsize(unpacked), os.path.getsize(binary()) / 2)
        handshake, record = release.start_record(unpacked, [])
        self.assertRegex(handshake, r"^1\|5\|unix\|")
        parsed = release.parse_record(record)
        self.assertEqual(parsed["version"], self.v)
        self.assertRegex(record, r", glibc \d+\.\d+ \(static: no floor on the machine's C library\)$")
        for part in ("libcurl", "OpenSSL", "gRPC", "protobuf"):
            self.assertEqual(parsed[part]["linkage"], "static", record)
            self.assertRegex(parsed[part]["version"], r"^\d+\.\d+\.\d+$", record)

    def test_the_same_binary_gives_the_same_bytes(self):
        self.assertEqual(self.run2.returncode, 0, self.run2.stderr)
        two = os.path.join(self.tmp, "two")
        for name in (NAME + "_%s_linux_amd64.zip", NAME + "_%s_SHA256SUMS", NAME + "_%s_linux_amd64.debug"):
            n = name % self.v
            self.assertEqual(sha256(os.path.join(self.out, n)), sha256(os.path.join(two, n)), n)

    def test_mirror_lists_the_version_with_the_zips_hash(self):
        zh = "zh:" + sha256(self.f(NAME + "_%(v)s_linux_amd64.zip"))
        for reg in ("registry.terraform.io", "registry.opentofu.org"):
            base = os.path.join(self.out, "mirror", reg, "quorvel", "quorvel")
            self.assertEqual(json.load(open(os.path.join(base, "index.json"))), {"versions": {self.v: {}}})
            self.assertEqual(json.load(open(os.path.join(base, self.v + ".json"))),
                             {"archives": {"linux_amd64": {"url": NAME + "_%s_linux_amd64.zip" % self.v,
                                                           "hashes": [zh]}}})

    def test_embedded_openssl_and_libcurl_are_checked_against_debian(self):
        for lib in ("OpenSSL", "libcurl"):
            self.assertRegex(self.run1.stdout, r"release: (warning: )?%s \S+ (is Debian's current|was built from)"
                             % lib)

    def test_refused_inputs(self):
        shared = package(os.path.join(self.tmp, "shared"), binary_path=shutil.which("openssl"))
        self.assertEqual(shared.returncode, 1)
        self.assertIn("libssl.so.3", shared.stderr)
        self.assertIn("as shared libraries; a release links", shared.stderr)
        # Needing only the C library is refused (its version is the machine's), and so is a
        # static-pie binary: no shared library, but a dynamic section all the same.
        for name, flags, want in (("libc-only", [], "links libc.so.6 as shared libraries"),
                                  ("static-pie", ["-static-pie"], "has a dynamic section or a program interpreter")):
            path = os.path.join(self.tmp, name)
            subprocess.run(["cc", "-x", "c", "-o", path] + flags + ["-"], input="int main(void){return 0;}",
                           text=True, check=True)
            r = package(os.path.join(self.tmp, name + "-out"), binary_path=path)
            self.assertEqual(r.returncode, 1, name)
            self.assertIn(want, r.stderr, name)
        conf = subprocess.run(["cmake", "-S", ROOT, "-B", os.path.join(self.tmp, "conf"), "-G", "Ninja",
                               "-DQUORVEL_RELEASE=ON", "-DQUORVEL_CURL_PREFIX=" + os.path.join(self.tmp, "none"),
                               "-DQUORVEL_ROOMS="], capture_output=True, text=True)
        self.assertNotEqual(conf.returncode, 0)
        self.assertIn("QUORVEL_RELEASE: no static libcurl", conf.stdout + conf.stderr)


class Host(unittest.TestCase):
    """Helpers for installing with a real host into a fresh HOME."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="install-test-")
        self.work = os.path.join(self.tmp, "work")
        os.makedirs(self.work)
        with open(os.path.join(self.work, "main.tf"), "w") as f:
            f.write('terraform {\n  required_providers {\n    quorvel = { source = "quorvel/quorvel", '
                    'version = "%s" }\n  }\n}\n\nprovider "quorvel" {\n  access_token = "unused"\n}\n' % ARGS.version)
        home = os.path.join(self.tmp, "home")
        os.makedirs(home)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith(("TF_", "QUORVEL_", "SSL_CERT"))}
        self.env.update({"HOME": home, "TF_IN_AUTOMATION": "1", "CHECKPOINT_DISABLE": "1",
                         "TF_CLI_CONFIG_FILE": os.path.join(self.tmp, "cli.tfrc")})

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def host(self, *args):
        r = subprocess.run([ARGS.host] + list(args), cwd=self.work, env=self.env, capture_output=True, text=True,
                           timeout=300)
        print("$ %s %s\n%s%s" % (os.path.basename(ARGS.host), " ".join(args), r.stdout, r.stderr))
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return r.stdout + r.stderr

    def lock(self):
        return open(os.path.join(self.work, ".terraform.lock.hcl")).read()


class Handler(http.server.SimpleHTTPRequestHandler):
    seen = []

    def log_message(self, fmt, *args):
        Handler.seen.append(self.path)


class NetworkMirror(Host):
    def test_init_installs_from_the_https_mirror_and_a_second_init_reuses_the_lock(self):
        dist = os.path.join(self.tmp, "dist")
        r = package(dist)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        cert, key = os.path.join(self.tmp, "cert.pem"), os.path.join(self.tmp, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=localhost",
                        "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"], check=True, capture_output=True)
        root = os.path.join(dist, "mirror")
        server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), lambda *a, **kw: Handler(*a, directory=root, **kw))
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(cert, key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        self.addCleanup(server.shutdown)
        with open(self.env["TF_CLI_CONFIG_FILE"], "w") as f:
            f.write('provider_installation {\n  network_mirror {\n    url     = "https://localhost:%d/"\n'
                    '    include = %s\n  }\n  direct {\n    exclude = %s\n  }\n}\n'
                    % (server.server_address[1], ADDRESSES, ADDRESSES))
        self.env["SSL_CERT_FILE"] = cert
        zh = "zh:" + sha256(os.path.join(dist, NAME + "_%s_linux_amd64.zip" % ARGS.version))

        out = self.host("init", "-no-color")
        self.assertIn("Installed quorvel/quorvel v%s (verified checksum)" % ARGS.version, out)
        self.assertIn('"%s"' % h1(os.path.join(dist, NAME + "_%s_linux_amd64.zip" % ARGS.version)), self.lock())
        if ARGS.host_kind == "terraform":
            # Terraform records a mirror's hashes only when a registry key signed them; unsigned,
            # it checks the zip against the mirror's zh: hash and records the h1: it computes.
            self.assertIn("Incomplete lock file information for providers", out)
        else:
            self.assertIn('"%s"' % zh, self.lock())
        self.assertTrue(any(p.endswith("/quorvel/quorvel/%s.json" % ARGS.version) for p in Handler.seen), Handler.seen)
        first_lock = self.lock()
        print(".terraform.lock.hcl:\n" + first_lock)

        shutil.rmtree(os.path.join(self.work, ".terraform"))
        out = self.host("init", "-no-color")
        self.assertIn("Reusing previous version of quorvel/quorvel from the dependency lock file", out)
        self.assertIn("Installed quorvel/quorvel v%s (verified checksum)" % ARGS.version, out)
        self.assertEqual(self.lock(), first_lock)
        self.assertIn("Success!", self.host("validate", "-no-color"))
        # README.md's fix for a lock file of one platform: the hashes of every platform, from the mirror.
        url = "https://localhost:%d/" % server.server_address[1]
        readme = open(os.path.join(ROOT, "README.md")).read()
        self.assertIn("%s providers lock -net-mirror=https://mirror.example.com/ -platform=linux_amd64"
                      % ("terraform" if ARGS.host_kind == "terraform" else "tofu"), readme)
        out = self.host("providers", "lock", "-net-mirror=" + url, "-platform=linux_amd64", "quorvel/quorvel")
        self.assertIn("Success!", out)
        self.assertIn("Obtained quorvel/quorvel checksums for linux_amd64", out)
        if ARGS.host_kind == "tofu":  # Terraform computes the h1: hash of each platform's zip instead
            self.assertIn('"%s"' % zh, self.lock())


class ReadmeMirror(Host):
    def test_the_readme_snippet_installs_as_written(self):
        readme = open(os.path.join(ROOT, "README.md")).read()
        blocks = [b for b in re.findall(r"```hcl\n(.*?)```", readme, re.S) if "filesystem_mirror" in b]
        self.assertEqual(len(blocks), 1, "README.md must hold one hcl block with filesystem_mirror")
        self.assertIn('"/some/mirror"', blocks[0])
        mirror = os.path.join(self.tmp, "mirror")
        # What `./run install /some/mirror` does after its build.
        subprocess.run(["cmake", "--install", ARGS.build, "--prefix", mirror], check=True, capture_output=True)
        with open(self.env["TF_CLI_CONFIG_FILE"], "w") as f:
            f.write(blocks[0].replace('"/some/mirror"', json.dumps(mirror)))
        out = self.host("init", "-no-color")
        self.assertIn("Installed quorvel/quorvel v%s" % ARGS.version, out)
        self.assertIn("Success!", self.host("validate", "-no-color"))


class Forwarder(http.server.BaseHTTPRequestHandler):
    """HTTPS in front of the emulator (plain HTTP), so the plug-in's TLS checks the root's CA bundle."""
    upstream = None
    hosts = []

    def forward(self):
        import http.client
        Forwarder.hosts.append(self.headers.get("Host"))
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        conn = http.client.HTTPConnection(*Forwarder.upstream, timeout=60)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ("host", "connection")}
        conn.request(self.command, self.path, body=body or None, headers=headers)
        reply = conn.getresponse()
        data = reply.read()
        self.send_response(reply.status)
        for k, v in reply.getheaders():
            if k.lower() not in ("content-length", "connection", "transfer-encoding"):
                self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        conn.close()

    do_GET = do_POST = do_PATCH = do_PUT = do_DELETE = forward

    def log_message(self, fmt, *args):
        pass


class ConnectProxy(threading.Thread):
    """An HTTPS proxy (CONNECT) that sends every tunnel to one local port and records the targets."""

    def __init__(self, port):
        super().__init__(daemon=True)
        import socket
        self.port, self.targets = port, []
        self.sock = socket.create_server(("127.0.0.1", 0))

    def run(self):
        while True:
            try:
                client, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self.tunnel, args=(client,), daemon=True).start()

    def tunnel(self, client):
        import socket
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = client.recv(4096)
            if not chunk:
                return client.close()
            head += chunk
        self.targets.append(head.split(b"\r\n", 1)[0].decode())
        upstream = socket.create_connection(("127.0.0.1", self.port))
        client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")

        def pipe(a, b):
            try:
                while True:
                    data = a.recv(65536)
                    if not data:
                        break
                    b.sendall(data)
            except OSError:
                pass
            for s in (a, b):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

        threading.Thread(target=pipe, args=(upstream, client), daemon=True).start()
        pipe(client, upstream)


class EmptyRoot(Host):
    NAME_IN_HOSTS = "quorvel-emulator.test"

    def test_the_released_binary_serves_a_lifecycle_from_an_empty_root(self):
        for tool in ("unshare", "chroot", "mount"):
            if not shutil.which(tool) or os.geteuid() != 0:
                self.skipTest("needs root and %s for a chroot in a private mount namespace" % tool)
        dist = os.path.join(self.tmp, "dist")
        r = package(dist)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        root = os.path.join(self.tmp, "root")
        with zipfile.ZipFile(os.path.join(dist, NAME + "_%s_linux_amd64.zip" % ARGS.version)) as z:
            entry = z.infolist()[0]
            z.extract(entry, root)
        plugin = "/" + entry.filename
        os.chmod(root + plugin, 0o755)
        # The files it reads, and nothing else: no C library, no loader, no NSS modules, no /proc.
        cert = os.path.join(self.tmp, "cert.pem")
        key = os.path.join(self.tmp, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=" + self.NAME_IN_HOSTS,
                        "-addext", "subjectAltName=DNS:" + self.NAME_IN_HOSTS], check=True, capture_output=True)
        # Where RHEL and Amazon Linux keep the bundle, not where the libcurl built here looks.
        os.makedirs(os.path.join(root, "etc", "pki", "tls", "certs"))
        shutil.copyfile(cert, os.path.join(root, "etc", "pki", "tls", "certs", "ca-bundle.crt"))
        with open(os.path.join(root, "etc", "hosts"), "w") as f:
            f.write("127.0.0.1 localhost\n127.0.0.1 %s\n127.0.0.1 proxy.test\n" % self.NAME_IN_HOSTS)
        with open(os.path.join(root, "etc", "resolv.conf"), "w") as f:
            f.write("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n")
        # The host dials the socket the plug-in names in its handshake, so the plug-in's socket
        # folder is bind-mounted at the same path inside the root.
        sockets = os.path.join(self.tmp, "sockets")
        os.makedirs(sockets)
        os.makedirs(root + sockets)
        before = sorted(os.path.relpath(os.path.join(d, n), root) for d, _, ns in os.walk(root) for n in ns)
        self.assertEqual(before, sorted([entry.filename, "etc/hosts", "etc/resolv.conf",
                                         "etc/pki/tls/certs/ca-bundle.crt"]))
        overrides = os.path.join(self.tmp, "overrides")
        os.makedirs(overrides)
        launcher = os.path.join(overrides, NAME)
        with open(launcher, "w") as f:
            f.write('#!/bin/sh\n# Replaces itself (same pid, so the host stays the parent) with the plug-in in the root.\n'
                    'export PLUGIN_UNIX_SOCKET_DIR=%s TMPDIR=%s\n'
                    'exec unshare --mount --propagation private sh -c '
                    '\'mount --bind "$1" "$2$1" && exec chroot "$2" "$3"\' sh %s %s %s\n'
                    % ((json.dumps(sockets),) * 3 + (json.dumps(root), json.dumps(plugin))))
        os.chmod(launcher, 0o755)
        with open(self.env["TF_CLI_CONFIG_FILE"], "w") as f:
            f.write('provider_installation {\n  dev_overrides { "quorvel/quorvel" = %s }\n  direct {}\n}\n'
                    % json.dumps(overrides))

        emulator = subprocess.Popen([os.path.join(ARGS.build, "emulator", "quorvel-emulator"), "--listen",
                                     "127.0.0.1:0", "--token", "root-token"], stdout=subprocess.PIPE, text=True)
        self.addCleanup(emulator.wait)
        self.addCleanup(emulator.terminate)
        listening = emulator.stdout.readline()
        m = re.match(r"listening on http://127\.0\.0\.1:(\d+)", listening)
        self.assertTrue(m, listening)
        Forwarder.upstream = ("127.0.0.1", int(m.group(1)))
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Forwarder)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(cert, key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.shutdown)
        api = "https://%s:%d" % (self.NAME_IN_HOSTS, server.server_address[1])
        with open(os.path.join(self.work, "main.tf"), "w") as f:
            f.write('terraform {\n  required_providers {\n    quorvel = { source = "quorvel/quorvel" }\n  }\n}\n\n'
                    'provider "quorvel" {\n  api_host     = "%s"\n  access_token = "root-token"\n}\n\n'
                    'resource "quorvel_project" "p" {\n  key  = "empty-root"\n  name = "From an empty root"\n}\n'
                    % api)

        out = self.host("apply", "-auto-approve", "-no-color")
        self.assertIn("Apply complete! Resources: 1 added", out)
        self.assertIn("%s:%d" % (self.NAME_IN_HOSTS, server.server_address[1]), Forwarder.hosts)
        out = self.host("plan", "-detailed-exitcode", "-no-color")
        self.assertIn("No changes.", out)
        # Through a proxy named by a host name that, too, only the root's /etc/hosts knows.
        proxy = ConnectProxy(server.server_address[1])
        proxy.start()
        self.addCleanup(proxy.sock.close)
        self.env.update({"HTTPS_PROXY": "http://proxy.test:%d" % proxy.sock.getsockname()[1]})
        self.env.pop("NO_PROXY", None)
        self.env.pop("no_proxy", None)
        out = self.host("plan", "-detailed-exitcode", "-no-color")
        self.assertIn("No changes.", out)
        self.assertIn("CONNECT %s:%d HTTP/1.1" % (self.NAME_IN_HOSTS, server.server_address[1]), proxy.targets)
        out = self.host("destroy", "-auto-approve", "-no-color")
        self.assertIn("Destroy complete! Resources: 1 destroyed", out)
        after = sorted(os.path.relpath(os.path.join(d, n), root) for d, _, ns in os.walk(root) for n in ns)
        self.assertEqual(after, before, "the plug-in wrote into its root")


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=("package", "network-mirror", "readme-mirror", "empty-root"))
    ap.add_argument("--build", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--host", default="")
    ap.add_argument("--host-kind", choices=("tofu", "terraform"), default="tofu")
    ARGS, rest = ap.parse_known_args()
    ARGS.build = os.path.abspath(ARGS.build)
    case = {"package": Package, "network-mirror": NetworkMirror, "readme-mirror": ReadmeMirror,
            "empty-root": EmptyRoot}[ARGS.case]
    if case is not Package and (not ARGS.host or not os.access(ARGS.host, os.X_OK)):
        print("SKIPPED: no host at %r" % ARGS.host)
        sys.exit(77)
    if case is not ReadmeMirror:
        skip_unless_static()
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(case)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
