# The project gets the service's default environments, production and test, which no
# configuration here manages; staging's targeting is managed.
resource "quorvel_project" "shop" {
  key  = "shop"
  name = "Shop"
}

resource "quorvel_environment" "staging" {
  project_key = quorvel_project.shop.key
  key         = "staging"
  name        = "Staging"
  color       = "00ff00"
}

resource "quorvel_feature_flag_environment" "staging" {
  flag_id           = quorvel_feature_flag.layout.id
  env_key           = quorvel_environment.staging.key
  targeting_enabled = true
  off_variation     = var.staging_off

  rules {
    clauses {
      attribute = "country"
      op        = "in"
      values    = ["de"]
      negate    = false
    }
    variation = 1
  }

  user_targets {
    values = []
  }
  user_targets {
    values = ["ann"]
  }
}

variable "staging_off" {
  type    = number
  default = 2
}
