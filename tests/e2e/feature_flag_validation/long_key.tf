resource "quorvel_feature_flag" "long_key" {
  project_key    = "shop"
  key            = "long-key"
  name           = "Long key"
  variation_type = "boolean"

  variations {
    value = "true"
  }
  variations {
    value = "false"
  }

  custom_properties {
    key   = "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk"
    name  = "Too long a key"
    value = ["v"]
  }
}
