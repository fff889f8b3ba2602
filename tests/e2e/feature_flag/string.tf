resource "quorvel_feature_flag" "string" {
  project_key        = "shop"
  key                = "greeting"
  name               = "Greeting"
  variation_type     = "string"
  include_in_snippet = true
  tags               = ["copy"]

  variations {
    value = "hello"
  }
  variations {
    value       = "hi there"
    description = "informal"
  }

  custom_properties {
    key   = "lang"
    name  = "Languages"
    value = ["de", "en"]
  }
}
