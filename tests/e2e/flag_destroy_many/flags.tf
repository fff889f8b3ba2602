resource "quorvel_feature_flag" "many" {
  count          = 50
  project_key    = "shop"
  key            = "flag-${count.index}"
  name           = "Flag ${count.index}"
  variation_type = "boolean"
}
