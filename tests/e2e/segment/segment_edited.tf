resource "quorvel_segment" "beta" {
  project_key = "proj"
  env_key     = "production"
  key         = "beta-users"
  name        = "Beta users"
  tags        = ["terraform", "beta"]
  included    = ["zoe", "adam"]
  excluded    = ["mallory"]
}
