resource "quorvel_segment" "fresh" {
  project_key = "proj"
  env_key     = "production"
  key         = "fresh"
  name        = "Fresh"
  excluded    = ["eve"]
}
