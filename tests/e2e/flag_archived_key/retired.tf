resource "quorvel_feature_flag" "again" {
  project_key        = "proj"
  key                = "again"
  name               = "Again"
  variation_type     = "boolean"
  archive_on_destroy = true
}
