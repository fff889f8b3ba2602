terraform import quorvel_feature_flag.checkout example-project/new-checkout
