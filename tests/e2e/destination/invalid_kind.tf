resource "quorvel_destination" "bad" {
  project_key = "shop"
  env_key     = "prod"
  name        = "Bad"
  kind        = "Segment"
  config      = { write_key = "x" }
}
