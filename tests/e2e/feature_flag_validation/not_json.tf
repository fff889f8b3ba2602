resource "quorvel_feature_flag" "not_json" {
  project_key    = "shop"
  key            = "not-json"
  name           = "Not JSON"
  variation_type = "json"

  variations {
    value = "{\"ok\": true}"
  }
  variations {
    value = "{"
  }
}
