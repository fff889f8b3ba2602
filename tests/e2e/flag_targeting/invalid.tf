resource "quorvel_feature_flag_environment" "no_slash" {
  flag_id = "proj"
  env_key = "production"
}

resource "quorvel_feature_flag_environment" "two_slashes" {
  flag_id = "proj/banner/x"
  env_key = "production"
}

resource "quorvel_feature_flag_environment" "bad_key" {
  flag_id = "proj/bad key"
  env_key = "production"
}

resource "quorvel_feature_flag_environment" "bad_op" {
  flag_id = "proj/banner"
  env_key = "production"
  rules {
    clauses {
      attribute = "age"
      op        = "greaterThan"
      values    = ["21"]
      negate    = false
    }
  }
  rules {
    rollout_weights = [100001, -1]
  }
  off_variation = -1
}
