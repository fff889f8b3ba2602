# The updated webhook with its statements again.
resource "quorvel_webhook" "signed" {
  url     = "https://hooks.example.com/quorvel/v2"
  secret  = "whsec-e2e-8f2d1c9a7b"
  enabled = true
  name    = "Audit hook v2"
  tags    = ["audit"]

  policy_statements {
    resources = ["proj/shop:env/production:flag/*"]
    actions   = ["*"]
    effect    = "allow"
  }
  policy_statements {
    not_resources = ["proj/shop:env/test:flag/*"]
    not_actions   = ["deleteFlag"]
    effect        = "deny"
  }
}
