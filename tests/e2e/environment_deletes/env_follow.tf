resource "quorvel_environment" "qa" {
  project_key = "shop"
  key         = "qa"
  name        = "QA"
  color       = "00ff00"
}

resource "quorvel_segment" "beta" {
  project_key = "shop"
  env_key     = quorvel_environment.qa.key
  key         = "beta"
  name        = "Beta"

  lifecycle {
    replace_triggered_by = [quorvel_environment.qa]
  }
}

resource "quorvel_feature_flag_environment" "checkout" {
  flag_id           = "shop/checkout"
  env_key           = quorvel_environment.qa.key
  targeting_enabled = true

  lifecycle {
    replace_triggered_by = [quorvel_environment.qa]
  }
}
