resource "quorvel_feature_flag" "number" {
  project_key    = "shop"
  key            = "discount"
  name           = "Discount"
  variation_type = "number"
  tags           = ["pricing"]

  variations {
    name  = "none"
    value = "0"
  }
  variations {
    name  = "some"
    value = "1.5"
  }
  variations {
    name  = "more"
    value = "2.5"
  }
  variations {
    name        = "most"
    description = "a tenth off"
    value       = "10"
  }

  custom_properties {
    key   = "finance"
    name  = "Finance code"
    value = ["F-9"]
  }
}
