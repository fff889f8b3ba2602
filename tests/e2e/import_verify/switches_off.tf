# Every switch false: each must come back false from an import, not null.
resource "quorvel_webhook" "w" {
  url     = "https://hooks.example.com/verify"
  enabled = false
  name    = "Verify hook"
  policy_statements {
    resources = ["proj/shop:env/prod:flag/*"]
    actions   = ["*"]
    effect    = "allow"
  }
}

resource "quorvel_feature_flag" "f" {
  project_key        = "shop"
  key                = "verify-flag"
  name               = "Verify flag"
  variation_type     = "boolean"
  temporary          = false
  include_in_snippet = false

  variations {
    value = "true"
  }
  variations {
    value = "false"
  }
}

resource "quorvel_destination" "kinesis" {
  project_key = "shop"
  env_key     = "prod"
  name        = "Kinesis off"
  kind        = "kinesis"
  enabled     = false
  config = {
    region      = "us-east-1"
    role_arn    = "arn:aws:iam::123456789012:role/export"
    stream_name = "verify"
  }
}

resource "quorvel_destination" "pubsub" {
  project_key = "shop"
  env_key     = "prod"
  name        = "Pub/Sub off"
  kind        = "google-pubsub"
  enabled     = false
  config = {
    project = "verify-project"
    topic   = "verify-topic"
  }
}

resource "quorvel_segment" "s" {
  project_key = "shop"
  env_key     = "prod"
  key         = "verify-segment"
  name        = "Verify segment"
  rules {
    clauses {
      attribute = "country"
      op        = "in"
      values    = ["se"]
      negate    = false
    }
  }
}

output "hook_enabled" {
  value = quorvel_webhook.w.enabled
}

output "flag_temporary" {
  value = quorvel_feature_flag.f.temporary
}
