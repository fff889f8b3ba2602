resource "quorvel_feature_flag" "quad" {
  project_key    = "shop"
  key            = "quad"
  name           = "Quad"
  variation_type = "string"
  variations {
    value = "b"
  }
  variations {
    value = "a"
  }
  variations {
    value = "c"
  }
  variations {
    value = "d"
  }
  variations {
    value = "e"
  }
}

resource "quorvel_feature_flag_environment" "quad" {
  flag_id = quorvel_feature_flag.quad.id
  env_key = "prod"
  flag_fallthrough {
    rollout_weights = [20000, 20000, 20000, 20000, 20000]
  }
  off_variation = 4
}
