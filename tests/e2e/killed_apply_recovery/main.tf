locals {
  project_key = "shop"
  flag_keys   = ["checkout-v2", "dark-mode", "search-beta"]
  env_keys    = ["staging", "qa"]
}

resource "quorvel_project" "shop" {
  key  = local.project_key
  name = "Shop"
}

resource "quorvel_environment" "envs" {
  for_each    = toset(local.env_keys)
  project_key = quorvel_project.shop.key
  key         = each.key
  name        = each.key
  color       = "00ff00"
}

resource "quorvel_feature_flag" "flags" {
  for_each       = toset(local.flag_keys)
  project_key    = quorvel_project.shop.key
  key            = each.key
  name           = each.key
  variation_type = "boolean"
}
