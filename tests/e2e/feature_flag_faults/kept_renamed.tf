# Variations left out: the service's default pair is kept.
resource "quorvel_feature_flag" "kept" {
  project_key    = "shop"
  key            = "kept"
  name           = "Kept renamed"
  variation_type = "boolean"
}
