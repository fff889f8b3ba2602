resource "quorvel_feature_flag" "big" {
  project_key    = quorvel_project.shop.key
  key            = "big"
  name           = "Big"
  variation_type = "number"

  variations {
    value = "0"
  }
  variations {
    value = "1e21"
  }
  variations {
    value = "1e-7"
  }
}
