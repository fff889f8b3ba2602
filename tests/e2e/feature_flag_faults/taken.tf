resource "quorvel_feature_flag" "taken" {
  project_key    = "shop"
  key            = "taken"
  name           = "Mine"
  variation_type = "boolean"

  variations {
    value = "true"
  }
  variations {
    value = "false"
  }
}
