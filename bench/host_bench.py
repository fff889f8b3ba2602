#!/usr/bin/env python3
"""Host benchmark: our provider beside the Go-SDK peer (bench/peer), through the real host.

For each provider in turn: the time from start to the handshake line (with and without a client
certificate); then for each N, apply, plan and destroy of N projects at the given parallelism
against a fresh emulator, with wall time, the plug-in's CPU seconds and peak RSS (through
plugin_meter, over every start of the plug-in the host makes), the connections the emulator
accepted and its CPU. Rounds are interleaved and the table shows medians. A separate, untimed
plan per N counts the threads the plug-in created (strace). Prints one table, which also
carries the micro benchmark results given with --micro.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

COOKIE = "d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2"
TOKEN = "bench-token-0123456789"


class Emulator:
    def __init__(self, binary):
        self.proc = subprocess.Popen([binary, "--listen", "127.0.0.1:0", "--token", TOKEN],
                                     stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        if not line.startswith("listening on "):
            raise SystemExit("host_bench: the emulator did not start: " + line)
        self.url = line[len("listening on "):]

    def get(self, path):
        with urllib.request.urlopen(self.url + path, timeout=30) as r:
            return json.load(r)

    def connections(self):
        return self.get("/__emulator/connections")["accepted"]

    def cpu(self):
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


class Provider:
    """One provider: its binary, its name in configurations and the resource it benchmarks."""

    def __init__(self, label, name, binary, resource, work, meter):
        self.label, self.name, self.binary, self.resource = label, name, binary, resource
        self.dir = os.path.join(work, "providers-" + name)
        os.makedirs(self.dir)
        self.meter_log = os.path.join(work, "meter-" + name + ".log")
        self.strace_dir = os.path.join(work, "strace-" + name)
        os.makedirs(self.strace_dir)
        self.wrapper = os.path.join(self.dir, "terraform-provider-" + name)
        self.meter = meter

    def measure_with(self, mode):
        """Points the host at the plug-in run under plugin_meter ("meter") or strace ("strace")."""
        if mode == "meter":
            body = 'exec "%s" "%s" "%s" "$@"\n' % (self.meter, self.meter_log, self.binary)
        else:
            body = ('exec strace -f -qq --seccomp-bpf -e trace=clone,clone3,fork,vfork '
                    '-o "%s/trace.$$" "%s" "$@"\n' % (self.strace_dir, self.binary))
        with open(self.wrapper, "w") as f:
            f.write("#!/bin/sh\n" + body)
        os.chmod(self.wrapper, 0o755)

    def take_meter(self):
        """(CPU seconds summed, peak RSS KiB, starts) since the last call."""
        if not os.path.exists(self.meter_log):
            return 0.0, 0, 0
        with open(self.meter_log) as f:
            rows = [line.split() for line in f if line.strip()]
        os.remove(self.meter_log)
        return sum(float(r[0]) for r in rows), max((int(r[1]) for r in rows), default=0), len(rows)

    def take_threads(self):
        """Threads created, summed over the plug-in starts traced since the last call."""
        created = 0
        for name in os.listdir(self.strace_dir):
            path = os.path.join(self.strace_dir, name)
            with open(path) as f:
                for line in f:
                    if re.search(r"\b(clone3?|fork|vfork)\(.*\)\s*=\s*[1-9]", line):
                        created += 1
            os.remove(path)
        return created


def handshake_ms(binary, cert):
    """Milliseconds from the start of the plug-in to its handshake line."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("TF_", "PLUGIN_"))}
    env.update({"TF_PLUGIN_MAGIC_COOKIE": COOKIE, "PLUGIN_PROTOCOL_VERSIONS": "5",
                "PLUGIN_MIN_PORT": "10000", "PLUGIN_MAX_PORT": "25000"})
    if cert:
        env["PLUGIN_CLIENT_CERT"] = cert
    start = time.perf_counter()
    p = subprocess.Popen([binary], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
    line = p.stdout.readline()
    elapsed = (time.perf_counter() - start) * 1000
    p.kill()
    p.wait()
    if not re.match(r"^\d+\|\d+\|", line):
        raise SystemExit("host_bench: %s printed no handshake line: %r" % (binary, line))
    return elapsed


def config(provider, n, url):
    source = "quorvel/" + provider.name
    return """terraform {
  required_providers {
    %(name)s = { source = "%(source)s" }
  }
}
provider "%(name)s" {
  access_token = "%(token)s"
  api_host     = "%(url)s"
}
resource "%(resource)s" "p" {
  count = %(n)d
  key   = "bench-${count.index}"
  name  = "Bench ${count.index}"
  tags  = ["bench"]
}
""" % {"name": provider.name, "source": source, "token": TOKEN, "url": url,
       "resource": provider.resource, "n": n}


def flag_config(provider, n, url):
    """One project and environment, n boolean flags and the targeting of each in that environment
    (ours only: the peer has no flag resource). Returns the root module and the files of a module
    that holds one flag and its targeting: with both at the root, each of the n targetings would
    name quorvel_feature_flag.f[count.index], and the host evaluates the whole n-element tuple for
    every reference (500 flags: 127 s of host CPU beside 3.7 s in the plug-in)."""
    root = """terraform {
  required_providers {
    quorvel = { source = "quorvel/quorvel" }
  }
}
provider "quorvel" {
  access_token = "%(token)s"
  api_host     = "%(url)s"
}
resource "quorvel_project" "p" {
  key  = "bench-flags"
  name = "Bench flags"
}
resource "quorvel_environment" "e" {
  project_key = quorvel_project.p.key
  key         = "staging"
  name        = "Staging"
  color       = "ff00ff"
}
module "flag" {
  source      = "./flag"
  count       = %(n)d
  index       = count.index
  project_key = quorvel_project.p.key
  env_key     = quorvel_environment.e.key
}
""" % {"token": TOKEN, "url": url, "n": n}
    module = """terraform {
  required_providers {
    quorvel = { source = "quorvel/quorvel" }
  }
}
variable "index" { type = number }
variable "project_key" { type = string }
variable "env_key" { type = string }
resource "quorvel_feature_flag" "f" {
  project_key    = var.project_key
  key            = "flag-${var.index}"
  name           = "Flag ${var.index}"
  variation_type = "boolean"
  tags           = ["bench"]
  variations {
    name  = "On"
    value = "true"
  }
  variations {
    name  = "Off"
    value = "false"
  }
}
resource "quorvel_feature_flag_environment" "t" {
  flag_id           = quorvel_feature_flag.f.id
  env_key           = var.env_key
  targeting_enabled = true
  off_variation     = 1
  user_targets {
    values = ["user-${var.index}"]
  }
  user_targets {}
  rules {
    clauses {
      attribute = "country"
      op        = "in"
      values    = ["de", "fr"]
      negate    = false
    }
    variation = 0
  }
  flag_fallthrough {
    variation = 1
  }
}
"""
    return root, {"flag/main.tf": module}


def flag_lifecycle(args, provider, n, results):
    """apply, plan and destroy of n flags against a fresh emulator, as "flags <step>" rows."""
    emu = Emulator(args.emulator)
    try:
        body, files = flag_config(provider, n, emu.url)
        work, env = workspace(args.work, provider, body, files)
        subprocess.run([args.tofu, "get", "-no-color"], cwd=work, env=env, check=True,
                       stdout=subprocess.DEVNULL)  # the local module; providers come from the overrides
        par = "-parallelism=%d" % args.parallelism
        provider.measure_with("meter")
        provider.take_meter()
        for step, cmd in (("apply", ["apply", "-auto-approve", par]), ("plan", ["plan", "-detailed-exitcode", par]),
                          ("destroy", ["destroy", "-auto-approve", par])):
            wall = host(args.tofu, cmd, work, env)
            cpu, rss, _ = provider.take_meter()
            results.setdefault((provider.label, "flags " + step, n), []).append({"wall": wall, "cpu": cpu, "rss": rss})
        shutil.rmtree(work, ignore_errors=True)
    finally:
        emu.stop()


def null_config(provider, n):
    return """terraform {
  required_providers {
    %(name)s = { source = "quorvel/%(name)s" }
  }
}
resource "peer_null" "n" {
  count = %(n)d
  value = "v${count.index}"
}
""" % {"name": provider.name, "n": n}


def host(tofu, args, workdir, env, expect=(0,)):
    start = time.perf_counter()
    r = subprocess.run([tofu] + args + ["-no-color", "-input=false"], cwd=workdir, env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    elapsed = time.perf_counter() - start
    if r.returncode not in expect:
        sys.stderr.write(r.stdout[-4000:])
        raise SystemExit("host_bench: %s %s exited %d" % (tofu, " ".join(args), r.returncode))
    return elapsed


def workspace(root, provider, body, files=None):
    work = tempfile.mkdtemp(prefix="run-", dir=root)
    for name, text in dict(files or {}, **{"main.tf": body}).items():
        path = os.path.join(work, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    rc = os.path.join(work, "dev.tfrc")
    with open(rc, "w") as f:
        f.write('provider_installation {\n  dev_overrides { "quorvel/%s" = "%s" }\n  direct {}\n}\n'
                % (provider.name, provider.dir))
    env = {k: v for k, v in os.environ.items() if not k.startswith(("TF_", "QUORVEL_"))}
    env.update({"TF_CLI_CONFIG_FILE": rc, "TF_IN_AUTOMATION": "1"})
    return work, env


def lifecycle(args, provider, n, results, count_threads):
    """apply, plan and destroy of n projects against a fresh emulator; results[key] gets one more
    sample per measure."""
    emu = Emulator(args.emulator)
    try:
        work, env = workspace(args.work, provider, config(provider, n, emu.url))
        par = "-parallelism=%d" % args.parallelism
        provider.measure_with("meter")
        provider.take_meter()
        steps = [("apply", ["apply", "-auto-approve", par], (0,)),
                 ("plan", ["plan", "-detailed-exitcode", par], (0,)),
                 ("destroy", ["destroy", "-auto-approve", par], (0,))]
        for step, cmd, expect in steps:
            before_conn, before_cpu = emu.connections(), emu.cpu()
            wall = host(args.tofu, cmd, work, env, expect)
            cpu, rss, starts = provider.take_meter()
            sample = {"wall": wall, "cpu": cpu, "rss": rss, "starts": starts,
                      "conn": emu.connections() - before_conn, "emu_cpu": emu.cpu() - before_cpu}
            results.setdefault((provider.label, step, n), []).append(sample)
            if step == "apply":
                stored = len(emu.get("/__emulator/state")["projects"])
                if stored != n:
                    raise SystemExit("host_bench: %s stored %d projects, not %d" % (provider.label, stored, n))
        if count_threads and shutil.which("strace"):
            # Untimed: strace slows the plug-in down.
            host(args.tofu, ["apply", "-auto-approve", par], work, env)
            provider.measure_with("strace")
            provider.take_threads()
            host(args.tofu, ["plan", "-detailed-exitcode", par], work, env)
            results[(provider.label, "threads", n)] = provider.take_threads()
            provider.measure_with("meter")
            host(args.tofu, ["destroy", "-auto-approve", par], work, env)
            provider.take_meter()
        shutil.rmtree(work, ignore_errors=True)
    finally:
        emu.stop()


def null_lifecycle(args, provider, n, results):
    work, env = workspace(args.work, provider, null_config(provider, n))
    provider.measure_with("meter")
    provider.take_meter()
    par = "-parallelism=%d" % args.parallelism
    for step, cmd in (("apply", ["apply", "-auto-approve", par]), ("plan", ["plan", "-detailed-exitcode", par])):
        wall = host(args.tofu, cmd, work, env)
        cpu, rss, _ = provider.take_meter()
        results.setdefault((provider.label, "null " + step, n), []).append({"wall": wall, "cpu": cpu, "rss": rss})
    shutil.rmtree(work, ignore_errors=True)


def table(rows):
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    out = []
    for k, r in enumerate(rows):
        out.append("  ".join(c.ljust(widths[0]) if i == 0 else c.rjust(widths[i]) for i, c in enumerate(r)))
        if k == 0:
            out.append("  ".join("-" * w for w in widths))
    return "\n".join(out)


def micro_rows(paths, peer):
    """Table rows of Google Benchmark JSON outputs: one per benchmark, ours only."""
    rows = []
    for path in paths:
        with open(path) as f:
            for b in json.load(f).get("benchmarks", []):
                if b.get("run_type", "iteration") != "iteration":
                    continue
                cells = ["%s: real time (%s)" % (b["name"], b.get("time_unit", "ns")), "%.1f" % b["real_time"]]
                if peer:
                    cells += ["-", "-"]
                rows.append(cells)
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tofu", required=True)
    ap.add_argument("--ours", required=True, help="terraform-provider-quorvel")
    ap.add_argument("--peer", help="terraform-provider-peer (left out: ours only)")
    ap.add_argument("--emulator", required=True)
    ap.add_argument("--meter", required=True)
    ap.add_argument("--sizes", default="100,500")
    ap.add_argument("--parallelism", type=int, default=10)
    ap.add_argument("--handshakes", type=int, default=15)
    ap.add_argument("--no-threads", action="store_true", help="skip the traced plans that count threads")
    ap.add_argument("--no-flags", dest="flags", action="store_false",
                    help="skip the flag rows (ours only; the peer has no flag resource)")
    ap.add_argument("--repeat", type=int, default=3,
                    help="interleaved rounds; the table shows medians")
    ap.add_argument("--micro", nargs="*", default=[],
                    help="Google Benchmark JSON outputs to show as rows of the same table")
    args = ap.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    args.meter, args.emulator = os.path.abspath(args.meter), os.path.abspath(args.emulator)
    root = tempfile.mkdtemp(prefix="quorvel-bench-")
    args.work = root
    try:
        cert_dir = os.path.join(root, "cert")
        os.makedirs(cert_dir)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                        "-nodes", "-subj", "/CN=localhost", "-days", "1", "-keyout",
                        os.path.join(cert_dir, "key.pem"), "-out", os.path.join(cert_dir, "cert.pem")],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(cert_dir, "cert.pem")) as f:
            cert = f.read()

        providers = [Provider("ours", "quorvel", os.path.abspath(args.ours), "quorvel_project", root, args.meter)]
        if args.peer:
            providers.append(Provider("peer", "peer", os.path.abspath(args.peer), "peer_project", root, args.meter))
        results = {}
        for _ in range(args.handshakes):
            for p in providers:
                for key, pem in (("hs cert", cert), ("hs plain", "")):
                    results.setdefault((p.label, key), []).append(handshake_ms(p.binary, pem))
        for r in range(args.repeat):
            for n in sizes:
                # Interleaved, and each round in the other order, so drift on a shared machine
                # weighs on both alike.
                for p in providers if r % 2 == 0 else providers[::-1]:
                    print("host_bench: round %d/%d, %s, %d projects" % (r + 1, args.repeat, p.label, n),
                          file=sys.stderr, flush=True)
                    lifecycle(args, p, n, results, count_threads=r == 0 and not args.no_threads)
            if args.flags:
                flag_lifecycle(args, providers[0], sizes[-1], results)
            if args.peer:
                null_lifecycle(args, providers[1], sizes[-1], results)
    finally:
        shutil.rmtree(root, ignore_errors=True)

    labels = [p.label for p in providers]
    head = ["measure"] + labels + (["ours/peer"] if args.peer else [])
    rows = [head]

    def row(name, values, fmt):
        cells = [name] + [("-" if v is None else fmt % v) for v in values]
        if args.peer:
            a, b = values[0], values[1]
            cells.append("%.2fx" % (a / b) if a is not None and b else "-")
        rows.append(cells)

    rows += micro_rows(args.micro, bool(args.peer))
    def median(samples, measure=None):
        return statistics.median(x[measure] if measure else x for x in samples)

    def medians(samples):
        return {m: median(samples, m) for m in samples[0]}

    row("start to handshake, client cert (ms)", [median(results[(l, "hs cert")]) for l in labels], "%.1f")
    row("start to handshake, no client cert (ms)", [median(results[(l, "hs plain")]) for l in labels], "%.1f")
    for n in sizes:
        for step in ("apply", "plan", "destroy"):
            r = [medians(results[(l, step, n)]) for l in labels]
            row("%s %d: wall (s)" % (step, n), [x["wall"] for x in r], "%.2f")
            row("%s %d: plug-in CPU (s)" % (step, n), [x["cpu"] for x in r], "%.2f")
            row("%s %d: plug-in peak RSS (MiB)" % (step, n), [x["rss"] / 1024 for x in r], "%.1f")
            row("%s %d: plug-in starts" % (step, n), [x["starts"] for x in r], "%d")
            row("%s %d: connections accepted (parallelism %d)" % (step, n, args.parallelism),
                [x["conn"] for x in r], "%d")
            row("%s %d: emulator CPU (s)" % (step, n), [x["emu_cpu"] for x in r], "%.2f")
        a = [medians(results[(l, "apply", n)]) for l in labels]
        row("apply %d: plug-in CPU per resource (ms)" % n, [x["cpu"] * 1000 / n for x in a], "%.2f")
        row("plan %d: threads the plug-in created" % n, [results.get((l, "threads", n)) for l in labels], "%d")
    if args.flags:
        n = sizes[-1]
        for step in ("apply", "plan", "destroy"):
            x = medians(results[("ours", "flags " + step, n)])
            rows.append(["%d flags with targeting, %s: wall s / CPU s / RSS MiB" % (n, step),
                         "%.2f / %.2f / %.1f" % (x["wall"], x["cpu"], x["rss"] / 1024)]
                        + (["-", "-"] if args.peer else []))
    if args.peer:
        n = sizes[-1]
        for step in ("apply", "plan"):
            x = medians(results[("peer", "null " + step, n)])
            rows.append(["peer_null %s %d (no I/O): wall s / CPU s / RSS MiB" % (step, n), "-",
                         "%.2f / %.2f / %.1f" % (x["wall"], x["cpu"], x["rss"] / 1024), "-"])
    print("medians of %d interleaved rounds (handshakes: of %d starts); threads: one traced plan"
          % (args.repeat, args.handshakes))
    print(table(rows))


if __name__ == "__main__":
    main()
