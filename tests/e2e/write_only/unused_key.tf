resource "quorvel_destination" "segment" {
  project_key = "shop"
  env_key     = "prod"
  name        = "Segment"
  kind        = "segment"
  config_wo = {
    write_key = "seg-wo-key-never-sent"
    foo       = "bar"
  }
}
