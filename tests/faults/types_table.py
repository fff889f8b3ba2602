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
]


if __name__ == "__main__":
    # CMake registers one test per type from this list.
    print(";".join(t["type"] for t in TYPES))
