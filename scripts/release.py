#!/usr/bin/env python3
"""Packages built plug-in binaries as a release, the way a registry and a network mirror serve it.

  scripts/release.py --out DIR --version V --binary linux_amd64=PATH [--binary linux_arm64=PATH]
                     [--qemu linux_arm64=qemu-aarch64-static] [--debian-check fail|warn]

For each binary: it must be fully static, with no dynamic section at all (a release links libcurl,
gRPC, OpenSSL, the C++ runtime and the C library in, so it starts whatever the C library of the
machine: an older glibc or musl); it must answer the host's handshake and log its build
record (run under qemu-user for a foreign platform, skipped with a message without one), and
the stripped binary must answer it again in an empty root (chroot, when run as root); the
OpenSSL and libcurl it embeds must be the versions Debian currently ships. Then it writes into DIR:
  terraform-provider-quorvel_V_<os>_<arch>.zip     the stripped binary terraform-provider-quorvel_vV
  terraform-provider-quorvel_V_<os>_<arch>.debug   its debug information (the binary's debuglink)
  terraform-provider-quorvel_V_manifest.json
  terraform-provider-quorvel_V_SHA256SUMS          over the zips and the manifest
  terraform-provider-quorvel_V_SHA256SUMS.sig      when QUORVEL_RELEASE_GPG_KEY names a GPG key
  mirror/<registry>/quorvel/quorvel/{index.json,V.json,*.zip}   for registry.terraform.io and
                                                   registry.opentofu.org (versions already there stay)
Zips are reproducible: fixed entry times (SOURCE_DATE_EPOCH, else the commit's time) and modes.
"""
import argparse
import datetime
import hashlib
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

NAME = "terraform-provider-quorvel"
REGISTRIES = ("registry.terraform.io", "registry.opentofu.org")
MANIFEST = '{"version": 1, "metadata": {"protocol_versions": ["5.0"]}}\n'
# What a dev build may still load: the C library, libm and the dynamic loader (tests skip on more).
ALLOWED_NEEDED = re.compile(r"^(libc\.so\.6|libm\.so\.6|ld-linux-[a-z0-9_-]+\.so\.[0-9]+|libpthread\.so\.0|"
                            r"libdl\.so\.2|librt\.so\.1)$")
COOKIE = ("TF_PLUGIN_MAGIC_COOKIE", "d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2")
HANDSHAKE = re.compile(r"^1\|5\|unix\|[^|]+\|grpc\|")
RECORD = re.compile(r"\[DEBUG\] terraform-provider-quorvel (\S+) built with libcurl (\S+) \(([^)]*)\), "
                    r"OpenSSL (\S+) \(([^)]*)\), gRPC (\S+) \(([^)]*)\), protobuf (\S+) \(([^)]*)\)")
GNU_TOOL_PREFIX = {"linux_amd64": "", "linux_arm64": "aarch64-linux-gnu-"}


class ReleaseError(Exception):
    pass


def log(msg):
    print("release: " + msg, flush=True)


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


def source_date_epoch(root):
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    try:
        out = subprocess.run(["git", "-C", root, "log", "-1", "--format=%ct"], capture_output=True, text=True,
                             check=True).stdout.strip()
        return int(out)
    except (OSError, subprocess.CalledProcessError, ValueError):
        raise ReleaseError("no SOURCE_DATE_EPOCH and no git commit to take the zip entries' time from")


def needed_libraries(binary, tools):
    out = subprocess.run([tools + "readelf", "-d", binary], capture_output=True, text=True)
    if out.returncode != 0:
        raise ReleaseError("%s is no ELF binary: %s" % (binary, out.stderr.strip()))
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out.stdout)


