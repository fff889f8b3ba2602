# Weights and variations known only at apply pass the plan and are checked by the service.
resource "quorvel_environment" "extra" {
  project_key = "proj"
  key         = "extra"
  name        = "Extra"
  color       = "0000ff"
}

resource "quorvel_feature_flag_environment" "banner" {
  flag_id = "proj/banner"
  env_key = quorvel_environment.extra.key

  rules {
    rollout_weights = [length(quorvel_environment.extra.id) * 0 + 70000, 30000, 0]
  }

  flag_fallthrough {
    variation = length(quorvel_environment.extra.id) * 0 + 2
  }
}
