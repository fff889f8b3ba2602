resource "quorvel_feature_flag" "bad_type" {
  project_key    = "shop"
  key            = "bad-type"
  name           = "Bad type"
  variation_type = "Boolean"

  variations {
    value = "true"
  }
  variations {
    value = "false"
  }
}
