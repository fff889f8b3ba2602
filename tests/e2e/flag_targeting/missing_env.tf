resource "quorvel_feature_flag_environment" "nowhere" {
  flag_id           = "proj/banner"
  env_key           = "nowhere"
  targeting_enabled = true
}
