# The kinds with credentials, switched off; the service reads their credentials back obscured.
resource "quorvel_destination" "segment" {
  project_key = "shop"
  env_key     = "prod"
  name        = "Segment off"
  kind        = "segment"
  enabled     = false
  config = {
    write_key = "seg-write-key-verify-7d21"
  }
}

resource "quorvel_destination" "mparticle" {
  project_key = "shop"
  env_key     = "prod"
  name        = "mParticle off"
  kind        = "mparticle"
  enabled     = false
  config = {
    api_key       = "mp-api-key-verify-4a1c"
    secret        = "mp-secret-verify-9e3b"
    user_identity = "customer_id"
    environment   = "production"
  }
}
