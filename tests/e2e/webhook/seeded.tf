# Matches the webhook the seed holds, so that importing it plans no changes.
resource "quorvel_webhook" "seeded" {
  url     = "https://hooks.example.com/seeded"
  secret  = "whsec-seeded-3e7a55"
  enabled = true
  name    = "Seeded hook"
  tags    = ["seeded"]

  policy_statements {
    resources = ["proj/*"]
    actions   = ["updateOn"]
    effect    = "allow"
  }
}
