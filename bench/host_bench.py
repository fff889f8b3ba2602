#!/usr/bin/env python3
"""Host benchmark: our provider beside two Go peers (bench/peer: one on the Go plug-in SDK, one on
the Go plug-in framework, making the same requests), through the real hosts.

For each provider: the time from start to the handshake line (with and without a client
certificate). Then for each host (OpenTofu, and Terraform where given) and each N, apply, plan
and destroy of N projects at the given parallelism against a fresh emulator, with wall time, the
plug-in's CPU seconds (also per resource) and peak RSS (through plugin_meter, over every start of
the plug-in the host makes), the host's own CPU (its process tree less the plug-in), the
connections the emulator accepted and its CPU; and the same for a set of flags, each with its
targeting in one environment. Rounds are interleaved and the table shows medians. A separate,
untimed plan per host and N counts the threads the plug-in created (strace). Prints one table,
which also carries the micro benchmark results given with --micro.
"""
import argparse
import json
import os
import re
import resource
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
    def __init__(self, binary, extra=()):
        self.proc = subprocess.Popen([binary, "--listen", "127.0.0.1:0", "--token", TOKEN] + list(extra),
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
    """One provider: its binary, its name in configurations and the resource types it benchmarks."""

    def __init__(self, label, name, binary, types, work, meter, env=None, tag=None):
        """types maps "project", "environment", "flag" and "targeting" to resource type names; env
        is added to the host's environment (and so the plug-in's); tag names its folders when one
        binary is measured twice."""
        self.label, self.name, self.binary, self.types = label, name, binary, types
        self.env = env or {}
        tag = tag or name
        self.dir = os.path.join(work, "providers-" + tag)
        os.makedirs(self.dir)
        self.meter_log = os.path.join(work, "meter-" + tag + ".log")
        self.strace_dir = os.path.join(work, "strace-" + tag)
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
        """(CPU seconds summed, peak RSS KiB, starts, voluntary context switches summed) since the
        last call."""
        if not os.path.exists(self.meter_log):
            return 0.0, 0, 0, 0
        with open(self.meter_log) as f:
            rows = [line.split() for line in f if line.strip()]
        os.remove(self.meter_log)
        return (sum(float(r[0]) for r in rows), max((int(r[1]) for r in rows), default=0), len(rows),
                sum(int(r[2]) for r in rows))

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
    # Both versions, as the hosts offer them: ours speaks 5, the framework peer 6.
    env.update({"TF_PLUGIN_MAGIC_COOKIE": COOKIE, "PLUGIN_PROTOCOL_VERSIONS": "5,6",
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


def preamble(provider, url=None, settings=""):
    text = """terraform {
  required_providers {
    %(name)s = { source = "quorvel/%(name)s" }
  }
}
""" % {"name": provider.name}
    if url:
        text += """provider "%s" {
  access_token = "%s"
  api_host     = "%s"
%s}
""" % (provider.name, TOKEN, url, settings)
    return text


def config(provider, n, url, settings=""):
    return preamble(provider, url, settings) + """resource "%(project)s" "p" {
  count = %(n)d
  key   = "bench-${count.index}"
  name  = "Bench ${count.index}"
  tags  = ["bench"]
}
""" % {"project": provider.types["project"], "n": n}


def flag_config(provider, n, url):
    """One project and environment, n boolean flags and the targeting of each in that environment.
    Returns the root module and the files of a module that holds one flag and its targeting: with
    both at the root, each of the n targetings would name the flag resource's [count.index], and
    the host evaluates the whole n-element tuple for every reference (500 flags: 127 s of host CPU
    beside 3.7 s in the plug-in)."""
    t = dict(provider.types, n=n)
    root = preamble(provider, url) + """resource "%(project)s" "p" {
  key  = "bench-flags"
  name = "Bench flags"
}
resource "%(environment)s" "e" {
  project_key = %(project)s.p.key
  key         = "staging"
  name        = "Staging"
  color       = "ff00ff"
}
module "flag" {
  source      = "./flag"
  count       = %(n)d
  index       = count.index
  project_key = %(project)s.p.key
  env_key     = %(environment)s.e.key
}
""" % t
    module = preamble(provider) + """variable "index" { type = number }
variable "project_key" { type = string }
variable "env_key" { type = string }
resource "%(flag)s" "f" {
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
resource "%(targeting)s" "t" {
  flag_id           = %(flag)s.f.id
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
""" % t
    return root, {"flag/main.tf": module}


def null_config(provider, n):
    return preamble(provider) + """resource "peer_null" "n" {
  count = %d
  value = "v${count.index}"
}
""" % n


def children_cpu():
    u = resource.getrusage(resource.RUSAGE_CHILDREN)
    return u.ru_utime + u.ru_stime


def host(binary, args, workdir, env, expect=(0,)):
    """Runs the host; returns (wall seconds, CPU seconds of its whole process tree). Nothing else
    is reaped meanwhile, so the change in the children's usage is the host's tree: the host waits
    for the plug-ins it starts (and plugin_meter for the plug-in)."""
    before = children_cpu()
    start = time.perf_counter()
    r = subprocess.run([binary] + args + ["-no-color", "-input=false"], cwd=workdir, env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    elapsed = time.perf_counter() - start
    if r.returncode not in expect:
        sys.stderr.write(r.stdout[-4000:])
        raise SystemExit("host_bench: %s %s exited %d" % (binary, " ".join(args), r.returncode))
    return elapsed, children_cpu() - before


def workspace(args, provider, body, files=None):
    work = tempfile.mkdtemp(prefix="run-", dir=args.work)
    for name, text in dict(files or {}, **{"main.tf": body}).items():
        path = os.path.join(work, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    rc = os.path.join(work, "dev.tfrc")
    with open(rc, "w") as f:
        f.write('provider_installation {\n  dev_overrides { "quorvel/%s" = "%s" }\n  direct {}\n}\n'
                % (provider.name, provider.dir))
    env = {k: v for k, v in os.environ.items() if not k.startswith(("TF_", "QUORVEL_", "PEER_"))}
    env.update({"TF_CLI_CONFIG_FILE": rc, "TF_IN_AUTOMATION": "1", "CHECKPOINT_DISABLE": "1",
                # The peers' idle connections per host: the host's parallelism (bench/peer/api).
                "PEER_IDLE_CONNS": str(args.parallelism)})
    env.update(provider.env)
    return work, env


def timed_steps(hostbin, provider, work, env, emu, par, destroy=True):
    """apply, plan and (unless not `destroy`) destroy, each as (step, sample)."""
    provider.measure_with("meter")
    provider.take_meter()
    steps = [("apply", ["apply", "-auto-approve", par]), ("plan", ["plan", "-detailed-exitcode", par])]
    if destroy:
        steps.append(("destroy", ["destroy", "-auto-approve", par]))
    for step, cmd in steps:
        before_conn, before_cpu = (emu.connections(), emu.cpu()) if emu else (0, 0.0)
        wall, tree = host(hostbin, cmd, work, env)
        cpu, rss, starts, switches = provider.take_meter()
        sample = {"wall": wall, "cpu": cpu, "host_cpu": tree - cpu, "rss": rss, "starts": starts,
                  "switches": switches}
        if emu:
            sample.update(conn=emu.connections() - before_conn, emu_cpu=emu.cpu() - before_cpu)
        print("host_bench:   %s: wall %.2f s, plug-in CPU %.2f s, host CPU %.2f s"
              % (step, wall, cpu, sample["host_cpu"]), file=sys.stderr, flush=True)
        yield step, sample


def lifecycle(args, hostname, hostbin, provider, n, results, count_threads):
    """apply, plan and destroy of n projects against a fresh emulator; results[key] gets one more
    sample per measure."""
    emu = Emulator(args.emulator)
    # Terraform's destroy of thousands takes the host's CPU for many minutes (its own work); above
    # the limit the objects go with the emulator instead.
    destroy = hostname != "Terraform" or n <= args.terraform_destroy_max
    try:
        work, env = workspace(args, provider, config(provider, n, emu.url))
        par = "-parallelism=%d" % args.parallelism
        for step, sample in timed_steps(hostbin, provider, work, env, emu, par, destroy):
            results.setdefault((hostname, provider.label, step, n), []).append(sample)
            if step == "apply":
                stored = len(emu.get("/__emulator/state")["projects"])
                if stored != n:
                    raise SystemExit("host_bench: %s stored %d projects, not %d" % (provider.label, stored, n))
        if count_threads and shutil.which("strace"):
            # Untimed: strace slows the plug-in down.
            host(hostbin, ["apply", "-auto-approve", par], work, env)
            provider.measure_with("strace")
            provider.take_threads()
            host(hostbin, ["plan", "-detailed-exitcode", par], work, env)
            results[(hostname, provider.label, "threads", n)] = provider.take_threads()
            provider.measure_with("meter")
            if destroy:
                host(hostbin, ["destroy", "-auto-approve", par], work, env)
            provider.take_meter()
        shutil.rmtree(work, ignore_errors=True)
    finally:
        emu.stop()


def omit_lifecycle(args, hostname, hostbin, provider, n, results):
    """apply and plan of n projects without the nested list: ours with omit_project_environments,
    or the SDK peer run with PEER_OMIT_ENVIRONMENTS=1."""
    emu = Emulator(args.emulator)
    settings = "  omit_project_environments = true\n" if provider.label == "ours" else ""
    try:
        work, env = workspace(args, provider, config(provider, n, emu.url, settings))
        par = "-parallelism=%d" % args.parallelism
        for step, sample in timed_steps(hostbin, provider, work, env, emu, par, destroy=False):
            results.setdefault((hostname, provider.label, "omit " + step, n), []).append(sample)
        shutil.rmtree(work, ignore_errors=True)
    finally:
        emu.stop()


def workspaces_apply(args, hostname, hostbin, provider, count, n, limit, results):
    """`count` workspaces of n projects each, applied at once against one emulator (one account)
    with `limit` requests per second (0: none): wall time, requests, 429s; then destroyed, untimed."""
    emu = Emulator(args.emulator, ["--rate-limit", str(limit)] if limit else [])
    try:
        works = []
        for w in range(count):
            body = config(provider, n, emu.url).replace('"bench-${count.index}"', '"ws%d-${count.index}"' % w)
            works.append(workspace(args, provider, body))
        provider.measure_with("meter")
        provider.take_meter()
        par = "-parallelism=%d" % args.parallelism
        before = children_cpu()
        start = time.perf_counter()
        procs = [subprocess.Popen([hostbin, "apply", "-auto-approve", par, "-no-color", "-input=false"], cwd=work,
                                  env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                 for work, env in works]
        outs = [p.communicate()[0] for p in procs]
        wall = time.perf_counter() - start
        tree = children_cpu() - before  # the hosts' process trees, plug-ins included
        # A client that gives up on 429s fails its apply: counted, not fatal.
        failed = 0
        for p, out in zip(procs, outs):
            if p.returncode != 0:
                failed += 1
                sys.stderr.write(out[-1500:])
        stored = len(emu.get("/__emulator/state")["projects"])
        if not failed and stored != count * n:
            raise SystemExit("host_bench: %s stored %d projects, not %d" % (provider.label, stored, count * n))
        log = emu.get("/__emulator/requests")["requests"]
        limited = sum(1 for q in log if q.get("status") == 429)
        cpu = provider.take_meter()[0]
        sample = {"wall": wall, "requests": len(log), "limited": limited, "cpu": cpu, "failed": failed,
                  "cores": tree / wall}
        print("host_bench:   %d workspaces x %d, limit %s: wall %.2f s, %d requests, %d answered 429, %d applies failed"
              % (count, n, limit or "none", wall, len(log), limited, failed), file=sys.stderr, flush=True)
        results.setdefault((hostname, provider.label, "ws", count, n, limit), []).append(sample)
        for work, env in works:
            if not failed:
                host(hostbin, ["destroy", "-auto-approve", par], work, env)
            shutil.rmtree(work, ignore_errors=True)
        provider.take_meter()
    finally:
        emu.stop()


def flag_lifecycle(args, hostname, hostbin, provider, n, results):
    """apply, plan and destroy of n flags with their targeting against a fresh emulator."""
    emu = Emulator(args.emulator)
    try:
        body, files = flag_config(provider, n, emu.url)
        work, env = workspace(args, provider, body, files)
        subprocess.run([hostbin, "get", "-no-color"], cwd=work, env=env, check=True,
                       stdout=subprocess.DEVNULL)  # the local module; providers come from the overrides
        par = "-parallelism=%d" % args.parallelism
        for step, sample in timed_steps(hostbin, provider, work, env, emu, par):
            results.setdefault((hostname, provider.label, "flags " + step, n), []).append(sample)
            if step == "apply":
                flags = emu.get("/__emulator/state")["flags"].get("bench-flags", [])
                on = sum(1 for f in flags if f["environments"]["staging"]["on"])
                if len(flags) != n or on != n:
                    raise SystemExit("host_bench: %s stored %d flags (%d with targeting on), not %d"
                                     % (provider.label, len(flags), on, n))
        shutil.rmtree(work, ignore_errors=True)
    finally:
        emu.stop()


def null_lifecycle(args, hostname, hostbin, provider, n, results):
    work, env = workspace(args, provider, null_config(provider, n))
    par = "-parallelism=%d" % args.parallelism
    for step, sample in timed_steps(hostbin, provider, work, env, None, par):
        if step != "destroy":
            results.setdefault((hostname, provider.label, "null " + step, n), []).append(sample)
    shutil.rmtree(work, ignore_errors=True)


def table(rows):
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    out = []
    for k, r in enumerate(rows):
        out.append("  ".join(c.ljust(widths[0]) if i == 0 else c.rjust(widths[i]) for i, c in enumerate(r)))
        if k == 0:
            out.append("  ".join("-" * w for w in widths))
    return "\n".join(out)


def micro_rows(paths, width):
    """Table rows of Google Benchmark JSON outputs: one per benchmark, ours only."""
    rows = []
    for path in paths:
        with open(path) as f:
            for b in json.load(f).get("benchmarks", []):
                if b.get("run_type", "iteration") != "iteration":
                    continue
                cells = ["%s: real time (%s)" % (b["name"], b.get("time_unit", "ns")), "%.1f" % b["real_time"]]
                rows.append(cells + ["-"] * (width - len(cells)))
    return rows


def host_version(binary):
    out = subprocess.run([binary, "version"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         text=True, env=dict(os.environ, CHECKPOINT_DISABLE="1")).stdout
    m = re.search(r"(OpenTofu|Terraform) v\S+", out)
    return m.group(0) if m else binary



def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tofu", required=True)
    ap.add_argument("--terraform", help="the Terraform binary (left out: OpenTofu only)")
    ap.add_argument("--ours", required=True, help="terraform-provider-quorvel")
    ap.add_argument("--peer", help="terraform-provider-peer, on the Go plug-in SDK (left out: no SDK column)")
    ap.add_argument("--fwpeer", help="terraform-provider-fwpeer, on the Go plug-in framework (left out: no column)")
    ap.add_argument("--emulator", required=True)
    ap.add_argument("--meter", required=True)
    ap.add_argument("--sizes", default="100,500,2000", help="numbers of projects, comma-separated")
    ap.add_argument("--terraform-destroy-max", type=int, default=500,
                    help="the most projects Terraform destroys; above, its destroy rows stay empty")
    ap.add_argument("--flags", type=int, default=500, help="number of flags with targeting (0: no flag rows)")
    ap.add_argument("--no-flags", dest="flags", action="store_const", const=0, help="same as --flags 0")
    ap.add_argument("--parallelism", type=int, default=10)
    ap.add_argument("--handshakes", type=int, default=15)
    ap.add_argument("--no-threads", action="store_true", help="skip the traced plans that count threads")
    ap.add_argument("--repeat", type=int, default=3,
                    help="interleaved rounds; the table shows medians")
    ap.add_argument("--workspaces", type=int, default=8,
                    help="workspaces applied at once against one account (0: no workspace rows)")
    ap.add_argument("--workspace-projects", type=int, default=100, help="projects in each of those workspaces")
    ap.add_argument("--rate-limit", type=int, default=100,
                    help="the account's requests per second in the limited workspace rows")
    ap.add_argument("--omit-sizes", default="500,2000",
                    help="numbers of projects for the omit_project_environments rows (ours), comma-separated")
    ap.add_argument("--only-new", action="store_true",
                    help="only the workspace and omit_project_environments rows (no handshakes, sizes, flags)")
    ap.add_argument("--micro", nargs="*", default=[],
                    help="Google Benchmark JSON outputs to show as rows of the same table")
    args = ap.parse_args()
    sizes = [int(s) for s in args.sizes.split(",") if s.strip()]
    omit_sizes = [int(s) for s in args.omit_sizes.split(",") if s.strip()]
    if args.only_new:
        sizes, args.flags, args.handshakes = [], 0, 0
    args.meter, args.emulator = os.path.abspath(args.meter), os.path.abspath(args.emulator)
    hosts = [("OpenTofu", os.path.abspath(args.tofu))]
    if args.terraform:
        hosts.append(("Terraform", os.path.abspath(args.terraform)))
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

        def peer_types(prefix):
            return {"project": prefix + "_project", "environment": prefix + "_environment",
                    "flag": prefix + "_flag", "targeting": prefix + "_flag_environment"}

        providers = [Provider("ours", "quorvel", os.path.abspath(args.ours),
                              {"project": "quorvel_project", "environment": "quorvel_environment",
                               "flag": "quorvel_feature_flag", "targeting": "quorvel_feature_flag_environment"},
                              root, args.meter)]
        if args.peer:
            providers.append(Provider("sdk", "peer", os.path.abspath(args.peer), peer_types("peer"), root, args.meter))
        if args.fwpeer:
            providers.append(Provider("framework", "fwpeer", os.path.abspath(args.fwpeer), peer_types("fwpeer"),
                                      root, args.meter))
        sdk = next((p for p in providers if p.label == "sdk"), None)
        # The SDK peer without the nested list: the yardstick of the omit rows (its "omit" samples
        # are kept under the label "sdk", the column they show in).
        sdk_bare = Provider("sdk", "peer", sdk.binary, sdk.types, root, args.meter,
                            {"PEER_OMIT_ENVIRONMENTS": "1"}, "peer-bare") if sdk else None
        # Read now: a micro benchmark that failed must not cost the hour of host rows.
        micro = micro_rows(args.micro, 2 * len(providers))
        results = {}
        for _ in range(args.handshakes):
            for p in providers:
                for key, pem in (("hs cert", cert), ("hs plain", "")):
                    results.setdefault((p.label, key), []).append(handshake_ms(p.binary, pem))
        for r in range(args.repeat):
            # Interleaved, and each round in the other order, so drift on a shared machine
            # weighs on all alike.
            order = providers if r % 2 == 0 else providers[::-1]
            for hostname, hostbin in hosts:
                for n in sizes:
                    for p in order:
                        print("host_bench: round %d/%d, %s, %s, %d projects" % (r + 1, args.repeat, hostname, p.label, n),
                              file=sys.stderr, flush=True)
                        lifecycle(args, hostname, hostbin, p, n, results, count_threads=r == 0 and not args.no_threads)
                if args.flags:
                    for p in order:
                        print("host_bench: round %d/%d, %s, %s, %d flags" % (r + 1, args.repeat, hostname, p.label,
                                                                            args.flags), file=sys.stderr, flush=True)
                        flag_lifecycle(args, hostname, hostbin, p, args.flags, results)
                if sdk and sizes:
                    null_lifecycle(args, hostname, hostbin, sdk, sizes[-1], results)
                for n in omit_sizes:
                    print("host_bench: round %d/%d, %s, ours, %d projects, omit_project_environments"
                          % (r + 1, args.repeat, hostname, n), file=sys.stderr, flush=True)
                    omit_lifecycle(args, hostname, hostbin, providers[0], n, results)
                    if args.only_new:  # the same without the setting, beside it
                        lifecycle(args, hostname, hostbin, providers[0], n, results, count_threads=False)
                    if sdk_bare:
                        print("host_bench: round %d/%d, %s, sdk, %d projects, PEER_OMIT_ENVIRONMENTS=1"
                              % (r + 1, args.repeat, hostname, n), file=sys.stderr, flush=True)
                        omit_lifecycle(args, hostname, hostbin, sdk_bare, n, results)
                if args.workspaces:
                    for p in (x for x in order if x.label in ("ours", "sdk")):
                        for count, limit in ((1, 0), (args.workspaces, 0), (args.workspaces, args.rate_limit)):
                            print("host_bench: round %d/%d, %s, %s, %d workspaces x %d projects, limit %s"
                                  % (r + 1, args.repeat, hostname, p.label, count, args.workspace_projects,
                                     limit or "none"), file=sys.stderr, flush=True)
                            workspaces_apply(args, hostname, hostbin, p, count, args.workspace_projects, limit,
                                             results)
    finally:
        shutil.rmtree(root, ignore_errors=True)

    labels = [p.label for p in providers]
    peers = labels[1:]
    head = ["measure"] + labels + ["ours/" + l for l in peers]
    rows = [head]

    def row(name, values, fmt):
        cells = [name] + [("-" if v is None else fmt % v) for v in values]
        for b in values[1:]:
            a = values[0]
            cells.append("%.2fx" % (a / b) if a is not None and b else "-")
        rows.append(cells)

    def median(samples, measure=None):
        return statistics.median(x[measure] if measure else x for x in samples)

    def medians(samples):
        return {m: median(samples, m) for m in samples[0]}

    rows += micro
    if args.handshakes:
        row("start to handshake, client cert (ms)", [median(results[(l, "hs cert")]) for l in labels], "%.1f")
        row("start to handshake, no client cert (ms)", [median(results[(l, "hs plain")]) for l in labels], "%.1f")

    def step_rows(prefix, key, resources, full=True):
        r = [medians(results[key(l)]) if key(l) in results else None for l in labels]
        if all(x is None for x in r):
            return
        get = lambda m, scale=1.0: [None if x is None else x[m] * scale for x in r]
        row(prefix + ": wall (s)", get("wall"), "%.2f")
        row(prefix + ": plug-in CPU (s)", get("cpu"), "%.2f")
        row(prefix + ": plug-in CPU per resource (ms)", get("cpu", 1000.0 / resources), "%.3f")
        row(prefix + ": host CPU, less the plug-in's (s)", get("host_cpu"), "%.2f")
        row(prefix + ": plug-in peak RSS (MiB)", get("rss", 1 / 1024), "%.1f")
        row(prefix + ": plug-in context switches per resource", get("switches", 1.0 / resources), "%.1f")
        if full:
            row(prefix + ": plug-in starts", get("starts"), "%d")
            row(prefix + ": connections accepted (parallelism %d)" % args.parallelism, get("conn"), "%d")
            row(prefix + ": emulator CPU (s)", get("emu_cpu"), "%.2f")

    for hostname, _ in hosts:
        for n in sizes:
            for step in ("apply", "plan", "destroy"):
                step_rows("%s %s %d" % (hostname, step, n), lambda l: (hostname, l, step, n), n)
            row("%s plan %d: threads the plug-in created" % (hostname, n),
                [results.get((hostname, l, "threads", n)) for l in labels], "%d")
        if args.flags:
            # Resources: the flags and their targetings, the project and the environment.
            for step in ("apply", "plan", "destroy"):
                step_rows("%s %d flags with targeting, %s" % (hostname, args.flags, step),
                          lambda l: (hostname, l, "flags " + step, args.flags), 2 * args.flags + 2)
        for n in omit_sizes:
            for step in ("apply", "plan"):
                key = (hostname, "ours", "omit " + step, n)
                x = medians(results[key])
                base = results.get((hostname, "ours", step, n))
                y = medians(base) if base else None
                for m, what in (("host_cpu", "host CPU, less the plug-in's (s)"), ("wall", "wall (s)")):
                    cells = ["%s %s %d, omit_project_environments: %s (ours without it)" % (hostname, step, n, what)]
                    cells += ["%.2f (%s)" % (x[m], "%.2f" % y[m] if y else "-") if l == "ours" else "-" for l in labels]
                    cells.append("%.2fx of without" % (x[m] / y[m]) if y and y[m] else "-")
                    rows.append(cells + ["-"] * (len(peers) - 1))
                if sdk:
                    bare = lambda l, m: (median(results[(hostname, l, "omit " + step, n)], m)
                                         if (hostname, l, "omit " + step, n) in results else None)
                    for m, what in (("host_cpu", "host CPU, less the plug-in's (s)"), ("wall", "wall (s)")):
                        row("%s %s %d, no nested list (ours: omit_project_environments; sdk: "
                            "PEER_OMIT_ENVIRONMENTS=1): %s" % (hostname, step, n, what),
                            [bare(l, m) for l in labels], "%.2f")
        if args.workspaces:
            n, count = args.workspace_projects, args.workspaces

            def ws(l, c, lim, m):
                got = results.get((hostname, l, "ws", c, n, lim))
                return median(got, m) if got else None

            row("%s apply, 1 workspace x %d projects: wall (s)" % (hostname, n), [ws(l, 1, 0, "wall") for l in labels],
                "%.2f")
            row("%s apply, %d workspaces x %d projects at once, no limit: wall (s)" % (hostname, count, n),
                [ws(l, count, 0, "wall") for l in labels], "%.2f")
            row("%s apply, %d workspaces, no limit: wall / 1 workspace's" % (hostname, count),
                [ws(l, count, 0, "wall") / ws(l, 1, 0, "wall") if ws(l, 1, 0, "wall") else None for l in labels],
                "%.2f")
            # Hosts and plug-ins' CPU over the wall: 8 workspaces that keep 8 times the cores of one
            # busy scale; fewer, and the machine's free cores bound the ratio above.
            for c in (1, count):
                row("%s apply, %d workspace(s), no limit: cores busy (hosts and plug-ins' CPU / wall)" % (hostname, c),
                    [ws(l, c, 0, "cores") for l in labels], "%.1f")
            lim = args.rate_limit
            row("%s apply, %d workspaces, limit %d/s: requests" % (hostname, count, lim),
                [ws(l, count, lim, "requests") for l in labels], "%d")
            row("%s apply, %d workspaces, limit %d/s: answered 429" % (hostname, count, lim),
                [ws(l, count, lim, "limited") for l in labels], "%d")
            row("%s apply, %d workspaces, limit %d/s: 429s per request (%%)" % (hostname, count, lim),
                [100.0 * ws(l, count, lim, "limited") / ws(l, count, lim, "requests")
                 if ws(l, count, lim, "requests") else None for l in labels], "%.2f")
            row("%s apply, %d workspaces, limit %d/s: applies that failed" % (hostname, count, lim),
                [ws(l, count, lim, "failed") for l in labels], "%d")
            row("%s apply, %d workspaces, limit %d/s: wall (s)" % (hostname, count, lim),
                [ws(l, count, lim, "wall") for l in labels], "%.2f")
            served = lambda l: ws(l, count, lim, "requests") - ws(l, count, lim, "limited") \
                if ws(l, count, lim, "requests") else None
            row("%s apply, %d workspaces, limit %d/s: wall / ideal (requests served / limit)" % (hostname, count, lim),
                [ws(l, count, lim, "wall") * lim / served(l) if served(l) else None for l in labels], "%.2f")
        if sdk and sizes:
            for step in ("apply", "plan"):
                x = medians(results[(hostname, "sdk", "null " + step, sizes[-1])])
                cells = ["%s peer_null %s %d (SDK, no I/O): wall s / CPU s / host CPU s" % (hostname, step, sizes[-1])]
                cells += ["%.2f / %.2f / %.2f" % (x["wall"], x["cpu"], x["host_cpu"]) if l == "sdk" else "-"
                          for l in labels]
                rows.append(cells + ["-"] * len(peers))
    print("hosts: %s" % "; ".join(host_version(b) for _, b in hosts))
    print("medians of %d interleaved rounds (handshakes: of %d starts); threads: one traced plan; "
          "the peers keep up to %d idle connections per host (the host's parallelism), with TCP keep-alive"
          % (args.repeat, args.handshakes, args.parallelism))
    print(table(rows))


if __name__ == "__main__":
    main()
