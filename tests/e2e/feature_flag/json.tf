resource "quorvel_feature_flag" "json" {
  project_key    = "shop"
  key            = "layout"
  name           = "Layout"
  variation_type = "json"
  tags           = ["ui"]

  variations {
    name  = "compact"
    value = jsonencode({ columns = 2, density = 1.25, modes = ["a", "b"] })
  }
  variations {
    name  = "wide"
    value = "{\"columns\": 4, \"density\": 0.75, \"modes\": []}"
  }

  custom_properties {
    key   = "design"
    name  = "Design doc"
    value = ["https://example.com/layout"]
  }
}
