# The production SDK key, read for this run only, signs a relay webhook; neither the plan nor the
# state holds it. Bump secret_wo_version to send the key again after it was reset.
ephemeral "quorvel_environment" "production" {
  project_key = quorvel_project.example.key
  key         = "production"
}

resource "quorvel_webhook" "sdk_key_relay" {
  url               = "https://example.com/sdk-key-relay"
  secret_wo         = ephemeral.quorvel_environment.production.api_key
  secret_wo_version = 1
  enabled           = true
  name              = "SDK key relay"
}
