variable "number" {
  type = string
}

resource "quorvel_feature_flag" "infinite" {
  project_key    = "shop"
  key            = "infinite"
  name           = "Infinite"
  variation_type = "number"

  variations {
    value = "1"
  }
  variations {
    value = var.number
  }
}
