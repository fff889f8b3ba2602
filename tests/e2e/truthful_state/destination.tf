resource "quorvel_destination" "seg" {
  project_key = "shop"
  env_key     = "prod"
  name        = "Segment"
  kind        = "segment"
  enabled     = true
  config = {
    write_key = "seg-write-key-truth-1111"
  }
}
