resource "quorvel_segment" "beta" {
  project_key = "proj"
  env_key     = "production"
  key         = "beta-users"
  name        = "Beta users"
  description = "Users in the beta"
  tags        = ["terraform", "beta"]
  included    = ["zoe", "adam"]
  excluded    = ["mallory"]

  rules {
    clauses {
      attribute = "email"
      op        = "endsWith"
      values    = ["@example.com"]
      negate    = false
    }
    weight    = 50000
    bucket_by = "email"
  }
  rules {
    clauses {
      attribute = "country"
      op        = "in"
      values    = ["se", "no", "dk"]
      negate    = true
    }
  }
}
