resource "quorvel_feature_flag" "checkout" {
  project_key    = quorvel_project.example.key
  key            = "new-checkout"
  name           = "New checkout"
  description    = "Serve the redesigned checkout"
  variation_type = "boolean"
  temporary      = true
  tags           = ["checkout", "terraform"]

  variations {
    name  = "Enabled"
    value = "true"
  }
  variations {
    name  = "Disabled"
    value = "false"
  }

  custom_properties {
    key   = "jira"
    name  = "Jira issues"
    value = ["SHOP-101", "SHOP-102"]
  }
}

resource "quorvel_feature_flag" "banner" {
  project_key    = quorvel_project.example.key
  key            = "banner-config"
  name           = "Banner configuration"
  variation_type = "json"

  variations {
    name  = "Quiet"
    value = jsonencode({ show = false })
  }
  variations {
    name  = "Sale"
    value = jsonencode({ show = true, text = "20% off", discount = 0.2 })
  }
}
