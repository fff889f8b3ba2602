resource "quorvel_feature_flag" "quad" {
  project_key    = "shop"
  key            = "quad"
  name           = "Quad"
  variation_type = "string"
  variations {
    value = "a"
  }
  variations {
    value = "b"
  }
  variations {
    value = "c"
  }
  variations {
    value = "d"
  }
}

resource "quorvel_feature_flag_environment" "quad" {
  flag_id = quorvel_feature_flag.quad.id
  env_key = "prod"
  flag_fallthrough {
    rollout_weights = [25000, 25000, 25000, 25000]
  }
}
