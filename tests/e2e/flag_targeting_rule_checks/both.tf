# A variation and a rollout at once, in a rule and in the fallthrough.
resource "quorvel_feature_flag_environment" "banner" {
  flag_id = "proj/banner"
  env_key = "production"

  rules {
    variation = 1
  }
  rules {
    variation       = 0
    rollout_weights = [60000, 40000, 0]
  }

  flag_fallthrough {
    variation       = 1
    rollout_weights = [50000, 50000, 0]
  }
}
