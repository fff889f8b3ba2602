# Each resource breaks one rule the configuration alone shows; the plan refuses them all and
# sends nothing.
resource "quorvel_webhook" "both_resources" {
  url     = "hooks.example.com/no-scheme"
  enabled = true
  policy_statements {
    resources     = ["proj/*"]
    not_resources = ["proj/x"]
    actions       = ["*"]
    effect        = "allow"
  }
}

resource "quorvel_custom_role" "no_statements" {
  key  = "no-statements"
  name = "No statements"
}

resource "quorvel_custom_role" "no_actions" {
  key  = "no-actions"
  name = ""
  policy_statements {
    resources = ["proj/*"]
    effect    = "allow"
  }
}

resource "quorvel_destination" "unused_key" {
  project_key = "shop"
  env_key     = "bad env"
  name        = "Kinesis"
  kind        = "kinesis"
  config = {
    region      = "us-east-1"
    role_arn    = "arn:aws:iam::123456789012:role/export"
    stream_name = "s"
    write_key   = "misplaced"
  }
}

resource "quorvel_team_member" "no_at" {
  email = "nobody.example.com"
  role  = "reader"
}

resource "quorvel_environment" "bad_color" {
  project_key = "shop"
  key         = "stage"
  name        = "Stage"
  color       = "red"
}

resource "quorvel_project" "nested_empty_name" {
  key  = "nested"
  name = "Nested"
  environments {
    key   = "e1"
    name  = ""
    color = "00ff00"
  }
}

resource "quorvel_feature_flag" "empty_name" {
  project_key    = "shop"
  key            = "empty-name"
  name           = ""
  variation_type = "boolean"
}

resource "quorvel_segment" "both_lists" {
  project_key = "shop"
  env_key     = "prod"
  key         = "both"
  name        = "Both"
  included    = ["alice", "bob"]
  excluded    = ["carol", "bob"]
}

resource "quorvel_segment" "no_project" {
  env_key = "prod"
  key     = "no-project"
  name    = "No project"
}
