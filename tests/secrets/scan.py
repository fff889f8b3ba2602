#!/usr/bin/env python3
"""Secret scan: every resource type applied, planned, imported, failed and destroyed through the
real host at TF_LOG=TRACE, once with the access token and once with the OAuth token.

Fails when a secret appears in the host's log (which holds the provider's stderr), in the output
of any command (diagnostics, plan and apply output) or in a saved plan shown as text: the access
token, the OAuth token, an environment's api_key or mobile_key (read from the emulator), the
webhook secret and the destination credential. Every data source is read into an output not
marked sensitive: one whose value holds secrets must be refused by the host, and none may print
one. Also fails when a write-only value (the ephemeral environment's SDK key fed to a webhook's
secret_wo, a destination's config_wo) reaches the state file, and when the provider offers a
resource type or a data source without a row in secrets_table.py, or an ephemeral resource or a
function the configuration does not use, so nothing new slips past.

  scan.py --host BIN --provider-dir DIR --emulator BIN
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from run import Emulator, TOKEN  # noqa: E402

from secrets_table import DATA_ROWS, EPHEMERAL_ENV, OAUTH_TOKEN, ROWS, SEED, config, edited_config  # noqa: E402

PROVIDER = '''terraform {
  required_providers {
    quorvel = { source = "quorvel/quorvel" }
  }
}

provider "quorvel" {
  %(credential)s = "%(token)s"
  api_host = "%(url)s"
}
'''


class Failure(Exception):
    pass


class Host:
    def __init__(self, binary, work, env):
        self.binary, self.work, self.env = binary, work, env
        self.seen = []  # (what, text) of everything the host printed or logged

    def run(self, cmd, rc=0, what=None):
        log_path = self.env["TF_LOG_PATH"]
        if os.path.exists(log_path):
            os.remove(log_path)
        p = subprocess.run([self.binary] + cmd + ["-no-color"], cwd=self.work, env=self.env,
                           capture_output=True, text=True, timeout=300)
        out = p.stdout + p.stderr
        label = what or " ".join(cmd)
        self.seen.append((label + " (output)", out))
        if os.path.exists(log_path):
            self.seen.append((label + " (TRACE log)", open(log_path, errors="replace").read()))
        if rc is not None and p.returncode != rc:
            raise Failure("%s: exit code %d, expected %d:\n%s" % (label, p.returncode, rc, out[-4000:]))
        print("--- %s -> rc %d" % (label, p.returncode))
        return out


def environment_keys(state):
    keys = []
    for envs in state.get("environments", {}).values():
        for e in envs:
            keys += [e.get("apiKey", ""), e.get("mobileKey", "")]
    return [k for k in keys if k]


def import_id(row, state):
    """The row's import ID; "@webhook" and the like name the one object of that kind the service
    holds, whose ID the service chose."""
    if not row["import_id"].startswith("@"):
        return row["import_id"]
    if row["import_id"].startswith("@destination"):
        # "@destination:<kind>" picks the destination of that kind.
        kind = row["import_id"].partition(":")[2]
        for where, found in state["destinations"].items():
            for d in found:
                if not kind or d["kind"] == kind:
                    return where + "/" + d["_id"]
        raise Failure("no destination for " + row["import_id"])
    # "@webhook:<url>" picks the webhook with that URL.
    name, _, url = row["import_id"].partition(":")
    kind = {"@webhook": "webhooks", "@member": "members"}[name]
    return next(o["_id"] for o in state[kind] if not url or o.get("url") == url)


def ephemeral_api_key(state):
    project, key = EPHEMERAL_ENV
    return next(e["apiKey"] for e in state["environments"][project] if e["key"] == key)


def check_state_free(work, values, what):
    """The host's state file holds none of the write-only values."""
    path = os.path.join(work, "terraform.tfstate")
    text = open(path).read()
    for name, value in values.items():
        if value and value in text:
            raise Failure("%s reached the state file after %s" % (name, what))
    print("--- state file after %s holds none of %d write-only values" % (what, len(values)))


def scan(host, secrets):
    found = []
    for what, text in host.seen:
        for name, value in secrets.items():
            if value and value in text:
                line = next(ln for ln in text.splitlines() if value in ln)
                found.append("%s appears in %s: %s" % (name, what, line[:300].replace(value, "<" + name + ">")))
    return found


