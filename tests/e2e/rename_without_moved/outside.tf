resource "quorvel_feature_flag" "outside" {
  project_key    = "shop"
  key            = "outside"
  name           = "Outside"
  variation_type = "boolean"
}