def check_static(binary, tools):
    """A release binary has no dynamic section: no shared library, no loader, no symbol versions,
    so no floor on the C library it runs with."""
    out = subprocess.run([tools + "readelf", "-d", "-l", "-W", binary], capture_output=True, text=True)
    if out.returncode != 0:
        raise ReleaseError("%s is no ELF binary: %s" % (binary, out.stderr.strip()))
    shared = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out.stdout)
    if shared:
        raise ReleaseError("%s links %s as shared libraries; a release links libcurl, gRPC, OpenSSL, the "
                           "C++ runtime and the C library in (configure with -DQUORVEL_RELEASE=ON)"
                           % (binary, ", ".join(shared)))
    if "There is no dynamic section in this file." not in out.stdout or re.search(r"^\s*(INTERP|DYNAMIC)\s",
                                                                                   out.stdout, re.M):
        raise ReleaseError("%s has a dynamic section or a program interpreter; a release binary is fully static "
                           "(configure with -DQUORVEL_RELEASE=ON)" % binary)


def start_record(binary, launcher, timeout=20, root=None):
    """Starts the binary as the host does; returns (handshake line, build record line). With
    `root`, inside that folder as its root (chroot; binary and launcher are paths in it)."""
    sockets = tempfile.mkdtemp(prefix="release-handshake-", dir=os.path.join(root, "tmp") if root else None)
    inside = "/tmp/" + os.path.basename(sockets) if root else sockets
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), COOKIE[0]: COOKIE[1],
           "PLUGIN_PROTOCOL_VERSIONS": "5", "PLUGIN_UNIX_SOCKET_DIR": inside, "TMPDIR": inside}
    errf = tempfile.TemporaryFile(mode="w+")
    proc = subprocess.Popen((["chroot", root] if root else []) + launcher + [binary], stdout=subprocess.PIPE,
                            stderr=errf, env=env, text=True)
    try:
        ready, _, _ = select.select([proc.stdout], [], [], timeout)
        line = proc.stdout.readline() if ready else ""
        if not line:
            errf.seek(0)
            raise ReleaseError("%s gave no handshake line; its stderr:\n%s" % (binary, errf.read()))
        # The record is logged before serving starts, so it is on stderr once the handshake is out.
        errf.seek(0)
        err = errf.read()
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        shutil.rmtree(sockets, ignore_errors=True)
    if not HANDSHAKE.match(line):
        raise ReleaseError("%s: unexpected handshake line %r" % (binary, line))
    records = [l for l in err.splitlines() if "built with libcurl" in l]
    if len(records) != 1:
        raise ReleaseError("%s logged %d build record lines, not one:\n%s" % (binary, len(records), err))
    return line.strip(), records[0]


def check_empty_root(platform, binary, launcher):
    """The stripped binary answers the handshake in a root that holds nothing but it (and a static
    qemu-user for a foreign platform): no loader, no C library, no /etc, no /proc. Needs root."""
    if os.geteuid() != 0 or not shutil.which("chroot"):
        log("not root: the empty-root start is left to tests/release (install_empty_root)")
        return
    root = tempfile.mkdtemp(prefix="release-root-")
    try:
        os.mkdir(os.path.join(root, "tmp"))
        shutil.copy(binary, os.path.join(root, "plugin"))
        inner = []
        if launcher:
            shutil.copy(shutil.which(launcher[0]), os.path.join(root, "launcher"))
            inner = ["/launcher"]
        handshake, _ = start_record("/plugin", inner, root=root)
        log("%s: started in an empty root: handshake %s" % (platform, handshake.rsplit("|", 1)[0] + "|..."))
    finally:
        shutil.rmtree(root, ignore_errors=True)


def parse_record(line):
    m = RECORD.search(line)
    if not m:
        raise ReleaseError("unreadable build record: %r" % line)
    g = m.groups()
    parts = {"version": g[0]}
    for i, name in enumerate(("libcurl", "OpenSSL", "gRPC", "protobuf")):
        how = g[2 + 2 * i]
        linkage, _, debian = how.partition(", Debian ")
        parts[name] = {"version": g[1 + 2 * i], "linkage": linkage, "debian": debian}
    return parts


