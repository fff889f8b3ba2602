#!/usr/bin/env python3
"""Host-driven end-to-end runner.

Each scenario is a directory with .tf files and a scenario.json that lists steps. For every
scenario the runner starts a fresh emulator (for the quorvel provider) or a fresh store file (for
the fixture provider), writes a dev_overrides CLI configuration, and runs the real host for each
step with TF_LOG captured to a file, checking exit codes, output, diagnostics and the objects
that exist afterwards.

scenario.json:
  {"provider": "quorvel" | "fixture",
   "emulator_args": [...],               extra emulator flags, e.g. ["--page-size", "2"]
   "seed": "seed.json",                  emulator state loaded before the first step
   "env": {"NAME": "value"},             extra environment for every step
   "hosts": ["tofu"],                    the host kinds the scenario is for (default: all); others skip it
   "install": "mirror",                  install the build into a filesystem mirror under a fresh
                                         HOME (`cmake --install`) and use no dev_overrides: steps
                                         must run `init` as users do
   "steps": [{
       "name": "...",
       "tf": ["a.tf", ...],              files that form the configuration (copied; others removed);
                                         an entry with "*" is a glob, e.g. "../../../examples/resources/*/resource.tf"
       "import_blocks": "glob" | "state" | "identity", writes imports.tf: an import block for each
                                         `terraform import ADDR ID` line of the matching import.sh files, or
                                         for each resource in the host's state file by its ID, or by the
                                         identity the state holds beside it (after "tf", before
                                         "forget_state"); ${IMPORTS} is their number from then on
       "host_state_file": "old.tfstate", copies that file of the scenario as the host's state before the step
       "edit": {"gen.tf": [["old", "new"], ...]},   replaces texts in files of the work dir before the step,
                                         as a user edits generated configuration (each old text must occur)
       "forget_state": true,             deletes the host's state file before the step (objects stay on the service)
       "run": ["apply", "-auto-approve"],
       "hosts": ["tofu"],                only with these host kinds (default: all)
       "rc": 0,                          the exit code, or a list of those accepted
       "env": {...}, "unset_env": [...],
       "faults": [{...}],                posted to /__emulator/faults before the step
       "api": [{"method": "DELETE", "path": "/api/v2/...", "body": {...}}],   sent to the emulator (with
                                         the token) before the step and its faults: changes made outside
       "out": ["text", ...], "not_out": [...],   checked against stdout+stderr; an entry may be
                                         {"tofu": "text", "terraform": "text"} where the hosts word it apart
       "out_count": {"text": n},         how often a text appears in the output
       "out_max": n,                     the output stays under n bytes (a huge value is not echoed whole)
       "log": [...], "not_log": [...],   checked against the TF_LOG file
       "state": [{"path": "/json/pointer", "equals": v} | {"path": ..., "absent": true} |
                 {"path": ..., "length": n}],    emulator state (or fixture store) after the step;
                                         a pointer step "[key=value]" picks the list element whose
                                         member key equals value
       "requests": [{"method": "PATCH", "path_prefix": "/api/v2/...", "count": n,
                     "body_has": [...], "body_lacks": [...]}],   texts in the raw body of each match
       "request_order": ["GET /api/v2/projects/p", "POST /api/v2/flags/p", ...],   the step's requests
                                         as "METHOD path", exactly, in arrival order, leaving out
       "request_ignore": "^GET ",        those that match this regular expression
       "request_bodies": [{"request": "PATCH /api/v2/flags/p/f", "path": "/json/pointer", "equals": v}],
                                         the parsed body of the first such request of the step
                                         ("select": {"/pointer": v} picks among requests by body)
       "interrupt": {"method": "POST", "path_prefix": "/api/v2/...", "within": s}
                                         SIGINT to the host once the emulator has seen that request
                                         (the emulator logs a request once served: a delayed one
                                         too late), or with {"log": "text", "within": s} once the
                                         TF_LOG file holds that text; the host must then end within s seconds
       "wait": s,                        seconds to wait before the step (a delayed write lands late)
       "files": {"gen.tf": {"contains": [...], "lacks": [...]}}   files in the work dir after the step
       "capture": {"NAME": "/json/pointer"}   emulator state values kept as ${NAME} for later steps
       "host_state": [{"path": ..., "equals": v}, ...]   the host's state file after the step, checked
                                         as "state" checks the emulator's
       "save_host_state": "NAME",        keeps the attributes of every managed instance in the host's state
       "host_state_matches": "NAME"      after the step they equal the ones kept as NAME, attribute for
                                         attribute, nothing ignored (an import verify after forget_state)
   }]}
Placeholders ${URL}, ${TOKEN}, ${STORE}, ${WORKDIR} are replaced in .tf files, args and values.

E2E_SHOW=1 prints each step's host output and the emulator's object counts before and after it.
The host is OpenTofu (--tofu or $TOFU) unless --host or $E2E_HOST names another binary; its kind
("tofu" or "terraform") comes from --host-kind or $E2E_HOST_KIND, else from its version line.
Exit code 77 means the host is not available (skipped, loudly).
"""
import argparse
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

