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

resource "quorvel_feature_flag_environment" "checkout" {
  for_each          = toset(["prod", "dev"])
  flag_id           = "shop/checkout"
  env_key           = each.key
  targeting_enabled = true

  dynamic "prerequisites" {
    for_each = var.retired ? [] : ["checkout-v2"]
    content {
      flag_key  = prerequisites.value
      variation = 0
    }
  }
}
