resource "quorvel_feature_flag" "duplicate_key" {
  project_key    = "shop"
  key            = "duplicate-key"
  name           = "Duplicate key"
  variation_type = "boolean"

  custom_properties {
    key   = "jira"
    name  = "Jira"
    value = ["A-1"]
  }
  custom_properties {
    key   = "jira"
    name  = "Jira again"
    value = ["A-2"]
  }
}