TOKEN = "e2e-token-0123456789"


def fail(msg):
    print("FAIL: " + msg, file=sys.stderr)
    sys.exit(1)


def subst(value, env):
    if isinstance(value, str):
        for k, v in env.items():
            value = value.replace("${" + k + "}", v)
        return value
    if isinstance(value, list):
        return [subst(v, env) for v in value]
    if isinstance(value, dict):
        return {k: subst(v, env) for k, v in value.items()}
    return value


def for_host(texts, kind):
    """Texts to check, each entry either a text or a {host kind: text} choice."""
    return [t[kind] if isinstance(t, dict) else t for t in texts if not isinstance(t, dict) or kind in t]


def host_kind(binary):
    env = dict(os.environ, TF_CLI_CONFIG_FILE=os.devnull, CHECKPOINT_DISABLE="1")
    out = subprocess.run([binary, "version"], capture_output=True, text=True, timeout=60, env=env).stdout
    for line in out.splitlines():
        if line.startswith("OpenTofu v"):
            return "tofu"
        if line.startswith("Terraform v"):
            return "terraform"
    fail("cannot tell the kind of host %s from %r" % (binary, out[:80]))


def pointer(doc, path):
    """Resolves a JSON pointer; returns (found, value)."""
    if path in ("", "/"):
        return True, doc
    cur = doc
    for raw in path.lstrip("/").split("/"):
        part = raw.replace("~1", "/").replace("~0", "~")
        sel = re.fullmatch(r"\[(\w+)=(.*)\]", part)
        if sel and isinstance(cur, list):
            hits = [e for e in cur if isinstance(e, dict) and str(e.get(sel.group(1))) == sel.group(2)]
            if not hits:
                return False, None
            cur = hits[0]
        elif isinstance(cur, dict) and part in cur:
            cur = cur[part]
        elif isinstance(cur, list) and part.isdigit() and int(part) < len(cur):
            cur = cur[int(part)]
        else:
            return False, None
    return True, cur


class Emulator:
    def __init__(self, binary, args, seed):
        cmd = [binary, "--listen", "127.0.0.1:0", "--token", TOKEN] + args
        if seed:
            cmd += ["--seed", seed]
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline().strip()
        m = re.match(r"listening on (http://\S+)", line)
        if not m:
            self.stop()
            fail("emulator did not start: %r" % line)
        self.url = m.group(1)

    def call(self, method, path, body=None, headers=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.url + path, data=data, method=method,
                                     headers=dict({"Content-Type": "application/json"}, **(headers or {})))
        with urllib.request.urlopen(req, timeout=10) as resp:
            text = resp.read().decode()
            return json.loads(text) if text else None

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def check_state(doc, checks, where):
    for c in checks:
        found, value = pointer(doc, c["path"])
        if c.get("absent"):
            if found:
                fail("%s: %s should be absent, is %s" % (where, c["path"], json.dumps(value)))
            continue
        if not found:
            fail("%s: %s not found in %s" % (where, c["path"], json.dumps(doc)[:2000]))
        if "equals" in c and value != c["equals"]:
            fail("%s: %s is %s, expected %s" % (where, c["path"], json.dumps(value), json.dumps(c["equals"])))
        if "length" in c and len(value) != c["length"]:
            fail("%s: %s has %d entries, expected %d" % (where, c["path"], len(value), c["length"]))


