resource "quorvel_feature_flag" "one_variation" {
  project_key    = "shop"
  key            = "one-variation"
  name           = "One variation"
  variation_type = "string"

  variations {
    value = "only"
  }
}
