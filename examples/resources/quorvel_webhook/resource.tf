variable "webhook_secret" {
  type      = string
  sensitive = true
}

# The signing secret is write-only: it reaches the service but never the plan or the state.
# To rotate it, change the variable and bump secret_wo_version.
resource "quorvel_webhook" "example" {
  url               = "https://example.com/quorvel-events"
  secret_wo         = var.webhook_secret
  secret_wo_version = 1
  enabled           = true
  name              = "Production flag changes"
  tags              = ["terraform"]

  policy_statements {
    resources = ["proj/*:env/production:flag/*"]
    actions   = ["*"]
    effect    = "allow"
  }
}
