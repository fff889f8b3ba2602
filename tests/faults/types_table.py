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
]


if __name__ == "__main__":
    # CMake registers one test per type from this list.
    print(";".join(t["type"] for t in TYPES))
