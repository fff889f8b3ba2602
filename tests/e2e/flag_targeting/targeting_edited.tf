resource "quorvel_feature_flag_environment" "production" {
  flag_id           = "proj/banner"
  env_key           = "production"
  targeting_enabled = true
  track_events      = true
  off_variation     = 2

  user_targets {
    values = ["alice"]
  }
  user_targets {}
  user_targets {
    values = ["carol", "dave"]
  }

  rules {
    clauses {
      attribute = "country"
      op        = "in"
      values    = ["de", "fr", "it"]
      negate    = false
    }
    variation = 0
  }
  rules {
    clauses {
      attribute = "email"
      op        = "endsWith"
      values    = ["@example.com"]
      negate    = false
    }
    clauses {
      attribute = "version"
      op        = "semVerGreaterThan"
      values    = ["2.0.0"]
      negate    = true
    }
    rollout_weights = [60000, 40000]
    bucket_by       = "email"
  }

  prerequisites {
    flag_key  = "gate"
    variation = 0
  }

  flag_fallthrough {
    rollout_weights = [50000, 25000, 25000]
  }
}

resource "quorvel_feature_flag_environment" "staging" {
  flag_id           = "proj/banner"
  env_key           = "staging"
  targeting_enabled = false

  rules {
    clauses {
      attribute = "key"
      op        = "startsWith"
      values    = ["test-"]
      negate    = false
    }
    variation = 2
  }

  flag_fallthrough {
    variation = 1
  }
}
