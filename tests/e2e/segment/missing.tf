resource "quorvel_segment" "no_env" {
  project_key = "proj"
  env_key     = "nowhere"
  key         = "s1"
  name        = "S1"
}

resource "quorvel_segment" "no_project" {
  project_key = "nope"
  env_key     = "production"
  key         = "s2"
  name        = "S2"
}
