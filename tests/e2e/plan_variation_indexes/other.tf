resource "quorvel_segment" "beta" {
  project_key = "shop"
  env_key     = "prod"
  key         = "beta"
  name        = "Beta"
}
