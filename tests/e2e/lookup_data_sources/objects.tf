resource "quorvel_project" "p" {
  key  = "lookup"
  name = "Lookup"
  tags = ["b", "a"]
}

resource "quorvel_environment" "e" {
  project_key     = quorvel_project.p.key
  key             = "qa"
  name            = "QA"
  color           = "123456"
  default_ttl     = 7
  secure_mode     = true
  confirm_changes = true
  tags            = ["x"]
}

resource "quorvel_feature_flag" "f" {
  project_key    = quorvel_project.p.key
  key            = "dark-mode"
  name           = "Dark mode"
  description    = "Dark theme"
  variation_type = "string"
  temporary      = true
  tags           = ["ui"]

  variations {
    name  = "Off"
    value = "light"
  }
  variations {
    name        = "On"
    value       = "dark"
    description = "the new theme"
  }
}

resource "quorvel_segment" "s" {
  project_key = quorvel_project.p.key
  env_key     = quorvel_environment.e.key
  key         = "beta"
  name        = "Beta"
  description = "early users"
  tags        = ["t"]
  included    = ["ann", "bo"]
  excluded    = ["cy"]

  rules {
    clauses {
      attribute = "country"
      op        = "in"
      values    = ["NZ"]
      negate    = false
    }
  }
}