def one_pass(args, credential, token):
    work = tempfile.mkdtemp(prefix="secrets-")
    seed = os.path.join(work, "seed.json")
    with open(seed, "w") as f:
        json.dump(SEED, f)
    emu = Emulator(args.emulator, ["--oauth-token", OAUTH_TOKEN], seed)
    try:
        with open(os.path.join(work, "dev.tfrc"), "w") as f:
            f.write('provider_installation {\n  dev_overrides { "quorvel/quorvel" = "%s" }\n  direct {}\n}\n'
                    % args.provider_dir)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("TF_", "QUORVEL_"))}
        env.update({"TF_CLI_CONFIG_FILE": os.path.join(work, "dev.tfrc"), "TF_IN_AUTOMATION": "1",
                    "CHECKPOINT_DISABLE": "1", "TF_LOG": "TRACE", "TF_LOG_PATH": os.path.join(work, "host.log")})
        host = Host(args.host, work, env)
        provider = PROVIDER % {"credential": credential, "token": token, "url": emu.url}

        def write(body):
            with open(os.path.join(work, "main.tf"), "w") as f:
                f.write(provider + body)

        write(config())
        host.run(["apply", "-auto-approve"], what="apply")
        schema = json.loads(host.run(["providers", "schema", "-json"], what="providers schema"))
        offered, offered_data = set(), set()
        for p in schema.get("provider_schemas", {}).values():
            offered |= set(p.get("resource_schemas", {}))
            offered_data |= set(p.get("data_source_schemas", {}))
            unused = ["ephemeral " + e for e in p.get("ephemeral_resource_schemas", {})
                      if 'ephemeral "%s"' % e not in config()]
            unused += ["function " + f for f in p.get("functions", {}) if "provider::quorvel::%s(" % f not in config()]
            if unused:
                raise Failure("not used by the scan's configuration: %s" % ", ".join(unused))
        missing = sorted(offered - {r["type"] for r in ROWS})
        if missing:
            raise Failure("resource types without a row in secrets_table.py: %s" % ", ".join(missing))
        missing = sorted(offered_data - {r["type"] for r in DATA_ROWS})
        if missing:
            raise Failure("data sources without a row in secrets_table.py: %s" % ", ".join(missing))
        state_free = {"ephemeral environment's api_key": ephemeral_api_key(emu.call("GET", "/__emulator/state"))}
        for row in ROWS:
            for value in row.get("state_free", []):
                state_free["%s write-only value" % row["address"]] = value
        check_state_free(work, state_free, "apply")
        host.run(["plan"], what="plan after apply")

        # Each data source into an output not marked sensitive.
        for row in DATA_ROWS:
            write(config() + row["block"] + 'output "leak" {\n  value = %s\n}\n' % row["address"])
            out = host.run(["plan"], rc=1 if row["holds_secrets"] else 0, what="output of " + row["address"])
            if row["holds_secrets"] and "Output refers to sensitive values" not in out:
                raise Failure("output of %s: refused for another reason:\n%s" % (row["address"], out[-2000:]))
        write(config())

        write(edited_config())
        host.run(["plan", "-out", "edit.tfplan"], what="plan of an edit")
        host.run(["show", "edit.tfplan"], what="saved plan shown")
        host.run(["apply", "edit.tfplan"], what="apply of the edit")
        check_state_free(work, state_free, "the apply of the edit")

        # Forget every object and take it back by its import ID.
        for row in ROWS:
            host.run(["state", "rm", row["address"]], what="state rm " + row["address"])
        state = emu.call("GET", "/__emulator/state")
        for row in ROWS:
            host.run(["import", row["address"], import_id(row, state)], what="import " + row["address"])
        host.run(["plan"], rc=None, what="plan after import")

        # Errors carry the service's reply: a diagnostic must not carry the credential it was sent with.
        emu.call("POST", "/__emulator/faults", {"path": "/api/v2/", "method": "PATCH", "status": 400, "count": 100,
                                                "body": {"code": "invalid_request", "message": "rejected"}})
        write(config())
        host.run(["apply", "-auto-approve"], rc=1, what="failing apply")
        emu.call("POST", "/__emulator/faults", {"path": "/api/v2/", "status": 401, "count": 100,
                                                "body": {"code": "unauthorized", "message": "Invalid token"}})
        host.run(["plan"], rc=1, what="unauthorized refresh")
        emu.call("DELETE", "/__emulator/faults")

        state = emu.call("GET", "/__emulator/state")
        secrets = {"access token": TOKEN, "OAuth token": OAUTH_TOKEN}
        for i, key in enumerate(environment_keys(state)):
            secrets["environment key %d" % (i + 1)] = key
        if not any(name.startswith("environment key") for name in secrets):
            raise Failure("the emulator holds no environment keys to look for")
        for row in ROWS:
            for name, value in row.get("secrets", {}).items():
                secrets[name] = value
        host.run(["destroy", "-auto-approve"], what="destroy")
        left = {k: v for k, v in emu.call("GET", "/__emulator/state").items() if v and k != "sequence"}
        seeded = {p["key"] for p in SEED["projects"]}
        if {p["key"] for p in left.get("projects", [])} - seeded or left.get("webhooks") or left.get("roles") \
                or left.get("members"):
            raise Failure("destroy left objects on the emulator: %s" % json.dumps(left)[:2000])

        found = scan(host, secrets)
        print("%s pass: %d texts scanned for %d secrets" % (credential, len(host.seen), len(secrets)))
        if found:
            raise Failure("\n".join(found))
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
    args = ap.parse_args()
    if not args.host or not os.access(args.host, os.X_OK):
        print("SKIPPED: no host binary", file=sys.stderr)
        return 77
    try:
        one_pass(args, "access_token", TOKEN)
        one_pass(args, "oauth_token", OAUTH_TOKEN)
    except Failure as e:
        print("FAIL: %s" % e)
        return 1
    print("secret scan: no secret in any log, output or plan")
    return 0


if __name__ == "__main__":
    sys.exit(main())
