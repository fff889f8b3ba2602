# Targeting of the flag quorvel_feature_flag.checkout (variations "Enabled" and "Disabled") in the
# staging environment.
resource "quorvel_feature_flag_environment" "checkout" {
  flag_id           = quorvel_feature_flag.checkout.id
  env_key           = quorvel_environment.staging.key
  targeting_enabled = true
  track_events      = false
  off_variation     = 1

  # Users by variation: alice and bob get "Enabled"; nobody is targeted to "Disabled".
  user_targets {
    values = ["alice", "bob"]
  }
  user_targets {}

  rules {
    clauses {
      attribute = "country"
      op        = "in"
      values    = ["de", "fr"]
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
    # 60% "Enabled", 40% "Disabled", by e-mail address: the function gives the weights in
    # thousandths of a percent ([60000, 40000]).
    rollout_weights = provider::quorvel::rollout_weights([60, 40])
    bucket_by       = "email"
  }

  # Only while the banner flag serves its second variation.
  prerequisites {
    flag_key  = quorvel_feature_flag.banner.key
    variation = 1
  }

  flag_fallthrough {
    variation = 1
  }
}
