resource "quorvel_feature_flag_environment" "rule_bucket" {
  flag_id = "proj/banner"
  env_key = "production"
  rules {
    variation = 1
    bucket_by = "email"
  }
}

resource "quorvel_feature_flag_environment" "fallthrough_bucket" {
  flag_id = "proj/banner"
  env_key = "staging"
  flag_fallthrough {
    variation = 1
    bucket_by = "email"
  }
}
