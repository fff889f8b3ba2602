resource "quorvel_webhook" "signed" {
  url     = "https://hooks.example.com/quorvel"
  secret  = "whsec-e2e-8f2d1c9a7b"
  enabled = false
  name    = "Audit hook"
  tags    = ["audit", "terraform"]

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
