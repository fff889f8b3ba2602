resource "quorvel_feature_flag" "kept" {
  project_key    = "shop"
  key            = "kept"
  name           = "Kept renamed"
  variation_type = "boolean"

  variations {
    value = "true"
  }
  variations {
    value = "false"
  }
}
