resource "quorvel_custom_role" "capital" {
  key  = "capital"
  name = "Capital effect"
  policy_statements {
    resources = ["proj/*"]
    actions   = ["*"]
    effect    = "Allow"
  }
}
