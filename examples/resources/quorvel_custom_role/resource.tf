resource "quorvel_custom_role" "example" {
  key         = "example-role"
  name        = "Example role"
  description = "Changes flags everywhere but in production"

  policy_statements {
    resources = ["proj/*:env/*:flag/*"]
    actions   = ["*"]
    effect    = "allow"
  }
  policy_statements {
    resources = ["proj/*:env/production:flag/*"]
    actions   = ["*"]
    effect    = "deny"
  }
}
