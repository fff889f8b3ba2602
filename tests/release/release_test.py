#!/usr/bin/env python3
"""Release and install tests, on the binary the build already made (no release build of its own).

  release_test.py package        --build BUILD --version V
  release_test.py network-mirror --build BUILD --version V --host HOST
  release_test.py readme-mirror  --build BUILD --version V --host HOST

package: scripts/release.py's files, their sums, a signature by a throwaway GPG key, the stripped
binary and its debug file, reproducible zips, and refusals (a shared-linked binary, a release
configuration without the static libcurl). network-mirror: the mirror tree served over HTTPS on
loopback (a certificate made here, trusted through SSL_CERT_FILE), `init` twice with the host
(OpenTofu records the mirror's zh: hash in the lock file; Terraform, for an unsigned mirror, the
h1: hash it computes, with a warning).
readme-mirror: README.md's filesystem-mirror snippet as written, with only its folder replaced.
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
    shared = [l for l in release.needed_libraries(binary(), "") if not release.ALLOWED_NEEDED.match(l)]
    if shared:
        print("SKIPPED: %s links %s shared (a dev build without the static libcurl or archives); "
              "`./run release` refuses such a build" % (binary(), ", ".join(shared)))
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


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=("package", "network-mirror", "readme-mirror"))
    ap.add_argument("--build", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--host", default="")
    ap.add_argument("--host-kind", choices=("tofu", "terraform"), default="tofu")
    ARGS, rest = ap.parse_known_args()
    ARGS.build = os.path.abspath(ARGS.build)
    case = {"package": Package, "network-mirror": NetworkMirror, "readme-mirror": ReadmeMirror}[ARGS.case]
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
