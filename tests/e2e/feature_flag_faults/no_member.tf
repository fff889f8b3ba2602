resource "quorvel_feature_flag" "doomed" {
  project_key    = "shop"
  key            = "doomed"
  name           = "Doomed"
  variation_type = "string"
  maintainer_id  = "000000000000000000000000"

  variations {
    value = "a"
  }
  variations {
    value = "b"
  }
}
