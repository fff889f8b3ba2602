resource "quorvel_segment" "beta_testers" {
  project_key = quorvel_project.example.key
  env_key     = quorvel_environment.staging.key
  key         = "beta-testers"
  name        = "Beta testers"
  description = "Users who see features before everybody else"
  tags        = ["terraform"]
  included    = ["alice", "bob"]
  excluded    = ["mallory"]

  rules {
    clauses {
      attribute = "email"
      op        = "endsWith"
      values    = ["@example.com"]
      negate    = false
    }
    # Half of the matching users, chosen by key (weight in thousandths of a percent).
    weight    = 50000
    bucket_by = "key"
  }
}
