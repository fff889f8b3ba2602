resource "quorvel_webhook" "signed" {
  url               = "https://hooks.example.com/wo"
  secret_wo         = "whsec-wo-two-c81d4e"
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
    api_key       = "mp-wo-key-two-0b93f5"
    secret        = "mp-wo-secret-two-e27d18"
    user_identity = "customer_id"
    environment   = "production"
  }
  config_wo_version = 1
  enabled           = true
}
