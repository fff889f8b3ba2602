data "quorvel_project" "nope" {
  key = "no-such-project"
}

data "quorvel_environment" "nope" {
  project_key = "lookup"
  key         = "no-such-env"
}

data "quorvel_environment" "no_project" {
  project_key = "no-such-project"
  key         = "qa"
}

data "quorvel_feature_flag" "nope" {
  project_key = "lookup"
  key         = "no-such-flag"
}

data "quorvel_segment" "nope" {
  project_key = "lookup"
  env_key     = "qa"
  key         = "no-such-segment"
}
