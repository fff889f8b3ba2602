resource "quorvel_segment" "taken" {
  project_key = "proj"
  env_key     = "production"
  key         = "taken"
  name        = "Taken"
  included    = ["x"]
}
