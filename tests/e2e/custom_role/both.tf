# Migrating: the legacy blocks stay while the statements take over; the statements are sent.
resource "quorvel_custom_role" "r" {
  key         = "flag-editor"
  name        = "Flag editor (migrating)"
  description = "Edits flags outside test"

  policy {
    resources = ["proj/shop:env/*:flag/*", "proj/blog:env/*:flag/*"]
    actions   = ["updateOn", "createFlag"]
    effect    = "allow"
  }

  policy_statements {
    resources = ["proj/shop:env/*:flag/*"]
    actions   = ["updateOn"]
    effect    = "allow"
  }
  policy_statements {
    not_resources = ["proj/shop:env/production:flag/*"]
    actions       = ["*"]
    effect        = "deny"
  }
}
