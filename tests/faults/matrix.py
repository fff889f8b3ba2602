#!/usr/bin/env python3
"""Fault matrix: every resource type through the real host against the emulator's fault controls.

For each (type, case): a fresh emulator, the phase's set-up (nothing for create; a clean apply for
read, update and delete), the fault, the host command of the phase; then three checks (the exit
code, the diagnostic users see, and that the emulator holds exactly the objects the state names),
then the faults are cleared and the next apply must converge to a plan with no changes.

  matrix.py --host BIN --provider-dir DIR --emulator BIN [--type quorvel_project ...] [--case NAME]
"""
import argparse
import email.utils
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from run import Emulator, TOKEN  # noqa: E402

from types_table import PROVIDER, TYPES  # noqa: E402

STALL_MS = 3000
CONFLICT = {"code": "conflict", "message": "the object is being changed by another request"}


def http_date(seconds_ahead):
    return email.utils.formatdate(time.time() + seconds_ahead, usegmt=True)


# name, phase, fault (method and path come from the type's phase), what the host must show.
#   rc: the exit code; out: texts in the output; not_out: texts that must not be there;
#   sent: how many requests of the phase's method and path reach the emulator (writes: never replayed);
#   outside: delete the object on the service before the phase (deleted by someone else);
#   settle: seconds to wait before counting (a delayed request is logged once served);
#   lost: the create landed after its error, so the service holds one object the state lacks: the
#   next apply must create nothing and name it with its import command, and an import block adopt it;
#   unsure: the create's outcome is unknown; a type without a key (its table row names the
#   "unconfirmed" placeholder ID) keeps the create in the state under that ID with a warning
#   instead of failing, and the next apply adopts what landed or creates what did not.
CASES = [
    {"name": "409 storm outlasts the retries", "phase": "update",
     "fault": {"status": 409, "count": 50, "body": CONFLICT}, "rc": 1, "out": ["409 Conflict"], "sent": 6},
    {"name": "409 twice then success", "phase": "update", "fault": {"status": 409, "count": 2, "body": CONFLICT},
     "rc": 0, "sent": 3},
    {"name": "429 with Retry-After in seconds", "phase": "read",
     "fault": {"status": 429, "count": 1, "headers": {"Retry-After": "1"}}, "rc": 0},
    {"name": "429 with Retry-After as an HTTP date", "phase": "read",
     "fault": {"status": 429, "count": 1, "headers": {"Retry-After": "@date+1"}}, "rc": 0},
    {"name": "429 without Retry-After", "phase": "read", "fault": {"status": 429, "count": 1}, "rc": 0},
    {"name": "429 on a write is waited out too", "phase": "update",
     "fault": {"status": 429, "count": 1, "headers": {"Retry-After": "1"}}, "rc": 0, "sent": 2},
] + [
    {"name": "%d on GET is retried" % s, "phase": "read", "fault": {"status": s, "count": 1}, "rc": 0}
    for s in (500, 502, 503, 504)
] + [
    {"name": "500 on POST is not replayed", "phase": "create", "fault": {"status": 500}, "rc": 1,
     "out": ["500 Internal Server Error"], "sent": 1},
    {"name": "503 on PATCH is not replayed", "phase": "update", "fault": {"status": 503}, "rc": 1,
     "out": ["503 Service Unavailable"], "sent": 1},
    {"name": "dropped POST on a fresh connection", "phase": "create", "fault": {"close": True}, "rc": 1, "sent": 1,
     "unsure": True},
    {"name": "dropped PATCH on a reused connection", "phase": "update", "fault": {"close": True}, "rc": 1,
     "sent": 1},
    {"name": "dropped GET is retried", "phase": "read", "fault": {"close": True}, "rc": 0},
    {"name": "stalled GET is retried", "phase": "read", "fault": {"delayMs": 3 * STALL_MS}, "rc": 0},
    {"name": "stalled PATCH is not replayed", "phase": "update", "fault": {"delayMs": 3 * STALL_MS}, "rc": 1,
     "out": ["no data from the service", "may or may not have been applied"], "sent": 1,
     "settle": 2 * STALL_MS / 1000},
    # The service applies the create when the delay ends, after the host gave up on it.
    {"name": "stalled POST lands late: named by the next apply, then imported", "phase": "create",
     "fault": {"delayMs": 3 * STALL_MS}, "rc": 1, "out": ["may or may not have been applied"], "sent": 1,
     "settle": 2 * STALL_MS / 1000, "lost": True, "unsure": True},
    {"name": "malformed JSON 2xx", "phase": "read",
     "fault": {"status": 200, "body": "{\"key\": [", "contentType": "application/json"}, "rc": 1, "out": ["200"]},
    {"name": "HTML 2xx", "phase": "read",
     "fault": {"status": 200, "body": "<html>maintenance</html>", "contentType": "text/html"}, "rc": 1,
     "out": ["maintenance"]},
    {"name": "truncated 2xx", "phase": "read",
     "fault": {"status": 200, "body": "{\"key\": \"m\", \"na", "contentType": "application/json"}, "rc": 1,
     "out": ["200"]},
    {"name": "deleted outside: refresh drops it with a warning", "phase": "read", "outside": True, "rc": 0,
     "out": ["will be created", "1 added"], "log": ["[WARN]", "removing"]},
    {"name": "deleted outside: delete meets 404 and succeeds", "phase": "delete", "outside": True, "rc": 0,
     "run": ["destroy", "-auto-approve", "-refresh=false"], "log": ["[WARN]"]},
    {"name": "401 names the credential problem, not the credential", "phase": "read",
     "fault": {"status": 401, "count": 5, "body": {"code": "unauthorized", "message": "Invalid access token"}},
     "rc": 1, "out": ["401 Unauthorized"]},
]


