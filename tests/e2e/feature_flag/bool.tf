resource "quorvel_feature_flag" "bool" {
  project_key    = "shop"
  key            = "dark-mode"
  name           = "Dark mode"
  description    = "Serve the dark theme"
  variation_type = "boolean"
  maintainer_id  = "5f0c0ffee0ddba11c0ffee01"
  temporary      = true
  tags           = ["ui", "beta"]

  variations {
    name  = "On"
    value = "true"
  }
  variations {
    name  = "Off"
    value = "false"
  }

  custom_properties {
    key   = "jira"
    name  = "Jira issues"
    value = ["UI-1", "UI-2"]
  }
  custom_properties {
    key   = "owner"
    name  = "Owning team"
    value = ["web"]
  }
}
