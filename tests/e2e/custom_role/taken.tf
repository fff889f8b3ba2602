# The service already holds a role with this key.
resource "quorvel_custom_role" "taken" {
  key  = "taken"
  name = "Taken"
  policy_statements {
    resources = ["proj/*"]
    actions   = ["*"]
    effect    = "allow"
  }
}