def upstream(debian_version):
    v = debian_version.split(":", 1)[-1]
    return v.rsplit("-", 1)[0] if "-" in v else v


def candidate(package):
    """The version apt would install now (Debian's current one, security updates included)."""
    out = subprocess.run(["apt-cache", "policy", package], capture_output=True, text=True,
                         env=dict(os.environ, LC_ALL="C"))
    m = re.search(r"Candidate:\s*(\S+)", out.stdout)
    return m.group(1) if m and m.group(1) != "(none)" else None


def lists_date():
    lists = "/var/lib/apt/lists"
    try:
        newest = max(os.path.getmtime(os.path.join(lists, n)) for n in os.listdir(lists) if "_Packages" in n)
    except (OSError, ValueError):
        return "unknown"
    return datetime.datetime.utcfromtimestamp(newest).strftime("%Y-%m-%d")


def check_debian(record, mode):
    """The embedded OpenSSL and libcurl are Debian's current ones: same package version as apt's
    candidate, and the upstream version the library reports matches it."""
    problems = []
    for name, package in (("OpenSSL", "libssl-dev"), ("libcurl", "libcurl4-openssl-dev")):
        part = record[name]
        current = candidate(package)
        if current is None:
            problems.append("%s: apt knows no %s (run apt-get update)" % (name, package))
            continue
        if part["debian"] != current:
            problems.append("%s %s was built from Debian %s %s, but Debian ships %s now (apt lists of %s): "
                            "apt-get install --only-upgrade %s, then build the release again"
                            % (name, part["version"], package, part["debian"], current, lists_date(), package))
        elif upstream(current) != part["version"]:
            problems.append("%s reports version %s, not %s's upstream %s" % (name, part["version"], package,
                                                                              upstream(current)))
        else:
            log("%s %s is Debian's current %s %s, with its security fixes (apt lists of %s)"
                % (name, part["version"], package, current, lists_date()))
    for p in problems:
        log(("warning: " if mode == "warn" else "") + p)
    if problems and mode == "fail":
        raise ReleaseError("the embedded OpenSSL or libcurl is not what Debian currently ships")


