resource "quorvel_feature_flag_environment" "sparse" {
  flag_id           = "proj/sparse"
  env_key           = "production"
  targeting_enabled = true

  # The service holds targets for variation 2 only: positions 0 and 1 read back empty.
  user_targets {}
  user_targets {}
  user_targets {
    values = ["bob"]
  }

  rules {
    rollout_weights = [0, 0, 100000]
    bucket_by       = "key"
  }

  # The service serves variation 1 when nothing matches.
  flag_fallthrough {
    variation = 1
  }
}
