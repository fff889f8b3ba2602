resource "quorvel_feature_flag" "lost" {
  project_key    = "nowhere"
  key            = "lost"
  name           = "Lost"
  variation_type = "boolean"

  variations {
    value = "true"
  }
  variations {
    value = "false"
  }
}
