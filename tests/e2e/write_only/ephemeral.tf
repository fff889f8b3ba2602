# The environment's SDK key goes to the relay's signing secret without being stored anywhere.
ephemeral "quorvel_environment" "prod" {
  project_key = "shop"
  key         = "prod"
}

resource "quorvel_webhook" "relay" {
  url               = "https://hooks.example.com/relay"
  secret_wo         = ephemeral.quorvel_environment.prod.api_key
  secret_wo_version = 1
  enabled           = true
  name              = "SDK key relay"
}
