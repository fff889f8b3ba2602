# One object of every type, as a configuration of 1.2.1 (before identities) made them.
terraform {
  required_providers {
    quorvel = { source = "quorvel/quorvel" }
  }
}

provider "quorvel" {
  access_token = "${TOKEN}"
  api_host     = "${URL}"
}

resource "quorvel_project" "shop" {
  key  = "shop"
  name = "Shop"
}

resource "quorvel_environment" "prod" {
  project_key = quorvel_project.shop.key
  key         = "prod"
  name        = "Production"
  color       = "ff0000"
}

resource "quorvel_feature_flag" "checkout" {
  project_key    = quorvel_project.shop.key
  key            = "new-checkout"
  name           = "New checkout"
  variation_type = "boolean"
  variations {
    value = "true"
  }
  variations {
    value = "false"
  }
}

resource "quorvel_feature_flag_environment" "checkout" {
  flag_id           = quorvel_feature_flag.checkout.id
  env_key           = quorvel_environment.prod.key
  targeting_enabled = true
  flag_fallthrough {
    variation = 0
  }
}

resource "quorvel_segment" "beta" {
  project_key = quorvel_project.shop.key
  env_key     = quorvel_environment.prod.key
  key         = "beta"
  name        = "Beta testers"
  included    = ["alice"]
}

resource "quorvel_webhook" "audit" {
  url     = "https://example.com/audit"
  name    = "Audit"
  enabled = true
}

resource "quorvel_custom_role" "reader" {
  key  = "reader"
  name = "Reader"
  policy_statements {
    resources = ["proj/*"]
    actions   = ["viewProject"]
    effect    = "allow"
  }
}

resource "quorvel_team_member" "ada" {
  email = "ada@example.com"
  role  = "reader"
}

resource "quorvel_destination" "kinesis" {
  project_key = quorvel_project.shop.key
  env_key     = quorvel_environment.prod.key
  name        = "Kinesis export"
  kind        = "kinesis"
  config = {
    region      = "us-east-1"
    role_arn    = "arn:aws:iam::123456789012:role/quorvel-export"
    stream_name = "quorvel-events"
  }
  enabled = true
}
