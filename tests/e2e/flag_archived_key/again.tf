resource "quorvel_feature_flag" "again" {
  project_key    = "proj"
  key            = "again"
  name           = "Again, restored"
  variation_type = "boolean"
}
