resource "quorvel_feature_flag_environment" "banner" {
  flag_id           = "proj/banner"
  env_key           = "production"
  targeting_enabled = true
  off_variation     = 2
  track_events      = true

  prerequisites {
    flag_key  = "gate"
    variation = 0
  }
}
