"""The resource types the fault matrix drives: for each, a configuration and an edit of it (one
object, address <type>.m), the request paths of its create, read, update and delete, and how to
list its objects on the emulator by the IDs the state holds."""

PROVIDER = '''terraform {
  required_providers {
    quorvel = { source = "quorvel/quorvel" }
  }
}

provider "quorvel" {
  access_token = "%(token)s"
  api_host     = "%(url)s"
}
'''


def _projects(state):
    return {p["key"] for p in state.get("projects", [])}


def _environments(project):
    return lambda state: {project + "/" + e["key"] for e in state.get("environments", {}).get(project, [])}


def _flags(project):
    return lambda state: {project + "/" + f["key"] for f in state.get("flags", {}).get(project, [])}


def _webhooks(state):
    return {w["_id"] for w in state.get("webhooks", [])}


def _roles(state):
    return {r["key"] for r in state.get("roles", [])}


def _targetings(project, env):
    """A flag's targeting always exists; it counts as ours while it is switched on."""
    return lambda state: {"%s/%s/%s" % (project, env, f["key"]) for f in state.get("flags", {}).get(project, [])
                          if f.get("environments", {}).get(env, {}).get("on")}


def _segments(project, env):
    return lambda state: {"%s/%s/%s" % (project, env, g["key"])
                          for g in state.get("segments", {}).get(project + "/" + env, [])}


def _members(state):
    return {m["_id"] for m in state.get("members", [])}


def _destinations(project, env):
    return lambda state: {"%s/%s/%s" % (project, env, x["_id"])
                          for x in state.get("destinations", {}).get(project + "/" + env, [])}


SEEDED_ENV = {"projects": [{"key": "p", "name": "P", "environments": [{"key": "e", "name": "E", "color": "000000"}]}]}
SEEDED_FLAG = dict(SEEDED_ENV, flags={"p": [{"key": "f", "name": "F"}]})

