# The existing role with a statement that names both action lists: refused before the patch.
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
    not_actions   = ["deleteFlag"]
    actions       = ["*"]
    effect        = "deny"
  }
}
