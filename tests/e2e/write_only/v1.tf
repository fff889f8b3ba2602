resource "quorvel_webhook" "signed" {
  url               = "https://hooks.example.com/wo"
  secret_wo         = "whsec-wo-one-3f9a2c"
  secret_wo_version = 1
  enabled           = true
  name              = "Write-only hook"
}

resource "quorvel_destination" "mparticle" {
  project_key = "shop"
  env_key     = "prod"
  name        = "Audience sync"
  kind        = "mparticle"
  config_wo = {
    api_key       = "mp-wo-key-one-8d2e61"
    secret        = "mp-wo-secret-one-51c7a0"
    user_identity = "customer_id"
    environment   = "production"
  }
  config_wo_version = 1
  enabled           = true
}