def write_zip(path, entry, source, epoch):
    stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip times start in 1980
    info = zipfile.ZipInfo(entry, date_time=stamp)
    info.create_system = 3
    info.external_attr = (0o100755 & 0xFFFF) << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    tmp = path + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z, open(source, "rb") as f:
        z.writestr(info, f.read(), compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    os.replace(tmp, path)


def strip(binary, platform, version, out, tools):
    """Writes the debug file into `out` and returns the stripped binary (in a temporary folder)."""
    debug = os.path.join(out, "%s_%s_%s.debug" % (NAME, version, platform))
    stripped_dir = tempfile.mkdtemp(prefix="release-strip-")
    stripped = os.path.join(stripped_dir, "%s_v%s" % (NAME, version))
    subprocess.run([tools + "objcopy", "--only-keep-debug", binary, debug], check=True)
    os.chmod(debug, 0o644)
    subprocess.run([tools + "objcopy", "--strip-all", "--add-gnu-debuglink=" + debug, binary, stripped], check=True)
    os.chmod(stripped, 0o755)
    return stripped, debug


def write_mirror(out, version, zips):
    for registry in REGISTRIES:
        base = os.path.join(out, "mirror", registry, "quorvel", "quorvel")
        os.makedirs(base, exist_ok=True)
        index_path = os.path.join(base, "index.json")
        versions = {}
        if os.path.exists(index_path):
            versions = json.load(open(index_path)).get("versions", {})
        versions[version] = {}
        archives = {}
        for platform, path in sorted(zips.items()):
            shutil.copyfile(path, os.path.join(base, os.path.basename(path)))
            archives[platform] = {"url": os.path.basename(path), "hashes": ["zh:" + sha256(path)]}
        with open(os.path.join(base, version + ".json"), "w") as f:
            json.dump({"archives": archives}, f, indent=2, sort_keys=True)
            f.write("\n")
        with open(index_path, "w") as f:
            json.dump({"versions": dict(sorted(versions.items()))}, f, indent=2)
            f.write("\n")


def sign(sums):
    key = os.environ.get("QUORVEL_RELEASE_GPG_KEY")
    sig = sums + ".sig"
    if not key:
        if os.path.exists(sig):
            os.remove(sig)
        log("no QUORVEL_RELEASE_GPG_KEY: SHA256SUMS left unsigned")
        return
    subprocess.run(["gpg", "--batch", "--yes", "--local-user", key, "--output", sig, "--detach-sign", sums],
                   check=True)
    log("signed %s with the GPG key %s" % (os.path.basename(sums), key))


def main(argv=None):
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--binary", action="append", required=True, help="PLATFORM=PATH")
    ap.add_argument("--qemu", action="append", default=[], help="PLATFORM=LAUNCHER")
    ap.add_argument("--debian-check", choices=("fail", "warn"), default="fail")
    args = ap.parse_args(argv)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    qemu = dict(q.split("=", 1) for q in args.qemu)
    native = "linux_" + {"x86_64": "amd64", "aarch64": "arm64"}.get(os.uname().machine, os.uname().machine)
    try:
        epoch = source_date_epoch(root)
        os.makedirs(args.out, exist_ok=True)
        zips = {}
        for spec in args.binary:
            platform, _, binary = spec.partition("=")
            tools = GNU_TOOL_PREFIX.get(platform, "") if platform != native else ""
            check_static(binary, tools)
            launcher = [] if platform == native else ([qemu[platform]] if platform in qemu else None)
            if launcher is None:
                log("%s: no qemu-user here, so its handshake is not checked" % platform)
            else:
                handshake, record_line = start_record(binary, launcher)
                record = parse_record(record_line)
                if record["version"] != args.version:
                    raise ReleaseError("%s says version %s, not %s" % (binary, record["version"], args.version))
                dynamic = [n for n in ("libcurl", "OpenSSL", "gRPC", "protobuf") if record[n]["linkage"] != "static"]
                if dynamic:
                    raise ReleaseError("%s records %s as not linked in" % (binary, ", ".join(dynamic)))
                if "(static: no floor on the machine's C library)" not in record_line:
                    raise ReleaseError("%s records its C library as not linked in" % binary)
                log("%s: handshake %s" % (platform, handshake.rsplit("|", 1)[0] + "|..."))
                log("%s: %s" % (platform, record_line[record_line.index("[DEBUG]"):]))
                check_debian(record, args.debian_check)
            stripped, debug = strip(binary, platform, args.version, args.out, tools)
            if launcher is not None:
                check_empty_root(platform, stripped, launcher)
            zpath = os.path.join(args.out, "%s_%s_%s.zip" % (NAME, args.version, platform))
            write_zip(zpath, os.path.basename(stripped), stripped, epoch)
            shutil.rmtree(os.path.dirname(stripped))
            zips[platform] = zpath
        manifest = os.path.join(args.out, "%s_%s_manifest.json" % (NAME, args.version))
        with open(manifest, "w") as f:
            f.write(MANIFEST)
        sums = os.path.join(args.out, "%s_%s_SHA256SUMS" % (NAME, args.version))
        with open(sums, "w") as f:
            for path in sorted(list(zips.values()) + [manifest]):
                f.write("%s  %s\n" % (sha256(path), os.path.basename(path)))
        sign(sums)
        write_mirror(args.out, args.version, zips)
    except (ReleaseError, subprocess.CalledProcessError) as e:
        print("release: error: %s" % e, file=sys.stderr)
        return 1
    log("wrote %s:" % args.out)
    for dirpath, _, files in sorted(os.walk(args.out)):
        for name in sorted(files):
            path = os.path.join(dirpath, name)
            print("  %10d  %s" % (os.path.getsize(path), os.path.relpath(path, args.out)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
