# Targeting of the flag example-project/example-flag (variations "blue", "green", "red") in the
# staging environment. With a quorvel_feature_flag resource, use its ID: quorvel_feature_flag.example.id
resource "quorvel_feature_flag_environment" "example" {
  flag_id           = "example-project/example-flag"
  env_key           = quorvel_environment.staging.key
  targeting_enabled = true
  track_events      = false
  off_variation     = 2

  # Users by variation: alice gets "blue", nobody is targeted to "green", carol gets "red".
  user_targets {
    values = ["alice"]
  }
  user_targets {}
  user_targets {
    values = ["carol"]
  }

  rules {
    clauses {
      attribute = "country"
      op        = "in"
      values    = ["de", "fr"]
      negate    = false
    }
    variation = 1
  }
  rules {
    clauses {
      attribute = "email"
      op        = "endsWith"
      values    = ["@example.com"]
      negate    = false
    }
    # 60% "blue", 40% "green", by e-mail address (weights in thousandths of a percent).
    rollout_weights = [60000, 40000, 0]
    bucket_by       = "email"
  }

  prerequisites {
    flag_key  = "example-gate"
    variation = 0
  }

  flag_fallthrough {
    rollout_weights = [50000, 50000, 0]
  }
}