class Failure(Exception):
    pass


def run_host(args, work, env, cmd):
    full = [args.host] + cmd + ["-no-color"]
    p = subprocess.run(full, cwd=work, env=env, capture_output=True, text=True, timeout=240)
    return p.returncode, p.stdout + p.stderr


def state_ids(args, work, env, rtype):
    rc, out = run_host(args, work, env, ["show", "-json"])
    if rc != 0:
        raise Failure("show -json failed: " + out[-2000:])
    doc = json.loads(out) if out.strip() else {}
    resources = doc.get("values", {}).get("root_module", {}).get("resources", [])
    return {r["values"]["id"] for r in resources if r["type"] == rtype}


def api(emu, method, path):
    req = urllib.request.Request(emu.url + path, method=method,
                                 headers={"Authorization": TOKEN, "QV-API-Version": "20160426"})
    try:
        urllib.request.urlopen(req, timeout=10).read()
    except urllib.error.HTTPError as e:
        if e.code != 404:
            raise


def sent(emu, method, path):
    got = emu.call("GET", "/__emulator/requests")
    got = got.get("requests", got) if isinstance(got, dict) else got
    # A prefix, as fault rules match: types whose IDs the service assigns name their paths by prefix.
    return sum(1 for q in got if q.get("method") == method and q.get("path", "").startswith(path))


