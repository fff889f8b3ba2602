# The statements alone, once the legacy blocks are gone.
resource "quorvel_custom_role" "r" {
  key         = "flag-editor"
  name        = "Flag editor"
  description = "Edits flags outside test"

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
