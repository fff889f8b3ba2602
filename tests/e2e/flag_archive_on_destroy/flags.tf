resource "quorvel_feature_flag" "kept" {
  project_key        = "proj"
  key                = "kept"
  name               = "Kept"
  variation_type     = "boolean"
  archive_on_destroy = true
}

resource "quorvel_feature_flag" "plain" {
  project_key    = "proj"
  key            = "plain"
  name           = "Plain"
  variation_type = "boolean"
}
