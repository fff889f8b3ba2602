resource "quorvel_feature_flag" "retired" {
  project_key    = "proj"
  key            = "retired"
  name           = "Retired"
  variation_type = "boolean"
  description    = "kept for audit"
  archived       = true
}

data "quorvel_feature_flag" "retired" {
  project_key = "proj"
  key         = quorvel_feature_flag.retired.key
}

output "looked_up_archived" {
  value = data.quorvel_feature_flag.retired.archived
}
