resource "quorvel_project" "p" {
  key  = "refs"
  name = "References"
}

# Leaves secure_mode unset: the state keeps null although the service reports false.
resource "quorvel_environment" "a" {
  project_key = quorvel_project.p.key
  key         = "a"
  name        = "A"
  color       = "ff0000"
}

resource "quorvel_environment" "b" {
  project_key = quorvel_project.p.key
  key         = "b"
  name        = "B"
  color       = "00ff00"
  secure_mode = quorvel_environment.a.secure_mode
}