def import_blocks_from_state(state_path, by_identity=False):
    """One import block per managed resource instance in the host's state file, by its ID or by
    the identity the host keeps beside it."""
    state = json.load(open(state_path)) if os.path.exists(state_path) else {}
    blocks = []
    for r in state.get("resources", []):
        if r.get("mode") != "managed":
            continue
        for inst in r.get("instances", []):
            key = inst.get("index_key")
            index = "" if key is None else "[%s]" % json.dumps(key)
            if by_identity:
                if not inst.get("identity"):
                    fail("%s.%s%s has no identity in the host's state" % (r["type"], r["name"], index))
                names = ", ".join("%s = %s" % (k, json.dumps(v)) for k, v in sorted(inst["identity"].items()))
                target = "identity = { %s }" % names
            else:
                target = "id = %s" % json.dumps(inst["attributes"]["id"])
            blocks.append('import {\n  to = %s.%s%s\n  %s\n}\n' % (r["type"], r["name"], index, target))
    return blocks


def write_import_blocks(path, scripts, state_path):
    from_state = scripts in ("state", "identity")
    blocks = import_blocks_from_state(state_path, scripts == "identity") if from_state else []
    for script in ([] if from_state else scripts):
        for line in open(script):
            words = line.split()
            if words[:2] == ["terraform", "import"] and len(words) == 4:
                blocks.append('import {\n  to = %s\n  id = "%s"\n}\n' % (words[2], words[3]))
    if not blocks:
        fail("no import commands in %s" % scripts)
    with open(path, "w") as f:
        f.write("\n".join(blocks))
    return len(blocks)


def host_instances(state_path):
    """Attributes of every managed resource instance in the host's state file, by address."""
    state = json.load(open(state_path)) if os.path.exists(state_path) else {}
    out = {}
    for r in state.get("resources", []):
        if r.get("mode") != "managed":
            continue
        for inst in r.get("instances", []):
            key = inst.get("index_key")
            out["%s.%s%s" % (r["type"], r["name"], "" if key is None else "[%s]" % json.dumps(key))] = inst["attributes"]
    return out


def check_same_instances(saved, now, where):
    if sorted(saved) != sorted(now):
        fail("%s: instances %s, expected %s" % (where, sorted(now), sorted(saved)))
    diffs = []
    for address, attrs in saved.items():
        for name in sorted(set(attrs) | set(now[address])):
            if attrs.get(name) != now[address].get(name):
                diffs.append("%s.%s is %s, was %s" % (address, name, json.dumps(now[address].get(name)),
                                                     json.dumps(attrs.get(name))))
    if diffs:
        fail("%s: the state differs from the one kept:\n  %s" % (where, "\n  ".join(diffs)))


def check_request_order(emulator, step, values, where):
    got = emulator.call("GET", "/__emulator/requests")["requests"]
    seen = ["%s %s" % (q["method"], q["path"]) for q in got]
    if "request_order" in step:
        ignore = re.compile(step["request_ignore"]) if step.get("request_ignore") else None
        order = [r for r in seen if not (ignore and ignore.search(r))]
        if order != subst(step["request_order"], values):
            fail("%s: requests were %s, expected %s" % (where, json.dumps(order), json.dumps(step["request_order"])))
    for b in subst(step.get("request_bodies", []), values):
        match = [q for q, r in zip(got, seen) if r == b["request"] and
                 all(pointer(q.get("json"), k) == (True, v) for k, v in b.get("select", {}).items())]
        if not match:
            fail("%s: no request %s among %s" % (where, b["request"], json.dumps(seen)))
        check_state(match[0].get("json"), [b], "%s: body of %s" % (where, b["request"]))


def object_counts(doc):
    """How many objects of each kind the emulator holds (per-scope lists summed)."""
    counts = {}
    for kind, v in sorted(doc.items()):
        if isinstance(v, list):
            counts[kind] = len(v)
        elif isinstance(v, dict):
            counts[kind] = sum(len(x) for x in v.values() if isinstance(x, list))
    return counts


def seen_requests(emulator):
    got = emulator.call("GET", "/__emulator/requests")
    return got.get("requests", got) if isinstance(got, dict) else got


