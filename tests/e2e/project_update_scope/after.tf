resource "quorvel_project" "p" {
  key  = "scope"
  name = "Scope Renamed"
}

resource "quorvel_environment" "stage" {
  project_key = quorvel_project.p.key
  key         = "stage"
  name        = "Stage"
  color       = "bbbbbb"
}

output "env_keys" {
  value = join(",", [for e in quorvel_project.p.environments : e.key])
}
