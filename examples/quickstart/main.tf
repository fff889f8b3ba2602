# A first configuration: a project with two environments, a feature flag and a webhook. Credentials and the service's address
# come from QUORVEL_ACCESS_TOKEN and QUORVEL_API_HOST (`./run demo` sets both for the emulator).
terraform {
  required_providers {
    quorvel = {
      source = "quorvel/quorvel"
    }
  }
}

provider "quorvel" {}

resource "quorvel_project" "shop" {
  key  = "shop"
  name = "Shop"
  tags = ["terraform", "quickstart"]
}

resource "quorvel_environment" "staging" {
  project_key = quorvel_project.shop.key
  key         = "staging"
  name        = "Staging"
  color       = "ffaa00"
  default_ttl = 5
}

resource "quorvel_environment" "live" {
  project_key      = quorvel_project.shop.key
  key              = "live"
  name             = "Live"
  color            = "00aa55"
  require_comments = true
  confirm_changes  = true
}

resource "quorvel_feature_flag" "checkout" {
  project_key    = quorvel_project.shop.key
  key            = "new-checkout"
  name           = "New checkout"
  description    = "Serve the redesigned checkout"
  variation_type = "boolean"
  temporary      = true
  tags           = ["checkout"]

  variations {
    name  = "On"
    value = "true"
  }
  variations {
    name  = "Off"
    value = "false"
  }
}

# Reports every flag change in the live environment of this project.
resource "quorvel_webhook" "flag_changes" {
  url     = "https://hooks.example.com/quorvel"
  enabled = true
  name    = "Shop flag changes"

  policy_statements {
    resources = ["proj/shop:env/live:flag/*"]
    actions   = ["*"]
    effect    = "allow"
  }
}
