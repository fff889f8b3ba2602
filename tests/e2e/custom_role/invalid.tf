# One new role per broken consistency rule: none may reach the service.
resource "quorvel_custom_role" "both_resources" {
  key  = "both-resources"
  name = "Both resource lists"
  policy_statements {
    resources     = ["proj/a"]
    not_resources = ["proj/b"]
    actions       = ["*"]
    not_actions   = ["deleteFlag"]
    effect        = "allow"
  }
}

resource "quorvel_custom_role" "no_resources" {
  key  = "no-resources"
  name = "No resource list"
  policy_statements {
    actions = ["*"]
    effect  = "allow"
  }
}

resource "quorvel_custom_role" "both_actions" {
  key  = "both-actions"
  name = "Both action lists"
  policy_statements {
    resources   = ["proj/a"]
    actions     = ["*"]
    not_actions = ["deleteFlag"]
    effect      = "allow"
  }
}

resource "quorvel_custom_role" "no_actions" {
  key  = "no-actions"
  name = "No action list"
  policy_statements {
    resources = ["proj/a"]
    actions   = ["updateOn"]
    effect    = "allow"
  }
  # The second statement decides: the first inconsistent one in list order.
  policy_statements {
    not_resources = ["proj/a"]
    effect        = "deny"
  }
}
