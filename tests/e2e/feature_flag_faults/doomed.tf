resource "quorvel_feature_flag" "doomed" {
  project_key    = "shop"
  key            = "doomed"
  name           = "Doomed"
  variation_type = "string"

  variations {
    value = "a"
  }
  variations {
    value = "b"
  }
}
