# The same attributes from values known only after apply: validation lets them pass.
resource "terraform_data" "later" {
  input = "x"
}

resource "quorvel_webhook" "later" {
  url     = terraform_data.later.output
  enabled = true
  dynamic "policy_statements" {
    for_each = terraform_data.later.output == "" ? [] : [1]
    content {
      resources = ["proj/*"]
      actions   = ["*"]
      effect    = "allow"
    }
  }
}

resource "quorvel_custom_role" "later" {
  key  = "later"
  name = terraform_data.later.output
  dynamic "policy_statements" {
    for_each = terraform_data.later.output == "" ? [] : [1]
    content {
      resources = ["proj/*"]
      actions   = ["*"]
      effect    = "allow"
    }
  }
}

resource "quorvel_destination" "later" {
  project_key = "shop"
  env_key     = terraform_data.later.output
  name        = "Kinesis"
  kind        = "kinesis"
  config = {
    (terraform_data.later.output) = "us-east-1"
  }
}

resource "quorvel_team_member" "later" {
  email = terraform_data.later.output
  role  = "reader"
}

resource "quorvel_environment" "later" {
  project_key = "shop"
  key         = "later"
  name        = "Later"
  color       = terraform_data.later.output
}

resource "quorvel_segment" "later" {
  project_key = "shop"
  env_key     = "prod"
  key         = "later"
  name        = "Later"
  included    = [terraform_data.later.output]
  excluded    = ["x"]
}
