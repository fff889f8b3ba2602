resource "quorvel_feature_flag_environment" "plain" {
  flag_id = "proj/plain"
  env_key = "production"
}
