resource "quorvel_feature_flag" "json" {
  project_key    = "shop"
  key            = "layout"
  name           = "Layout"
  variation_type = "json"
  tags           = ["ui"]

  variations {
    name  = "compact"
    value = "{ \"modes\": [\"a\", \"b\"], \"density\": 1.250, \"columns\": 2.0 }"
  }
  variations {
    name  = "wide"
    value = <<-EOT
      {
        "modes": [],
        "density": 7.5e-1,
        "columns": 4
      }
    EOT
  }

  custom_properties {
    key   = "design"
    name  = "Design doc"
    value = ["https://example.com/layout"]
  }
}
