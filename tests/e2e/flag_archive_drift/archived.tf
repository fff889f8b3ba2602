resource "quorvel_feature_flag" "retired" {
  project_key    = "proj"
  key            = "retired"
  name           = "Retired"
  variation_type = "boolean"
  archived       = true
}
