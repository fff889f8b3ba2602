resource "quorvel_webhook" "broken" {
  url     = "https://hooks.example.com/broken"
  enabled = true

  policy_statements {
    resources = ["proj/*"]
    effect    = "allow"
  }
}