def run_case(args, t, case):
    work = tempfile.mkdtemp(prefix="faults-")
    seed_path = os.path.join(work, "seed.json")
    with open(seed_path, "w") as f:
        json.dump(t["seed"], f)
    emu = Emulator(args.emulator, [], seed_path)
    try:
        with open(os.path.join(work, "dev.tfrc"), "w") as f:
            f.write('provider_installation {\n  dev_overrides { "quorvel/quorvel" = "%s" }\n  direct {}\n}\n'
                    % args.provider_dir)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("TF_", "QUORVEL_"))}
        env.update({"TF_CLI_CONFIG_FILE": os.path.join(work, "dev.tfrc"), "TF_IN_AUTOMATION": "1",
                    "CHECKPOINT_DISABLE": "1", "TF_LOG": "DEBUG", "TF_LOG_PATH": os.path.join(work, "host.log"),
                    # A stall ends after STALL_MS instead of a minute (the stall cases wait longer than that).
                    "QUORVEL_HTTP_STALL_TIMEOUT_MS": str(STALL_MS)})
        provider = PROVIDER % {"token": TOKEN, "url": emu.url}
        baseline = t["objects"](emu.call("GET", "/__emulator/state"))

        def write(body):
            with open(os.path.join(work, "main.tf"), "w") as f:
                f.write(provider + body)

        write(t["config"])
        phase = case["phase"]
        if phase != "create":
            rc, out = run_host(args, work, env, ["apply", "-auto-approve"])
            if rc != 0:
                raise Failure("set-up apply failed:\n" + out)
        if phase == "update":
            write(t["edited"])
        # Paths of types whose IDs the service assigns hold {id}: the one object the set-up made.
        made = sorted(t["objects"](emu.call("GET", "/__emulator/state")) - baseline)
        method, path = t[phase]
        if "{id}" in path:
            path = path.replace("{id}", made[0] if made else "none")
        if case.get("outside"):
            api(emu, "DELETE", t["delete"][1].replace("{id}", made[0] if made else "none"))
        if "fault" in case:
            rule = json.loads(json.dumps(case["fault"]).replace('"@date+1"', json.dumps(http_date(1))))
            rule.update({"method": method, "path": path})
            emu.call("POST", "/__emulator/faults", rule)
        emu.call("DELETE", "/__emulator/requests")
        if os.path.exists(env["TF_LOG_PATH"]):
            os.remove(env["TF_LOG_PATH"])
        cmd = case.get("run") or (["destroy", "-auto-approve"] if phase == "delete" else ["apply", "-auto-approve"])
        unconfirmed = t.get("unconfirmed") if case.get("unsure") else None
        if unconfirmed:
            case = dict(case, rc=0, out=["may or may not have been created", unconfirmed], lost=False)
        rc, out = run_host(args, work, env, cmd)
        log = open(env["TF_LOG_PATH"]).read() if os.path.exists(env["TF_LOG_PATH"]) else ""
        if rc != case["rc"]:
            raise Failure("exit code %d, expected %d:\n%s" % (rc, case["rc"], out))
        for text in case.get("out", []):
            if text not in out:
                raise Failure("output lacks %r:\n%s" % (text, out))
        # The provider's own lines: the hosts file its stderr under "provider.terraform-provider-quorvel".
        ours = "\n".join(ln for ln in log.splitlines() if "provider.terraform-provider-quorvel" in ln)
        for text in case.get("log", []):
            if text not in ours:
                raise Failure("the provider's log lines lack %r" % text)
        if TOKEN in out or TOKEN in log:
            raise Failure("the access token appears in the output or the log")
        # The emulator logs a delayed request once it has served it, after the host gave up.
        time.sleep(case.get("settle", 0))
        if "sent" in case and sent(emu, method, path) != case["sent"]:
            raise Failure("%d %s %s reached the emulator, expected %d"
                          % (sent(emu, method, path), method, path, case["sent"]))
        on_service = t["objects"](emu.call("GET", "/__emulator/state")) - baseline
        in_state = state_ids(args, work, env, t["type"])
        if unconfirmed:
            if in_state != {unconfirmed} or len(on_service) > 1:
                raise Failure("expected the placeholder %r in the state and at most one object on the service; "
                              "emulator holds %s, state holds %s" % (unconfirmed, sorted(on_service), sorted(in_state)))
            on_service = in_state = set()
        if case.get("lost"):
            if len(on_service) != 1 or in_state:
                raise Failure("expected one object on the service and none in the state; emulator holds %s, "
                              "state holds %s" % (sorted(on_service), sorted(in_state)))
            emu.call("DELETE", "/__emulator/faults")
            lost = next(iter(on_service))
            rc, out = run_host(args, work, env, ["apply", "-auto-approve"])
            hint = "import %s.<name> '%s'" % (t["type"], lost)
            if rc != 1 or hint not in out:
                raise Failure("the next apply (rc %d) does not name %r:\n%s" % (rc, hint, out))
            if t["objects"](emu.call("GET", "/__emulator/state")) - baseline != on_service:
                raise Failure("the next apply made another object")
            write(t["config"] + '\nimport {\n  to = %s.m\n  id = "%s"\n}\n' % (t["type"], lost))
            on_service = in_state = set()
        if on_service != in_state:
            raise Failure("emulator holds %s, state holds %s" % (sorted(on_service), sorted(in_state)))
        # Healthy again: the next apply converges and the plan after it is quiet.
        emu.call("DELETE", "/__emulator/faults")
        rc, out = run_host(args, work, env, ["apply", "-auto-approve"])
        if rc != 0:
            raise Failure("the healthy apply after the fault failed:\n" + out)
        rc, out = run_host(args, work, env, ["plan", "-detailed-exitcode"])
        if rc != 0:
            raise Failure("the plan after the healthy apply is not quiet (rc %d):\n%s" % (rc, out))
        if t["objects"](emu.call("GET", "/__emulator/state")) - baseline != state_ids(args, work, env, t["type"]):
            raise Failure("after converging, the emulator and the state disagree")
    finally:
        emu.stop()
        if os.environ.get("E2E_KEEP"):
            print("work dir kept: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", default=os.environ.get("TOFU", ""))
    ap.add_argument("--provider-dir", required=True)
    ap.add_argument("--emulator", required=True)
    ap.add_argument("--type", action="append")
    ap.add_argument("--case", action="append")
    args = ap.parse_args()
    if not args.host or not os.access(args.host, os.X_OK):
        print("SKIPPED: no host binary", file=sys.stderr)
        return 77
    failures, tried = [], 0
    for t in TYPES:
        if args.type and t["type"] not in args.type:
            continue
        for case in CASES:
            if args.case and case["name"] not in args.case:
                continue
            if case["phase"] in t.get("skip_phases", ()) or case["name"] in t.get("skip_cases", ()):
                continue
            if case.get("lost") and t["create"][0] != "POST":  # a create that only patches makes nothing twice
                continue
            tried += 1
            start = time.time()
            try:
                run_case(args, t, case)
                print("ok    %-22s %s (%.1fs)" % (t["type"], case["name"], time.time() - start))
            except Failure as e:
                failures.append((t["type"], case["name"]))
                print("FAIL  %-22s %s: %s" % (t["type"], case["name"], e))
    print("fault matrix: %d cases, %d survived, %d failed" % (tried, tried - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
