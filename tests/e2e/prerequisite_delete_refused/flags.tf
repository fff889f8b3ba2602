variable "retired" {
  type    = bool
  default = false
}

resource "quorvel_feature_flag" "v2" {
  count          = var.retired ? 0 : 1
  project_key    = "shop"
  key            = "checkout-v2"
  name           = "Checkout v2"
  variation_type = "boolean"
}

# Keeps naming checkout-v2 when it is retired: the delete is refused.
resource "quorvel_feature_flag_environment" "checkout" {
  flag_id           = "shop/checkout"
  env_key           = "prod"
  targeting_enabled = true

  prerequisites {
    flag_key  = "checkout-v2"
    variation = 0
  }
}
