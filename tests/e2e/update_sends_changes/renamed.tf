# The same objects, each with one field changed: a name, a description, a first name, targeting on.
resource "quorvel_webhook" "hook" {
  url     = "https://hooks.example.com/changes"
  secret  = "whsec-changes-5e1b7d"
  enabled = true
  name    = "Changes hook v2"
  tags    = ["audit"]

  policy_statements {
    resources = ["proj/shop:env/*:flag/*"]
    actions   = ["*"]
    effect    = "allow"
  }
}

resource "quorvel_custom_role" "role" {
  key         = "changes-editor"
  name        = "Changes editor"
  description = "Edits flags v2"

  policy_statements {
    resources = ["proj/shop:env/*:flag/*"]
    actions   = ["updateOn"]
    effect    = "allow"
  }
}

resource "quorvel_team_member" "ada" {
  email      = "ada@example.com"
  first_name = "Ada v2"
  last_name  = "Lovelace"
  role       = "writer"
}

resource "quorvel_destination" "mp" {
  project_key = "shop"
  env_key     = "prod"
  name        = "Audience sync v2"
  kind        = "mparticle"
  config = {
    api_key       = "mp-changes-key-3a7c10"
    secret        = "mp-changes-secret-9d2f44"
    user_identity = "customer_id"
    environment   = "production"
  }
  enabled = true
}

resource "quorvel_feature_flag_environment" "prod" {
  flag_id           = "shop/banner"
  env_key           = "prod"
  targeting_enabled = true
  off_variation     = 1
  user_targets {
    values = ["ada"]
  }
  rules {
    clauses {
      attribute = "country"
      op        = "in"
      values    = ["se", "no"]
      negate    = false
    }
    variation = 0
  }
  flag_fallthrough {
    variation = 1
  }
}
