resource "quorvel_feature_flag" "json" {
  project_key    = "shop"
  key            = "deep-json"
  name           = "Deep JSON"
  variation_type = "json"

  variations {
    value = local.deep_objects
  }
  variations {
    value = "{}"
  }
}
