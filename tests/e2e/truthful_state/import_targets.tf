# Addresses for the import ID checks; nothing is created for them.
resource "quorvel_project" "x" {
  key  = "x"
  name = "X"
}

resource "quorvel_webhook" "x" {
  url     = "https://hooks.example.com/x"
  enabled = true
}

resource "quorvel_custom_role" "x" {
  key  = "x"
  name = "X"
  policy_statements {
    resources = ["proj/*"]
    actions   = ["*"]
    effect    = "allow"
  }
}

resource "quorvel_team_member" "x" {
  email = "someone@example.com"
  role  = "reader"
}
