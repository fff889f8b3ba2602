# A first configuration: a project with two environments, a feature flag with targeting in one of
# them, a segment and a webhook. Credentials and the service's address come from
# QUORVEL_ACCESS_TOKEN and QUORVEL_API_HOST (`./run demo` sets both for the emulator).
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

# Targeting of the flag in staging only: the beta users and everyone in New Zealand get "On",
# everybody else "Off". In live the flag keeps the service's defaults.
resource "quorvel_feature_flag_environment" "checkout_staging" {
  flag_id           = quorvel_feature_flag.checkout.id
  env_key           = quorvel_environment.staging.key
  targeting_enabled = true
  off_variation     = 1

  user_targets {
    values = ["alice", "bob"]
  }
  user_targets {}

  rules {
    clauses {
      attribute = "country"
      op        = "in"
      values    = ["nz"]
      negate    = false
    }
    variation = 0
  }

  flag_fallthrough {
    variation = 1
  }
}

# Users who see features first in staging.
resource "quorvel_segment" "beta" {
  project_key = quorvel_project.shop.key
  env_key     = quorvel_environment.staging.key
  key         = "beta-testers"
  name        = "Beta testers"
  included    = ["alice", "bob"]

  rules {
    clauses {
      attribute = "email"
      op        = "endsWith"
      values    = ["@shop.example"]
      negate    = false
    }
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
