resource "quorvel_feature_flag_environment" "banner" {
  flag_id = "proj/banner"
  env_key = "production"
}
