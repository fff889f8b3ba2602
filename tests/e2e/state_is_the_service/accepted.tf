# Accepted by the service, probably a mistake: warnings, not refusals.
resource "quorvel_project" "a" {
  key  = "accepted"
  name = "Accepted"
}

resource "quorvel_environment" "red" {
  project_key = quorvel_project.a.key
  key         = "red"
  name        = "Red"
  color       = "red"
}

resource "quorvel_custom_role" "empty" {
  key  = "empty-role"
  name = "Empty role"
}

resource "quorvel_segment" "both" {
  project_key = quorvel_project.a.key
  env_key     = quorvel_environment.red.key
  key         = "both"
  name        = "Both"
  included    = ["ann"]
  excluded    = ["ann"]
}
