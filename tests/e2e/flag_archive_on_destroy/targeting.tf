resource "quorvel_feature_flag_environment" "production" {
  flag_id           = quorvel_feature_flag.kept.id
  env_key           = "production"
  targeting_enabled = true

  user_targets {
    values = ["alice"]
  }
}

resource "quorvel_feature_flag_environment" "staging" {
  flag_id           = quorvel_feature_flag.kept.id
  env_key           = "staging"
  targeting_enabled = true
  off_variation     = 0
}
