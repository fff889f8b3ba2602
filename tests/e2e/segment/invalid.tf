resource "quorvel_segment" "weights" {
  project_key = "proj"
  env_key     = "production"
  key         = "weights"
  name        = "Weights"

  rules {
    weight = 0
  }
  rules {
    weight = 100001
  }
  rules {
    weight    = 1
    bucket_by = "-email"
  }
  rules {
    weight = 100000
    clauses {
      attribute = "plan"
      op        = "In"
      values    = ["gold"]
      negate    = false
    }
  }
}
