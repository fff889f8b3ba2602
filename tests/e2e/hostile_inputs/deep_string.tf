resource "quorvel_feature_flag" "text" {
  project_key    = "shop"
  key            = "deep-text"
  name           = "Deep text"
  variation_type = "string"

  variations {
    value = local.deep_arrays
  }
  variations {
    value = "plain"
  }
}
