# Weights that do not add up to 100000, in a rule and in the fallthrough.
resource "quorvel_feature_flag_environment" "banner" {
  flag_id = "proj/banner"
  env_key = "production"

  rules {
    rollout_weights = [60000, 30000, 0]
  }

  flag_fallthrough {
    rollout_weights = [50000, 50000, 50000]
  }
}