TYPES = [
    {
        "type": "quorvel_project",
        "seed": {},
        "config": 'resource "quorvel_project" "m" {\n  key  = "m"\n  name = "M"\n}\n',
        "edited": 'resource "quorvel_project" "m" {\n  key  = "m"\n  name = "M2"\n}\n',
        "create": ("POST", "/api/v2/projects"),
        "read": ("GET", "/api/v2/projects/m"),
        "update": ("PATCH", "/api/v2/projects/m"),
        "delete": ("DELETE", "/api/v2/projects/m"),
        "objects": _projects,
    },
    {
        "type": "quorvel_environment",
        "seed": {"projects": [{"key": "p", "name": "P"}]},
        "config": 'resource "quorvel_environment" "m" {\n  project_key = "p"\n  key         = "m"\n'
                  '  name        = "M"\n  color       = "000000"\n}\n',
        "edited": 'resource "quorvel_environment" "m" {\n  project_key = "p"\n  key         = "m"\n'
                  '  name        = "M2"\n  color       = "000000"\n}\n',
        "create": ("POST", "/api/v2/projects/p/environments"),
        "read": ("GET", "/api/v2/projects/p/environments/m"),
        "update": ("PATCH", "/api/v2/projects/p/environments/m"),
        "delete": ("DELETE", "/api/v2/projects/p/environments/m"),
        "objects": _environments("p"),
    },
    {
        "type": "quorvel_feature_flag",
        "seed": {"projects": [{"key": "p", "name": "P"}]},
        "config": 'resource "quorvel_feature_flag" "m" {\n  project_key    = "p"\n  key            = "m"\n'
                  '  name           = "M"\n  variation_type = "boolean"\n}\n',
        "edited": 'resource "quorvel_feature_flag" "m" {\n  project_key    = "p"\n  key            = "m"\n'
                  '  name           = "M2"\n  variation_type = "boolean"\n}\n',
        "create": ("POST", "/api/v2/flags/p"),
        "read": ("GET", "/api/v2/flags/p/m"),
        "update": ("PATCH", "/api/v2/flags/p/m"),
        "delete": ("DELETE", "/api/v2/flags/p/m"),
        "objects": _flags("p"),
    },
    {
        "type": "quorvel_webhook",
        "seed": {},
        "config": 'resource "quorvel_webhook" "m" {\n  url     = "https://hooks.example.com/m"\n'
                  '  secret  = "whsec-faults-1"\n  enabled = true\n  name    = "M"\n}\n',
        "edited": 'resource "quorvel_webhook" "m" {\n  url     = "https://hooks.example.com/m"\n'
                  '  secret  = "whsec-faults-1"\n  enabled = true\n  name    = "M2"\n}\n',
        "create": ("POST", "/api/v2/webhooks"),
        "read": ("GET", "/api/v2/webhooks/{id}"),
        "update": ("PATCH", "/api/v2/webhooks/{id}"),
        "delete": ("DELETE", "/api/v2/webhooks/{id}"),
        "objects": _webhooks,
        "unconfirmed": "unconfirmed-create",
    },
    {
        "type": "quorvel_custom_role",
        "seed": {},
        "config": 'resource "quorvel_custom_role" "m" {\n  key  = "m"\n  name = "M"\n'
                  '  policy_statements {\n    resources = ["proj/*"]\n    actions   = ["*"]\n'
                  '    effect    = "allow"\n  }\n}\n',
        "edited": 'resource "quorvel_custom_role" "m" {\n  key  = "m"\n  name = "M2"\n'
                  '  policy_statements {\n    resources = ["proj/*"]\n    actions   = ["*"]\n'
                  '    effect    = "allow"\n  }\n}\n',
        "create": ("POST", "/api/v2/roles"),
        "read": ("GET", "/api/v2/roles/m"),
        "update": ("PATCH", "/api/v2/roles/m"),
        "delete": ("DELETE", "/api/v2/roles/m"),
        "objects": _roles,
    },
    {
        "type": "quorvel_feature_flag_environment",
        "seed": SEEDED_FLAG,
        "config": 'resource "quorvel_feature_flag_environment" "m" {\n  flag_id           = "p/f"\n'
                  '  env_key           = "e"\n  targeting_enabled = true\n  user_targets {\n'
                  '    values = ["alice"]\n  }\n}\n',
        "edited": 'resource "quorvel_feature_flag_environment" "m" {\n  flag_id           = "p/f"\n'
                  '  env_key           = "e"\n  targeting_enabled = true\n  track_events      = true\n'
                  '  user_targets {\n    values = ["alice"]\n  }\n}\n',
        # Create, update and delete all patch the flag.
        "create": ("PATCH", "/api/v2/flags/p/f"),
        "read": ("GET", "/api/v2/flags/p/f"),
        "update": ("PATCH", "/api/v2/flags/p/f"),
        "delete": ("PATCH", "/api/v2/flags/p/f"),
        # A targeting cannot be deleted by someone else (only its flag, which is not this resource).
        "skip_cases": ["deleted outside: refresh drops it with a warning",
                       "deleted outside: delete meets 404 and succeeds"],
        "objects": _targetings("p", "e"),
    },
    {
        "type": "quorvel_segment",
        "seed": SEEDED_ENV,
        "config": 'resource "quorvel_segment" "m" {\n  project_key = "p"\n  env_key     = "e"\n'
                  '  key         = "m"\n  name        = "M"\n  included    = ["alice"]\n}\n',
        "edited": 'resource "quorvel_segment" "m" {\n  project_key = "p"\n  env_key     = "e"\n'
                  '  key         = "m"\n  name        = "M2"\n  included    = ["alice"]\n}\n',
        "create": ("POST", "/api/v2/segments/p/e"),
        "read": ("GET", "/api/v2/segments/p/e/m"),
        "update": ("PATCH", "/api/v2/segments/p/e/m"),
        "delete": ("DELETE", "/api/v2/segments/p/e/m"),
        "objects": _segments("p", "e"),
    },
    {
        "type": "quorvel_team_member",
        "seed": {},
        "config": 'resource "quorvel_team_member" "m" {\n  email = "m@example.com"\n  role  = "reader"\n}\n',
        "edited": 'resource "quorvel_team_member" "m" {\n  email = "m@example.com"\n  role  = "writer"\n}\n',
        "create": ("POST", "/api/v2/members"),
        "read": ("GET", "/api/v2/members/{id}"),
        "update": ("PATCH", "/api/v2/members/{id}"),
        "delete": ("DELETE", "/api/v2/members/{id}"),
        "objects": _members,
    },
    {
        "type": "quorvel_destination",
        "seed": SEEDED_ENV,
        "config": 'resource "quorvel_destination" "m" {\n  project_key = "p"\n  env_key     = "e"\n'
                  '  name        = "M"\n  kind        = "segment"\n'
                  '  config      = { write_key = "seg-write-key-faults" }\n}\n',
        "edited": 'resource "quorvel_destination" "m" {\n  project_key = "p"\n  env_key     = "e"\n'
                  '  name        = "M2"\n  kind        = "segment"\n'
                  '  config      = { write_key = "seg-write-key-faults" }\n}\n',
        "create": ("POST", "/api/v2/destinations/p/e"),
        # {id} is the resource ID, project/environment/destination.
        "read": ("GET", "/api/v2/destinations/{id}"),
        "update": ("PATCH", "/api/v2/destinations/{id}"),
        "delete": ("DELETE", "/api/v2/destinations/{id}"),
        "objects": _destinations("p", "e"),
        "unconfirmed": "p/e/unconfirmed-create",
    },
]


if __name__ == "__main__":
    # CMake registers one test per type from this list.
    print(";".join(t["type"] for t in TYPES))
