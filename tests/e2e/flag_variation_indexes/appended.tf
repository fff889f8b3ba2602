resource "quorvel_feature_flag" "layout" {
  project_key    = quorvel_project.shop.key
  key            = "layout"
  name           = "Layout"
  variation_type = "string"

  variations {
    value = "compact"
  }
  variations {
    value = "wide"
  }
  variations {
    value = "full"
  }
  variations {
    value = "extra"
  }
}
