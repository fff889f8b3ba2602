# The production SDK key, read for this run only, signs a relay webhook; neither the plan nor the
# state holds it. Bump secret_wo_version to send the key again after it was reset.
# The project's `id` (its key, known once the project exists) makes the host open this only after
# the project is created, so one apply can create both.
ephemeral "quorvel_environment" "production" {
  project_key = quorvel_project.example.id
  key         = "production"
}

resource "quorvel_webhook" "sdk_key_relay" {
  url               = "https://example.com/sdk-key-relay"
  secret_wo         = ephemeral.quorvel_environment.production.api_key
  secret_wo_version = 1
  enabled           = true
  name              = "SDK key relay"
}