def run_interrupted(cmd, work, env, emulator, spec, where):
    """Runs the host, sends it SIGINT (the user's Ctrl-C) once the emulator has seen the request,
    and fails unless the host then ends within the given time."""
    emulator.call("DELETE", "/__emulator/requests")
    proc = subprocess.Popen(cmd, cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    deadline = time.time() + 120

    def reached():
        if "log" in spec:
            path = env["TF_LOG_PATH"]
            return os.path.exists(path) and spec["log"] in open(path, errors="replace").read()
        return any(q.get("method") == spec["method"] and q.get("path", "").startswith(spec["path_prefix"])
                   for q in seen_requests(emulator))
    while not reached():
        if proc.poll() is not None or time.time() > deadline:
            proc.kill()
            out, err = proc.communicate()
            fail("%s: the host never reached %s\n%s" % (where, json.dumps(spec), out + err))
        time.sleep(0.1)
    time.sleep(0.5)  # the request is in the provider's hands now
    interrupted = time.time()
    proc.send_signal(signal.SIGINT)
    try:
        out, err = proc.communicate(timeout=spec["within"])
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        fail("%s: the host was still running %ds after the interrupt\n%s" % (where, spec["within"], out + err))
    print("    interrupt ended the host after %.1fs" % (time.time() - interrupted))
    return subprocess.CompletedProcess(cmd, proc.returncode, out, err)


def run_scenario(args, scenario_dir):
    spec = json.load(open(os.path.join(scenario_dir, "scenario.json")))
    if args.host_kind not in spec.get("hosts", [args.host_kind]):
        print("=" * 70 + "\nSKIPPED: %s is for %s only\n" % (scenario_dir, ", ".join(spec["hosts"])) + "=" * 70,
              file=sys.stderr)
        sys.exit(77)
    provider = spec.get("provider", "quorvel")
    work = tempfile.mkdtemp(prefix="e2e-" + os.path.basename(scenario_dir.rstrip("/")) + "-")
    emulator = None
    try:
        values = {"TOKEN": TOKEN, "WORKDIR": work, "STORE": os.path.join(work, "store.json")}
        if provider == "quorvel":
            seed = os.path.join(scenario_dir, spec["seed"]) if spec.get("seed") else None
            emulator = Emulator(args.emulator, spec.get("emulator_args", []), seed)
            values["URL"] = emulator.url
        rc_path = os.path.join(work, "dev.tfrc")
        home = None
        if spec.get("install") == "mirror":
            # The implied local mirror of both hosts: ~/.terraform.d/plugins, no CLI configuration.
            home = os.path.join(work, "home")
            subprocess.run(["cmake", "--install", args.provider_dir, "--prefix",
                            os.path.join(home, ".terraform.d", "plugins")],
                           check=True, capture_output=True)
            open(rc_path, "w").close()
        else:
            with open(rc_path, "w") as f:
                f.write('provider_installation {\n  dev_overrides {\n'
                        '    "quorvel/quorvel" = "%s"\n    "test/fixture" = "%s"\n  }\n  direct {}\n}\n'
                        % (args.provider_dir, args.fixture_dir))
        base_env = {k: v for k, v in os.environ.items() if not k.startswith(("TF_", "QUORVEL_"))}
        if home:
            base_env["HOME"] = home
        base_env.update({"TF_CLI_CONFIG_FILE": rc_path, "TF_IN_AUTOMATION": "1", "CHECKPOINT_DISABLE": "1",
                         "TF_LOG": "DEBUG", "TF_LOG_PATH": os.path.join(work, "tofu.log")})
        base_env.update(subst(spec.get("env", {}), values))
        saved_states = {}
        for i, step in enumerate(spec["steps"]):
            where = "%s step %d (%s)" % (os.path.basename(scenario_dir), i + 1, step.get("name", ""))
            if args.host_kind not in step.get("hosts", [args.host_kind]):
                print("--- %s: not for %s" % (where, args.host_kind))
                continue
            if "tf" in step:
                for name in os.listdir(work):
                    if name.endswith(".tf"):
                        os.remove(os.path.join(work, name))
                names = []
                for name in step["tf"]:
                    names += ([os.path.relpath(g, scenario_dir) for g in sorted(glob.glob(os.path.join(scenario_dir, name)))]
                              if "*" in name else [name])
                for n, name in enumerate(names):
                    text = open(os.path.join(scenario_dir, name)).read()
                    # Examples share file names (resource.tf): keep each one.
                    target = os.path.join(work, "%02d_%s" % (n, os.path.basename(name)))
                    with open(target, "w") as f:
                        f.write(subst(text, values))
            if "import_blocks" in step:
                source = step["import_blocks"]
                scripts = source if source in ("state", "identity") else sorted(glob.glob(os.path.join(scenario_dir, source)))
                values["IMPORTS"] = str(write_import_blocks(os.path.join(work, "imports.tf"), scripts,
                                                            os.path.join(work, "terraform.tfstate")))
            for name, edits in step.get("edit", {}).items():
                path = os.path.join(work, name)
                text = open(path).read() if os.path.exists(path) else fail("%s: no file %s to edit" % (where, name))
                for old, new in subst(edits, values):
                    if old not in text:
                        fail("%s: %s lacks %r\n%s" % (where, name, old, text))
                    text = text.replace(old, new)
                with open(path, "w") as f:
                    f.write(text)
            if step.get("host_state_file"):
                text = open(os.path.join(scenario_dir, step["host_state_file"])).read()
                with open(os.path.join(work, "terraform.tfstate"), "w") as f:
                    f.write(subst(text, values))
            if step.get("forget_state"):
                for name in ("terraform.tfstate", "terraform.tfstate.backup"):
                    if os.path.exists(os.path.join(work, name)):
                        os.remove(os.path.join(work, name))
            if step.get("wait"):
                time.sleep(step["wait"])
            for call in step.get("api", []):
                emulator.call(call["method"], subst(call["path"], values), subst(call.get("body"), values),
                              {"Authorization": TOKEN, "QV-API-Version": "20160426"})
            for fault in step.get("faults", []):
                emulator.call("POST", "/__emulator/faults", subst(fault, values))
            if emulator and (step.get("requests") or "request_order" in step or step.get("request_bodies")):
                emulator.call("DELETE", "/__emulator/requests")
            env = dict(base_env)
            env.update(subst(step.get("env", {}), values))
            for name in step.get("unset_env", []):
                env.pop(name, None)
            if os.path.exists(env["TF_LOG_PATH"]):
                os.remove(env["TF_LOG_PATH"])
            cmd = [args.host] + subst(step["run"], values)
            if "-no-color" not in cmd and step["run"][0] not in ("output", "state", "version", "providers"):
                cmd.append("-no-color")
            show = bool(os.environ.get("E2E_SHOW")) and emulator
            before = object_counts(emulator.call("GET", "/__emulator/state")) if show else None
            start = time.time()
            if step.get("interrupt"):
                proc = run_interrupted(cmd, work, env, emulator, step["interrupt"], where)
            else:
                proc = subprocess.run(cmd, cwd=work, env=env, capture_output=True, text=True, timeout=300)
            output = proc.stdout + proc.stderr
            print("--- %s: %s -> rc %d (%.1fs)" % (where, " ".join(step["run"]), proc.returncode, time.time() - start))
            if show:
                after = object_counts(emulator.call("GET", "/__emulator/state"))
                print("    objects before %s\n    objects after  %s\n%s" % (before, after, output))
            log = open(env["TF_LOG_PATH"]).read() if os.path.exists(env["TF_LOG_PATH"]) else ""
            wanted = step.get("rc", 0)
            if proc.returncode not in (wanted if isinstance(wanted, list) else [wanted]):
                fail("%s: exit code %d, expected %s\n%s" % (where, proc.returncode, wanted, output))
            for text in for_host(subst(step.get("out", []), values), args.host_kind):
                if text not in output:
                    fail("%s: output lacks %r\n%s" % (where, text, output))
            if "out_max" in step and len(output) >= step["out_max"]:
                fail("%s: output is %d bytes, expected under %d\n%s" % (where, len(output), step["out_max"], output[:4000]))
            for text, n in subst(step.get("out_count", {}), values).items():
                if output.count(text) != n:
                    fail("%s: output holds %r %d times, expected %d\n%s" % (where, text, output.count(text), n, output))
            for text in for_host(subst(step.get("not_out", []), values), args.host_kind):
                if text in output:
                    fail("%s: output holds %r\n%s" % (where, text, output))
            for text in subst(step.get("log", []), values):
                if text not in log:
                    fail("%s: log lacks %r" % (where, text))
            for text in subst(step.get("not_log", []), values):
                if text in log:
                    fail("%s: log holds %r" % (where, text))
            if step.get("state"):
                if emulator:
                    doc = emulator.call("GET", "/__emulator/state")
                else:
                    doc = json.load(open(values["STORE"])) if os.path.exists(values["STORE"]) else {}
                check_state(doc, subst(step["state"], values), where)
            for r in subst(step.get("requests", []), values):
                got = seen_requests(emulator)
                matched = [q for q in got if q.get("method") == r["method"] and q.get("path", "").startswith(r["path_prefix"])]
                if len(matched) != r["count"]:
                    fail("%s: %d %s requests under %s, expected %d" % (where, len(matched), r["method"], r["path_prefix"], r["count"]))
                for q in matched:
                    for text in subst(r.get("body_has", []), values):
                        if text not in q.get("body", ""):
                            fail("%s: %s %s body lacks %r: %s" % (where, r["method"], q["path"], text, q.get("body")))
                    for text in subst(r.get("body_lacks", []), values):
                        if text in q.get("body", ""):
                            fail("%s: %s %s body holds %r: %s" % (where, r["method"], q["path"], text, q.get("body")))
            if "request_order" in step or step.get("request_bodies"):
                check_request_order(emulator, step, values, where)
            for name, want in step.get("files", {}).items():
                path = os.path.join(work, name)
                text = open(path).read() if os.path.exists(path) else fail("%s: no file %s" % (where, name))
                for t in subst(want.get("contains", []), values):
                    if t not in text:
                        fail("%s: %s lacks %r\n%s" % (where, name, t, text))
                for t in subst(want.get("lacks", []), values):
                    if t in text:
                        fail("%s: %s holds %r\n%s" % (where, name, t, text))
            state_file = os.path.join(work, "terraform.tfstate")
            if step.get("host_state"):
                doc = json.load(open(state_file)) if os.path.exists(state_file) else {}
                check_state(doc, subst(step["host_state"], values), where + " (host state)")
            if step.get("save_host_state"):
                saved_states[step["save_host_state"]] = host_instances(state_file)
            if step.get("host_state_matches"):
                check_same_instances(saved_states[step["host_state_matches"]], host_instances(state_file), where)
            if step.get("capture"):
                doc = emulator.call("GET", "/__emulator/state")
                for name, path in step["capture"].items():
                    found, value = pointer(doc, path)
                    if not found:
                        fail("%s: cannot capture %s from %s" % (where, name, path))
                    values[name] = str(value)
        print("PASS: " + os.path.basename(scenario_dir.rstrip("/")))
    finally:
        if emulator:
            emulator.stop()
        if os.environ.get("E2E_KEEP"):
            print("work dir kept: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--tofu", default=os.environ.get("TOFU", ""), help="the OpenTofu host")
    p.add_argument("--host", default=os.environ.get("E2E_HOST", ""), help="the host binary (default: --tofu)")
    p.add_argument("--host-kind", default=os.environ.get("E2E_HOST_KIND", ""), choices=["", "tofu", "terraform"])
    p.add_argument("--provider-dir", required=True)
    p.add_argument("--fixture-dir", required=True)
    p.add_argument("--emulator", default="")
    p.add_argument("scenarios", nargs="+")
    args = p.parse_args()
    args.host = args.host or args.tofu
    if not args.host or not os.access(args.host, os.X_OK):
        print("=" * 70 + "\nSKIPPED: no host (run scripts/install-opentofu.sh and pass TOFU, or name one in E2E_HOST)\n"
              + "=" * 70, file=sys.stderr)
        sys.exit(77)
    args.host_kind = args.host_kind or host_kind(args.host)
    print("host: %s (%s)" % (args.host, args.host_kind))
    for s in args.scenarios:
        run_scenario(args, s)


if __name__ == "__main__":
    main()
