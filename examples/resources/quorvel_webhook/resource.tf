variable "webhook_secret" {
  type      = string
  sensitive = true
}

resource "quorvel_webhook" "example" {
  url     = "https://example.com/quorvel-events"
  secret  = var.webhook_secret
  enabled = true
  name    = "Production flag changes"
  tags    = ["terraform"]

  policy_statements {
    resources = ["proj/*:env/production:flag/*"]
    actions   = ["*"]
    effect    = "allow"
  }
}
