resource "quorvel_feature_flag_environment" "tri" {
  flag_id           = "shop/tri"
  env_key           = "prod"
  targeting_enabled = true
  flag_fallthrough {
    rollout_weights = [25000, 25000, 25000, 25000]
  }
}

resource "quorvel_feature_flag_environment" "duo" {
  flag_id       = "shop/duo"
  env_key       = "prod"
  off_variation = 7
}
