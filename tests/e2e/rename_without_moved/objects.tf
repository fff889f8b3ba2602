variable "slot" {
  type = string
}

resource "quorvel_feature_flag" "flags" {
  for_each       = toset([var.slot])
  project_key    = "shop"
  key            = "checkout-v2"
  name           = "Checkout v2"
  variation_type = "boolean"
}

resource "quorvel_webhook" "hooks" {
  for_each = toset([var.slot])
  url      = "https://hooks.example.com/checkout"
  name     = "Checkout"
  enabled  = true
}

resource "quorvel_destination" "streams" {
  for_each    = toset([var.slot])
  project_key = "shop"
  env_key     = "prod"
  name        = "Checkout stream"
  kind        = "kinesis"
  enabled     = true
  config = {
    region      = "us-east-1"
    role_arn    = "arn:aws:iam::123456789012:role/export"
    stream_name = "checkout"
  }
}
