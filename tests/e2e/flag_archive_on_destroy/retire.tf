resource "quorvel_feature_flag" "kept" {
  project_key        = "proj"
  key                = "kept"
  name               = "Kept"
  variation_type     = "boolean"
  archive_on_destroy = true
  archived           = true
}
